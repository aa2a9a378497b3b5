#include "main/run.h"

#include <unistd.h>

#include <string>

#include "core/unbuilt.h"
#include "core/util/dirs.h"
#include "core/util/output.h"
#include "fs/store.h"
#include "kit/log.h"
#include "main/logger.h"
#include "setup/wizard.h"

namespace wispline {

namespace {

constexpr const char* kFileStoreDir = "fs/";

// Every fatal end of the start: the log record, then standard error.
void report_fatal(const kit::Error& error) {
  std::string debug = error.debug();
  KIT_LOG_ERROR_T("wispline", "CRITICAL FAILURE", {"error", kit::log::DebugText{debug}});
  kit::log::flush();
  core::util::write_all(STDERR_FILENO, "[ERROR]: " + debug + "\n");
}

// The file store directory is emptied at every start: stored files never
// carry over from one run to the next.
kit::Result<void> prepare_file_store() {
  if (auto made = core::util::recreate_dir(kFileStoreDir); !made) {
    return std::move(made).error().context("Failed to setup the file store");
  }
  return {};
}

}  // namespace

boost::asio::awaitable<void> run(Vars vars, kit::async::Runtime& runtime) {
  co_await runtime.spawn_blocking([] { init_logger(); });

  auto setup = co_await setup::wizard::run(std::move(vars), runtime);
  if (!setup) {
    report_fatal(setup.error());
    co_return;
  }

  auto store = co_await runtime.spawn_blocking([] { return prepare_file_store(); });
  if (!store) {
    report_fatal(store.error());
    co_return;
  }
  fs::store::init(runtime.executor());

  report_fatal(core::not_in_this_build("opening the bridge database at start-up"));
}

}  // namespace wispline
