// The typed commands: the text each one sends and how its reply is read.
#include "client/api.h"
#include "client/client.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "kit/async/runtime.h"
#include "kit/json/read.h"
#include "kit/record/debug.h"
#include "standin_gtest.h"

namespace quilloxide::client {
namespace {

using boost::asio::awaitable;
namespace at = api_types;

constexpr std::string_view kUser =
    R"({"userId":1,"agentUserId":"2","userContactId":3,"localDisplayName":"bot",)"
    R"("profile":{"profileId":4,"displayName":"bot","fullName":"","localAlias":""},)"
    R"("fullPreferences":{"timedMessages":{"allow":"yes"},"fullDelete":{"allow":"no"},)"
    R"("reactions":{"allow":"yes"},"voice":{"allow":"yes"},"files":{"allow":"yes"},)"
    R"("calls":{"allow":"yes"},"sessions":{"allow":"no"},"commands":[]},"activeOrder":5})";

std::string result(std::string_view type, std::string_view members) {
  return R"({"result":{"type":")" + std::string(type) + R"(",)" + std::string(members) + "}}";
}

std::string with_user(std::string_view type, std::string_view more = {}) {
  return result(type, R"("user":)" + std::string(kUser) + std::string(more));
}

// A client whose core is a script: each command gets the next reply.
class ScriptedClient : public ClientApi<ScriptedClient, ClientError> {
 public:
  explicit ScriptedClient(std::deque<RawReply> replies) : replies_(std::move(replies)) {}

  awaitable<RawReply> send_raw(std::string command) const {
    sent_.push_back(std::move(command));
    if (replies_.empty()) co_return ClientError(ClientError::FfiFailure{ffi_core::CallError::failure()});
    RawReply reply = std::move(replies_.front());
    replies_.pop_front();
    co_return reply;
  }
  static ClientError bad_response(BadResponseError error) { return ClientError::BadResponse{std::move(error)}; }

  const std::vector<std::string>& sent() const { return sent_; }

 private:
  mutable std::deque<RawReply> replies_;
  mutable std::vector<std::string> sent_;
};

template <class T>
T run(awaitable<T> task) {
  boost::asio::io_context io;
  std::optional<T> out;
  boost::asio::co_spawn(
      io, [&]() -> awaitable<void> { out.emplace(co_await std::move(task)); }, boost::asio::detached);
  io.run();
  return std::move(*out);
}

// The error's text, or "" on success.
template <class T>
std::string error_text(const std::variant<T, ClientError>& outcome) {
  if (const auto* error = std::get_if<ClientError>(&outcome)) return error->text();
  return "";
}

TEST(TypedCommands, EachOperationSendsItsText) {
  ScriptedClient client({});
  at::ChatRef direct{at::ChatType::Direct, 12, std::nullopt, {}};
  run(client.list_users());
  run(client.show_active_user());
  run(client.receive_file(7, false, std::nullopt, false, std::nullopt));
  run(client.receive_file(7, true, true, std::nullopt, "/tmp/f"));
  at::Profile profile;
  profile.display_name = "bob";
  run(client.api_update_profile(3, profile));
  run(client.api_chat_item_reaction(
      at::ApiChatItemReaction{direct, 345, false, at::MsgReaction{at::MsgReaction::Emoji{"x", {}}}}));
  run(client.api_send_messages(at::ApiSendMessages{direct, false, std::nullopt, {}}));
  run(client.api_delete_chat(at::ApiDeleteChat{direct, {at::ChatDeleteMode::Full{true}}}));
  run(client.api_delete_user(at::ApiDeleteUser{3, false, "pw"}));
  run(client.api_leave_group(at::ApiLeaveGroup{4}));
  run(client.api_list_groups(at::ApiListGroups{2, 5, std::nullopt}));
  run(client.api_set_active_user(at::ApiSetActiveUser{2, std::nullopt}));
  EXPECT_EQ(client.sent(), (std::vector<std::string>{
                               "/users",
                               "/user",
                               "/freceive 7 inline=off",
                               "/freceive 7 approved_relays=on encrypt=on /tmp/f",
                               R"(/_profile 3 {"displayName":"bob","fullName":""})",
                               R"(/_reaction @12 345 off {"type":"emoji","emoji":"x"})",
                               "/_send @12 json []",
                               "/_delete @12 full",
                               R"(/_delete user 3 del_qmp=off "pw")",
                               "/_leave #4",
                               "/_groups 2 @5",
                               "/_user 2",
                           }));
}

TEST(TypedCommands, AcceptedRepliesGiveTheirRecords) {
  ScriptedClient client({
      result("usersList", R"("users":[{"user":)" + std::string(kUser) + R"(,"unreadCount":"7"}])"),
      with_user("activeUser", R"(,"extra":[1,2])"),
      with_user("cmdOk"),
      with_user("newChatItems", R"(,"chatItems":[])"),
      with_user("userProfileNoChange"),
      with_user("groupsList", R"(,"groups":[])"),
  });
  auto users = run(client.list_users());
  ASSERT_EQ(error_text(users), "");
  const auto& list = std::get<0>(users)->users;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].unread_count, 7);
  EXPECT_EQ(list[0].user.user_id, 1);

  auto active = run(client.show_active_user());
  ASSERT_EQ(error_text(active), "");
  EXPECT_EQ(kit::json::to_string(std::get<0>(active)->undocumented), R"({"extra":[1,2]})");

  auto deleted = run(client.api_delete_user(at::ApiDeleteUser{1, true, std::nullopt}));
  ASSERT_EQ(error_text(deleted), "");
  EXPECT_FALSE(std::get<0>(deleted)->user.has_value()) << "\"user\" is not \"user_\"";

  auto sent = run(client.api_send_messages(at::ApiSendMessages{{}, false, std::nullopt, {}}));
  ASSERT_EQ(error_text(sent), "");
  EXPECT_TRUE(std::get<0>(sent)->chat_items.empty());

  // A response with two reply kinds tells which one came.
  auto profile = run(client.api_update_profile(1, at::Profile{}));
  ASSERT_EQ(error_text(profile), "");
  EXPECT_EQ(std::get<0>(profile).value.index(), 1u);

  auto groups = run(client.api_list_groups(at::ApiListGroups{1, std::nullopt, std::nullopt}));
  ASSERT_EQ(error_text(groups), "");
}

TEST(TypedCommands, RepliesThatAreNotTheExpectedOneAreBadResponses) {
  const std::string active_user = with_user("activeUser");
  const struct {
    std::string reply;
    std::string expected;
  } cases[] = {
      // Another reply kind than the command accepts: the whole reply, pretty, keys sorted.
      {R"({"result":{"type":"activeUser","b":1,"a":[]}})",
       "Unexpected response:\n{\n  \"result\": {\n    \"a\": [],\n    \"b\": 1,\n    \"type\": \"activeUser\"\n  }\n}\n"},
      {"{}", "Unexpected response:\n{}\n"},
      {R"({"result":{"type":"usersList","users":[]},"error":{}})",
       "Unexpected response:\n{\n  \"error\": {},\n  \"result\": {\n    \"type\": \"usersList\",\n    \"users\": []\n  }\n}\n"},
      // A chat error, even of a kind the reader keeps raw, shown in its pretty debug form.
      {R"({"error":"x"})", "Bad response:\nUndocumented(\n    String(\"x\"),\n)\n"},
      // Not one JSON value.
      {"", "Invalid JSON:\nEOF while parsing a value at line 1 column 0\n"},
      {R"({"result":{}} x)", "Invalid JSON:\ntrailing characters at line 1 column 15\n"},
  };
  for (const auto& c : cases) {
    ScriptedClient client({c.reply});
    const auto outcome = run(client.list_users());
    EXPECT_EQ(error_text(outcome), c.expected) << c.reply;
  }
}

TEST(TypedCommands, AFailedSendIsReturnedUnchanged) {
  ScriptedClient client({});  // every send fails as a worker that has ended
  const auto outcome = run(client.show_active_user());
  EXPECT_EQ(error_text(outcome), "FFI failure: ffi call returned nullptr instead of string\n");
  ASSERT_TRUE(std::holds_alternative<ClientError>(outcome));
  EXPECT_TRUE(std::holds_alternative<ClientError::FfiFailure>(std::get<ClientError>(outcome).value()));
}

// The same operations through a started core: the worker thread carries the
// texts and replies.
TEST(TypedCommands, ThroughTheWorkerThread) {
  standin::report_to_gtest();
  auto core = standin::started_core();
  core->expect(R"(/_send #3 json [{"msgContent":{"text":"hi","type":"text"},"mentions":{}}])",
               standin::Answer::text(with_user("newChatItems", R"(,"chatItems":[{"chatInfo":{},"chatItem":{}}])")));
  core->expect("/user", standin::Answer::text(R"({"error":{"type":"error","errorType":{"type":"noActiveUser"}}})"));

  kit::async::Runtime runtime(1);
  auto started = runtime.block_on(ffi::init({"Root", false}, {"./db/api", std::nullopt, MigrationConfirmation::YesUp}));
  ASSERT_TRUE(std::holds_alternative<Started>(started));
  std::optional<Client> client = std::move(std::get<Started>(started).client);

  at::ComposedMessage message;
  message.msg_content = *kit::json::parse(R"({"type":"text","text":"hi"})");
  auto sent = runtime.block_on(
      client->api_send_messages(at::ApiSendMessages{{at::ChatType::Group, 3, std::nullopt, {}}, false, std::nullopt,
                                                    {message}}));
  ASSERT_EQ(error_text(sent), "");
  EXPECT_EQ(std::get<0>(sent)->chat_items.size(), 1u);

  auto active = runtime.block_on(client->show_active_user());
  ASSERT_TRUE(std::holds_alternative<ClientError>(active));
  EXPECT_TRUE(std::get<ClientError>(active).text().starts_with("Bad response:\nError {\n    error_type: "))
      << std::get<ClientError>(active).text();

  // Dropping the client stops the core: "/_stop", then the store is closed.
  client.reset();
  EXPECT_TRUE(core->wait_closed(std::chrono::seconds(5)));
  EXPECT_EQ(core->commands().back(), "/_stop");
  EXPECT_EQ(core->expectations_left(), 0u);
}

// The default user's name is written between single quotes, which the command
// language cannot escape: a name that would break out of them never starts a core.
TEST(TypedCommands, DefaultUserNameThatCannotBeQuotedIsRefused) {
  kit::async::Runtime runtime(1);
  for (const std::string name : {"it's", "two\nlines"}) {
    EXPECT_THROW(runtime.block_on(ffi::init({name, false}, {"./db/x", std::nullopt, MigrationConfirmation::YesUp})),
                 std::invalid_argument)
        << name;
  }
}

}  // namespace
}  // namespace quilloxide::client
