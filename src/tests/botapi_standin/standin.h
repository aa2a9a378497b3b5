// A local stand-in for the Telegram Bot API, for tests.
//
// An HTTP server on 127.0.0.1 (a free port) on its own thread, answering the
// methods the bridge uses the way Telegram does: JSON or multipart/form-data
// requests to /bot<token>/<method>, answers {"ok":true,"result":...} or
// {"ok":false,"error_code":...,"description":...[,"parameters":{...}]}, and
// file downloads under /file/bot<token>/<file_path>. A wrong token is answered
// 401 "Unauthorized", an unknown method 404 "Not Found".
//
// Tests script it (queued updates, files, chats, blocked chats, injected
// errors, dropped connections, delays) and read back every request it took
// (method, parameters as JSON, multipart file parts) and the messages it holds.
//
// Methods: getMe, getWebhookInfo, deleteWebhook, getUpdates (long polling:
// answers at once when updates are queued, else waits up to "timeout"
// seconds; remembers "offset", "timeout" and "allowed_updates"), sendMessage,
// editMessageText, editMessageCaption, deleteMessage, forwardMessage,
// setMessageReaction, sendPhoto, sendVideo, sendVoice, sendDocument, getFile,
// getChat, leaveChat, getMyName, setMyName, getMyShortDescription,
// setMyShortDescription, getMyDescription, setMyDescription. Message ids are
// counted per chat from 1.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "kit/json/value.h"

namespace wispline::tests::botapi {

// One part of a multipart request that carried a file name.
struct FilePart {
  std::string name;  // the form field, such as "photo"
  std::string file_name;
  std::string content_type;
  std::string data;
};

// One request as the stand-in received it. Plain form fields of a multipart
// request appear in `params` as strings, exactly as sent.
struct LoggedRequest {
  std::string method;
  kit::json::Value params;  // always an object
  std::vector<FilePart> files;
};

// An error answer to inject.
struct Failure {
  std::int64_t code = 400;
  std::string description;
  std::optional<std::uint32_t> retry_after;

  static Failure bad_request(std::string_view what) { return {400, "Bad Request: " + std::string(what), {}}; }
  static Failure blocked() { return {403, "Forbidden: bot was blocked by the user", {}}; }
  static Failure conflict() {
    return {409, "Conflict: terminated by other getUpdates request; make sure that only one bot instance is running",
            {}};
  }
  static Failure too_many(std::uint32_t retry_after) {
    return {429, "Too Many Requests: retry after " + std::to_string(retry_after), retry_after};
  }
};

class BotApiStandin {
 public:
  static constexpr std::int64_t kBotId = 7000001;
  static constexpr std::string_view kBotUsername = "wispline_test_bot";

  explicit BotApiStandin(std::string token);
  ~BotApiStandin();
  BotApiStandin(const BotApiStandin&) = delete;
  BotApiStandin& operator=(const BotApiStandin&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string url() const;

  // Queues an update (an object such as {"message": {...}}) and gives its update_id.
  std::int64_t push_update(kit::json::Value update);
  // The webhook getWebhookInfo reports until deleteWebhook clears it.
  void set_webhook(std::string url);
  // A chat that getChat knows; `chat` holds at least "id".
  void add_chat(kit::json::Value chat);
  // Sends to this chat fail with 403 "Forbidden: bot was blocked by the user".
  void block_chat(std::int64_t chat_id);
  // A downloadable file; gives its file_id.
  std::string add_file(std::string file_path, std::string content);

  // The next `times` requests of `method` are answered with `failure`.
  void fail_next(std::string method, Failure failure, int times = 1);
  // The next `times` requests of `method` are read and then the connection is closed unanswered.
  void drop_next(std::string method, int times = 1);
  // The next `times` requests of `method` are answered after `delay`.
  void delay_next(std::string method, std::chrono::milliseconds delay, int times = 1);

  // Every request taken, in order (wrong-token requests included, under their
  // method name); a file download appears as method "download" with
  // {"file_path": ...}.
  std::vector<LoggedRequest> requests() const;
  std::vector<LoggedRequest> requests(std::string_view method) const;
  std::vector<std::string> methods() const;
  // A message the stand-in holds (sent, edited, forwarded), or nullopt when deleted or unknown.
  std::optional<kit::json::Value> message(std::int64_t chat_id, std::int64_t message_id) const;
  // The reaction list last set on a message.
  std::optional<kit::json::Value> reaction(std::int64_t chat_id, std::int64_t message_id) const;
  // The content of an uploaded or added file, by file_id.
  std::optional<std::string> file_content(std::string_view file_id) const;
  // The "allowed_updates" last received by getUpdates (null before any).
  kit::json::Value allowed_updates() const;
  std::optional<std::string> webhook() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace wispline::tests::botapi
