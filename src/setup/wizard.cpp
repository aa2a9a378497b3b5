#include "setup/wizard.h"

#include "core/unbuilt.h"
#include "core/util/dirs.h"
#include "kit/log.h"
#include "setup/cli.h"
#include "tg/api/bot.h"

namespace wispline::setup::wizard {

namespace {

constexpr const char* kSetupHome = "./setup/";

// Derives the database key, opens the bridge database and checks its target.
// The bridge database is not part of this build yet.
kit::Result<void> set_db_key(SetupData& /*data*/, kit::Secret passphrase) {
  passphrase.clear();
  return core::not_in_this_build("the bridge database");
}

// Checks the token with the Bot API's getMe and keeps it. On failure the
// token is wiped and `data` keeps what it had.
boost::asio::awaitable<kit::Result<void>> set_tg_token(SetupData& data, kit::Secret token) {
  auto bot = tg::api::Bot::create(token.clone());
  if (!bot) co_return std::move(bot).error();
  auto me = co_await bot->call("getMe", kit::json::Value());
  if (!me) co_return me.error().to_error();
  data.tg_token = std::move(token);
  co_return kit::Result<void>();
}

}  // namespace

boost::asio::awaitable<kit::Result<SetupOutcome>> run(Vars vars, kit::async::Runtime& runtime) {
  KIT_LOG_INFO("Starting up", {"version", kVersion}, {"features", kFeatures});

  SetupData data{std::move(vars.target), std::nullopt, std::nullopt, std::move(vars.pin)};

  if (vars.key) {
    // An empty passphrase would leave every database of the bridge unencrypted.
    if (vars.key->empty()) {
      co_return kit::Error("WISPLINE_KEY is set but empty: the bridge refuses to keep its databases unencrypted");
    }
    auto keyed = set_db_key(data, std::move(*vars.key));
    if (!keyed) co_return std::move(keyed).error();
  } else if (vars.bot_mirror) {
    co_return kit::Error("WISPLINE_KEY must be set in a bot mirroing mode");
  }

  if (vars.token) {
    auto checked = co_await set_tg_token(data, std::move(*vars.token));
    if (!checked) co_return std::move(checked).error();
  } else if (vars.bot_mirror) {
    co_return kit::Error("WISPLINE_TOKEN must be set in a bot mirroing mode");
  }

  if (data.db_key && data.tg_token) co_return SetupOutcome{std::move(data)};

  // The wizard: a temporary chat core in ./setup/ with a setup bot.
  auto home = co_await runtime.spawn_blocking([] { return core::util::recreate_dir(kSetupHome); });
  if (!home) co_return std::move(home).error();

  KIT_LOG_INFO("Initializing FFI CLIENT");
  co_return core::not_in_this_build("the chat core").context("Wispline cannot init Quillnet-Chat for the setup bot");
}

}  // namespace wispline::setup::wizard
