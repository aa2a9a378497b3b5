#include "botapi_standin/standin.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <stdexcept>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "kit/json/read.h"
#include "kit/json/write.h"

namespace wispline::tests::botapi {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using kit::json::Array;
using kit::json::Member;
using kit::json::Object;
using kit::json::Value;

namespace {

constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);

struct Reply {
  unsigned status = 200;
  std::string body;
  std::string content_type = "application/json";
  bool drop = false;
};

Reply ok(Value result) {
  return {200, kit::json::to_string(Value(Object{{"ok", true}, {"result", std::move(result)}})), "application/json",
          false};
}

Reply error(const Failure& f) {
  Object o{{"ok", false}, {"error_code", f.code}, {"description", f.description}};
  if (f.retry_after) o.push_back({"parameters", Object{{"retry_after", std::int64_t{*f.retry_after}}}});
  return {static_cast<unsigned>(f.code), kit::json::to_string(Value(std::move(o))), "application/json", false};
}

Reply bad_request(std::string_view what) { return error(Failure::bad_request(what)); }

const Value* get(const Value& params, std::string_view key) {
  return params.is_object() ? kit::json::find(params.as_object(), key) : nullptr;
}

// A whole number given as a JSON number or, in form fields, as its text.
std::optional<std::int64_t> int_param(const Value& params, std::string_view key) {
  const Value* v = get(params, key);
  if (!v) return std::nullopt;
  if (v->is_int()) return v->as_int();
  if (v->is_string()) {
    const auto& s = v->as_string();
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec == std::errc() && end == s.data() + s.size()) return n;
  }
  return std::nullopt;
}

std::optional<std::string> str_param(const Value& params, std::string_view key) {
  const Value* v = get(params, key);
  if (v && v->is_string()) return v->as_string();
  return std::nullopt;
}

void set_member(Object& o, std::string_view key, Value value) {
  for (auto& m : o) {
    if (m.key == key) {
      m.value = std::move(value);
      return;
    }
  }
  o.push_back({std::string(key), std::move(value)});
}

void erase_member(Object& o, std::string_view key) {
  o.erase(std::remove_if(o.begin(), o.end(), [&](const Member& m) { return m.key == key; }), o.end());
}

// The value of `name` in a header such as `form-data; name="x"; filename="y"`.
std::optional<std::string> header_param(std::string_view header, std::string_view name) {
  const std::string needle = std::string(name) + "=";
  std::size_t at = 0;
  while ((at = header.find(needle, at)) != std::string_view::npos) {
    const bool starts = at == 0 || header[at - 1] == ' ' || header[at - 1] == ';';
    at += needle.size();
    if (!starts) continue;
    if (at < header.size() && header[at] == '"') {
      const std::size_t end = header.find('"', at + 1);
      if (end == std::string_view::npos) return std::nullopt;
      return std::string(header.substr(at + 1, end - at - 1));
    }
    const std::size_t end = header.find(';', at);
    return std::string(header.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
  }
  return std::nullopt;
}

struct Multipart {
  Object fields;
  std::vector<FilePart> files;
};

std::optional<Multipart> parse_multipart(std::string_view content_type, std::string_view body) {
  auto boundary = header_param(content_type, "boundary");
  if (!boundary) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  Multipart out;
  std::size_t at = body.find(delimiter);
  if (at == std::string_view::npos) return std::nullopt;
  for (;;) {
    at += delimiter.size();
    if (body.substr(at, 2) == "--") return out;
    if (body.substr(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    const std::size_t head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string_view::npos) return std::nullopt;
    const std::string_view head = body.substr(at, head_end - at);
    const std::size_t data_start = head_end + 4;
    const std::size_t next = body.find("\r\n" + delimiter, data_start);
    if (next == std::string_view::npos) return std::nullopt;
    const std::string_view data = body.substr(data_start, next - data_start);

    std::string disposition, type;
    std::size_t line_at = 0;
    while (line_at <= head.size()) {
      std::size_t line_end = head.find("\r\n", line_at);
      if (line_end == std::string_view::npos) line_end = head.size();
      const std::string_view line = head.substr(line_at, line_end - line_at);
      const std::size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string key(line.substr(0, colon));
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (key == "content-disposition") disposition = value;
        if (key == "content-type") type = value;
      }
      line_at = line_end + 2;
    }
    auto name = header_param(disposition, "name");
    if (!name) return std::nullopt;
    if (auto file_name = header_param(disposition, "filename")) {
      out.files.push_back({*name, *file_name, type, std::string(data)});
    } else {
      out.fields.push_back({*name, std::string(data)});
    }
    at = next + 2;
  }
}

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

struct BotApiStandin::Impl {
  explicit Impl(std::string t) : token(std::move(t)) {}

  const std::string token;

  mutable std::mutex mutex;  // guards everything below but `waiters`
  std::vector<LoggedRequest> log;
  std::deque<Value> updates;  // queued, not yet confirmed
  std::int64_t next_update_id = 1;
  std::optional<std::string> webhook;
  Value allowed_updates;
  std::int64_t last_offset = 0;
  std::int64_t last_timeout = 0;
  std::map<std::int64_t, Value> chats;
  std::set<std::int64_t> blocked;
  std::map<std::int64_t, std::int64_t> last_message_id;
  std::map<std::pair<std::int64_t, std::int64_t>, Value> messages;
  std::map<std::pair<std::int64_t, std::int64_t>, Value> reactions;
  struct File {
    std::string id, unique_id, path, content;
  };
  std::vector<File> files;
  std::map<std::string, std::string> profile;  // "name|<lang>" and so on
  struct Injected {
    enum class Kind { Fail, Drop, Delay } kind;
    Failure failure;
    std::chrono::milliseconds delay{0};
  };
  std::map<std::string, std::deque<Injected>> injected;

  std::set<net::steady_timer*> waiters;  // long polls; touched on the server thread only

  // Last, so that it goes first: the sessions it still holds die before the state they use.
  net::io_context ioc{1};

  void wake_waiters() {
    for (auto* t : waiters) t->cancel();
  }

  Value bot_user() const {
    return Object{{"id", kBotId}, {"is_bot", true}, {"first_name", "Wispline Test Bot"},
                  {"username", std::string(kBotUsername)}};
  }

  Value chat_of(std::int64_t id) const {
    if (auto it = chats.find(id); it != chats.end()) return it->second;
    return Object{{"id", id}, {"type", "private"}};
  }

  // A new message in `chat_id` from the bot, with the given content members.
  Value new_message(std::int64_t chat_id, Object content) {
    const std::int64_t id = ++last_message_id[chat_id];
    Object m{{"message_id", id}, {"from", bot_user()}, {"date", now()}, {"chat", chat_of(chat_id)}};
    for (auto& c : content) m.push_back(std::move(c));
    Value v(std::move(m));
    messages[{chat_id, id}] = v;
    return v;
  }

  const File& store_file(std::string_view dir, std::string_view name, std::string content) {
    const std::size_t n = files.size() + 1;
    std::string path = std::string(dir) + "/file_" + std::to_string(n);
    if (auto dot = name.rfind('.'); dot != std::string_view::npos) path += name.substr(dot);
    files.push_back({"file-id-" + std::to_string(n), "uniq-" + std::to_string(n), std::move(path), std::move(content)});
    return files.back();
  }

  Value file_object(const File& f) const {
    return Object{{"file_id", f.id}, {"file_unique_id", f.unique_id},
                  {"file_size", static_cast<std::int64_t>(f.content.size())}};
  }

  // The reply parameters of a send: a JSON object, or its text in a form field.
  static std::optional<std::int64_t> reply_to(const Value& params) {
    const Value* rp = get(params, "reply_parameters");
    if (!rp) return std::nullopt;
    Value parsed;
    if (rp->is_string()) {
      auto p = kit::json::parse(rp->as_string());
      if (!p) return std::nullopt;
      parsed = std::move(p).value();
      rp = &parsed;
    }
    return int_param(*rp, "message_id");
  }

  // Checks a send's chat; an error reply when it cannot be sent to.
  std::optional<Reply> check_chat(const Value& params, std::int64_t& chat_id) const {
    auto id = int_param(params, "chat_id");
    if (!id) return bad_request("chat not found");
    if (blocked.count(*id)) return error(Failure::blocked());
    chat_id = *id;
    return std::nullopt;
  }

  // Checks the reply target of a send: missing targets fail unless allowed.
  std::optional<Reply> check_reply(const Value& params, std::int64_t chat_id, Object& content) const {
    auto target = reply_to(params);
    if (!target) return std::nullopt;
    auto it = messages.find({chat_id, *target});
    if (it != messages.end()) {
      content.push_back({"reply_to_message", it->second});
      return std::nullopt;
    }
    const Value* rp = get(params, "reply_parameters");
    bool allow = false;
    if (rp && rp->is_object()) {
      const Value* a = get(*rp, "allow_sending_without_reply");
      allow = a && a->is_bool() && a->as_bool();
    } else if (rp && rp->is_string()) {
      auto p = kit::json::parse(rp->as_string());
      if (p) {
        const Value* a = get(*p, "allow_sending_without_reply");
        allow = a && a->is_bool() && a->as_bool();
      }
    }
    if (allow) return std::nullopt;
    return bad_request("message to be replied not found");
  }

  Reply send_message(const Value& params) {
    std::int64_t chat_id = 0;
    if (auto e = check_chat(params, chat_id)) return *e;
    auto text = str_param(params, "text");
    if (!text || text->empty()) return bad_request("message text is empty");
    Object content;
    if (auto e = check_reply(params, chat_id, content)) return *e;
    content.push_back({"text", *text});
    return ok(new_message(chat_id, std::move(content)));
  }

  Reply send_media(const std::string& method, const Value& params, const std::vector<FilePart>& parts) {
    static const std::map<std::string, std::string, std::less<>> kField = {
        {"sendPhoto", "photo"}, {"sendVideo", "video"}, {"sendVoice", "voice"}, {"sendDocument", "document"}};
    const std::string& field = kField.at(method);
    std::int64_t chat_id = 0;
    if (auto e = check_chat(params, chat_id)) return *e;
    auto part = std::find_if(parts.begin(), parts.end(), [&](const FilePart& p) { return p.name == field; });
    if (part == parts.end()) return bad_request("there is no " + field + " in the request");
    Object content;
    if (auto e = check_reply(params, chat_id, content)) return *e;
    const File& f = store_file(field + "s", part->file_name, part->data);
    Object media = file_object(f).as_object();
    if (field == "video" || field == "voice") {
      media.push_back({"duration", int_param(params, "duration").value_or(0)});
    }
    if (field == "document") media.push_back({"file_name", part->file_name});
    if (field == "photo") {
      media.push_back({"width", 1});
      media.push_back({"height", 1});
      content.push_back({"photo", Array{Value(std::move(media))}});
    } else {
      content.push_back({field, std::move(media)});
    }
    if (auto caption = str_param(params, "caption"); caption && !caption->empty()) {
      content.push_back({"caption", *caption});
    }
    return ok(new_message(chat_id, std::move(content)));
  }

  Reply edit(const Value& params, bool caption) {
    auto chat_id = int_param(params, "chat_id");
    auto message_id = int_param(params, "message_id");
    if (!chat_id || !message_id) return bad_request("message to edit not found");
    auto it = messages.find({*chat_id, *message_id});
    if (it == messages.end()) return bad_request("message to edit not found");
    Object& m = it->second.as_object();
    const bool has_text = kit::json::find(m, "text") != nullptr;
    const std::string key = caption ? "caption" : "text";
    auto text = str_param(params, key).value_or("");
    if (caption && has_text) return bad_request("there is no caption in the message to edit");
    if (!caption && !has_text) return bad_request("there is no text in the message to edit");
    if (!caption && text.empty()) return bad_request("message text is empty");
    const Value* old = kit::json::find(m, key);
    if ((old && old->is_string() && old->as_string() == text) || (!old && text.empty())) {
      return bad_request(
          "message is not modified: specified new message content and reply markup are exactly the same as a "
          "current content and reply markup of the message");
    }
    if (text.empty()) erase_member(m, key);
    else set_member(m, key, text);
    set_member(m, "edit_date", now());
    return ok(it->second);
  }

  Reply get_updates(const Value& params, bool& wait, std::int64_t& timeout) {
    if (webhook) {
      return error({409, "Conflict: can't use getUpdates method while webhook is active; use deleteWebhook to delete "
                         "the webhook first", {}});
    }
    const std::int64_t offset = int_param(params, "offset").value_or(0);
    timeout = int_param(params, "timeout").value_or(0);
    const std::int64_t limit = std::clamp<std::int64_t>(int_param(params, "limit").value_or(100), 1, 100);
    last_offset = offset;
    last_timeout = timeout;
    if (const Value* allowed = get(params, "allowed_updates")) allowed_updates = *allowed;
    if (offset > 0) {
      while (!updates.empty() && int_param(updates.front(), "update_id").value_or(0) < offset) updates.pop_front();
    }
    Array batch;
    for (const auto& u : updates) {
      if (static_cast<std::int64_t>(batch.size()) >= limit) break;
      batch.push_back(u);
    }
    wait = batch.empty() && timeout > 0;
    return ok(std::move(batch));
  }

  std::string profile_key(std::string_view what, const Value& params) const {
    return std::string(what) + "|" + str_param(params, "language_code").value_or("");
  }

  // Answers one method call. Sets `wait` when a long poll has nothing yet.
  Reply handle(const std::string& method, const Value& params, const std::vector<FilePart>& parts, bool& wait,
               std::int64_t& timeout) {
    if (method == "getMe") return ok(bot_user());
    if (method == "getWebhookInfo") {
      return ok(Object{{"url", webhook.value_or("")},
                       {"has_custom_certificate", false},
                       {"pending_update_count", static_cast<std::int64_t>(updates.size())}});
    }
    if (method == "deleteWebhook") {
      webhook.reset();
      if (const Value* drop = get(params, "drop_pending_updates"); drop && drop->is_bool() && drop->as_bool()) {
        updates.clear();
      }
      return ok(true);
    }
    if (method == "getUpdates") return get_updates(params, wait, timeout);
    if (method == "sendMessage") return send_message(params);
    if (method == "sendPhoto" || method == "sendVideo" || method == "sendVoice" || method == "sendDocument") {
      return send_media(method, params, parts);
    }
    if (method == "editMessageText") return edit(params, false);
    if (method == "editMessageCaption") return edit(params, true);
    if (method == "deleteMessage") {
      auto chat_id = int_param(params, "chat_id");
      auto message_id = int_param(params, "message_id");
      if (!chat_id || !message_id || !messages.erase({*chat_id, *message_id})) {
        return bad_request("message to delete not found");
      }
      return ok(true);
    }
    if (method == "forwardMessage") {
      std::int64_t chat_id = 0;
      if (auto e = check_chat(params, chat_id)) return *e;
      auto from = int_param(params, "from_chat_id");
      auto message_id = int_param(params, "message_id");
      if (!from || !message_id) return bad_request("message to forward not found");
      auto it = messages.find({*from, *message_id});
      if (it == messages.end()) return bad_request("message to forward not found");
      Object content;
      content.push_back({"forward_origin", Object{{"type", "chat"}, {"chat", chat_of(*from)}, {"date", now()}}});
      for (const auto& m : it->second.as_object()) {
        if (m.key != "message_id" && m.key != "from" && m.key != "date" && m.key != "chat" &&
            m.key != "reply_to_message" && m.key != "edit_date") {
          content.push_back(m);
        }
      }
      return ok(new_message(chat_id, std::move(content)));
    }
    if (method == "setMessageReaction") {
      auto chat_id = int_param(params, "chat_id");
      auto message_id = int_param(params, "message_id");
      if (!chat_id || !message_id || !messages.count({*chat_id, *message_id})) {
        return bad_request("message to react not found");
      }
      const Value* reaction = get(params, "reaction");
      reactions[{*chat_id, *message_id}] = reaction ? *reaction : Value(Array{});
      return ok(true);
    }
    if (method == "getFile") {
      auto id = str_param(params, "file_id");
      for (const auto& f : files) {
        if (id && f.id == *id) {
          Object o = file_object(f).as_object();
          o.push_back({"file_path", f.path});
          return ok(std::move(o));
        }
      }
      return bad_request("invalid file_id");
    }
    if (method == "getChat") {
      auto id = int_param(params, "chat_id");
      if (!id || !chats.count(*id)) return bad_request("chat not found");
      return ok(chats.at(*id));
    }
    if (method == "leaveChat") return ok(true);
    static const std::map<std::string, std::string, std::less<>> kProfileGet = {
        {"getMyName", "name"}, {"getMyShortDescription", "short_description"}, {"getMyDescription", "description"}};
    static const std::map<std::string, std::string, std::less<>> kProfileSet = {
        {"setMyName", "name"}, {"setMyShortDescription", "short_description"}, {"setMyDescription", "description"}};
    if (auto it = kProfileGet.find(method); it != kProfileGet.end()) {
      auto found = profile.find(profile_key(it->second, params));
      std::string value = found != profile.end() ? found->second : (it->second == "name" ? "Wispline Test Bot" : "");
      return ok(Object{{it->second, value}});
    }
    if (auto it = kProfileSet.find(method); it != kProfileSet.end()) {
      profile[profile_key(it->second, params)] = str_param(params, it->second).value_or("");
      return ok(true);
    }
    return error({404, "Not Found", {}});
  }

  net::awaitable<Reply> answer(const http::request<http::string_body>& req) {
    const std::string target(req.target());
    const std::string file_prefix = "/file/bot";
    if (target.rfind(file_prefix, 0) == 0) {
      const std::size_t slash = target.find('/', file_prefix.size());
      std::lock_guard lock(mutex);
      if (slash == std::string::npos || target.substr(file_prefix.size(), slash - file_prefix.size()) != token) {
        co_return error({401, "Unauthorized", {}});
      }
      const std::string path = target.substr(slash + 1);
      log.push_back({"download", Object{{"file_path", path}}, {}});
      for (const auto& f : files) {
        if (f.path == path) co_return Reply{200, f.content, "application/octet-stream", false};
      }
      co_return error({404, "Not Found", {}});
    }
    if (target.rfind("/bot", 0) != 0) co_return error({404, "Not Found", {}});
    const std::size_t slash = target.find('/', 4);
    if (slash == std::string::npos) co_return error({404, "Not Found", {}});
    const std::string given = target.substr(4, slash - 4);
    std::string method = target.substr(slash + 1);
    if (auto q = method.find('?'); q != std::string::npos) method.resize(q);

    LoggedRequest logged{method, Object{}, {}};
    const std::string content_type(req[http::field::content_type]);
    if (content_type.rfind("multipart/form-data", 0) == 0) {
      auto mp = parse_multipart(content_type, req.body());
      if (!mp) co_return bad_request("can't parse multipart/form-data");
      logged.params = std::move(mp->fields);
      logged.files = std::move(mp->files);
    } else if (!req.body().empty()) {
      auto parsed = kit::json::parse(req.body());
      if (!parsed || !parsed->is_object()) co_return bad_request("can't parse JSON object");
      logged.params = std::move(parsed).value();
    }

    std::optional<Injected> injection;
    {
      std::lock_guard lock(mutex);
      log.push_back(logged);
      if (given != token) co_return error({401, "Unauthorized", {}});
      auto& queue = injected[method];
      if (!queue.empty()) {
        injection = queue.front();
        queue.pop_front();
      }
    }
    if (injection) {
      if (injection->kind == Injected::Kind::Fail) co_return error(injection->failure);
      if (injection->kind == Injected::Kind::Drop) co_return Reply{0, {}, {}, true};
      net::steady_timer timer(co_await net::this_coro::executor, injection->delay);
      co_await timer.async_wait(kNoThrow);
    }

    const auto started = std::chrono::steady_clock::now();
    for (;;) {
      bool wait = false;
      std::int64_t timeout = 0;
      Reply reply;
      {
        std::lock_guard lock(mutex);
        reply = handle(method, logged.params, logged.files, wait, timeout);
      }
      if (!wait) co_return reply;
      const auto deadline = started + std::chrono::seconds(timeout);
      if (std::chrono::steady_clock::now() >= deadline) co_return reply;
      net::steady_timer timer(co_await net::this_coro::executor, deadline);
      waiters.insert(&timer);
      co_await timer.async_wait(kNoThrow);
      waiters.erase(&timer);
    }
  }

  net::awaitable<void> session(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(1024u * 1024u * 1024u);
      auto [ec, n] = co_await http::async_read(stream, buffer, parser, kNoThrow);
      (void)n;
      if (ec) co_return;
      auto req = parser.release();
      Reply reply = co_await answer(req);
      if (reply.drop) {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        co_return;
      }
      http::response<http::string_body> res{static_cast<http::status>(reply.status), req.version()};
      res.set(http::field::server, "botapi-standin");
      res.set(http::field::content_type, reply.content_type);
      res.keep_alive(req.keep_alive());
      res.body() = std::move(reply.body);
      res.prepare_payload();
      auto [wec, wn] = co_await http::async_write(stream, res, kNoThrow);
      (void)wn;
      if (wec || !req.keep_alive()) {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        co_return;
      }
    }
  }

  net::awaitable<void> accept(tcp::acceptor acceptor) {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(kNoThrow);
      if (ec) co_return;
      net::co_spawn(ioc, session(std::move(socket)), net::detached);
    }
  }
};

BotApiStandin::BotApiStandin(std::string token) : impl_(std::make_unique<Impl>(std::move(token))) {
  tcp::acceptor acceptor(impl_->ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  port_ = acceptor.local_endpoint().port();
  net::co_spawn(impl_->ioc, impl_->accept(std::move(acceptor)), net::detached);
  thread_ = std::thread([this] { impl_->ioc.run(); });
}

BotApiStandin::~BotApiStandin() {
  impl_->ioc.stop();
  thread_.join();
}

std::string BotApiStandin::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::int64_t BotApiStandin::push_update(Value update) {
  std::int64_t id = 0;
  {
    std::lock_guard lock(impl_->mutex);
    id = impl_->next_update_id++;
    Object o{{"update_id", id}};
    if (update.is_object()) {
      for (auto& m : update.as_object()) o.push_back(std::move(m));
    }
    impl_->updates.push_back(Value(std::move(o)));
  }
  net::post(impl_->ioc, [impl = impl_.get()] { impl->wake_waiters(); });
  return id;
}

void BotApiStandin::set_webhook(std::string url) {
  std::lock_guard lock(impl_->mutex);
  impl_->webhook = std::move(url);
}

void BotApiStandin::add_chat(Value chat) {
  auto id = int_param(chat, "id");
  if (!id) throw std::invalid_argument("add_chat: the chat needs an id");
  std::lock_guard lock(impl_->mutex);
  impl_->chats[*id] = std::move(chat);
}

void BotApiStandin::block_chat(std::int64_t chat_id) {
  std::lock_guard lock(impl_->mutex);
  impl_->blocked.insert(chat_id);
}

std::string BotApiStandin::add_file(std::string file_path, std::string content) {
  std::lock_guard lock(impl_->mutex);
  const std::size_t n = impl_->files.size() + 1;
  impl_->files.push_back({"file-id-" + std::to_string(n), "uniq-" + std::to_string(n), std::move(file_path),
                          std::move(content)});
  return impl_->files.back().id;
}

void BotApiStandin::fail_next(std::string method, Failure failure, int times) {
  std::lock_guard lock(impl_->mutex);
  for (int i = 0; i < times; ++i) impl_->injected[method].push_back({Impl::Injected::Kind::Fail, failure, {}});
}

void BotApiStandin::drop_next(std::string method, int times) {
  std::lock_guard lock(impl_->mutex);
  for (int i = 0; i < times; ++i) impl_->injected[method].push_back({Impl::Injected::Kind::Drop, {}, {}});
}

void BotApiStandin::delay_next(std::string method, std::chrono::milliseconds delay, int times) {
  std::lock_guard lock(impl_->mutex);
  for (int i = 0; i < times; ++i) impl_->injected[method].push_back({Impl::Injected::Kind::Delay, {}, delay});
}

std::vector<LoggedRequest> BotApiStandin::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::vector<LoggedRequest> BotApiStandin::requests(std::string_view method) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<LoggedRequest> out;
  for (const auto& r : impl_->log) {
    if (r.method == method) out.push_back(r);
  }
  return out;
}

std::vector<std::string> BotApiStandin::methods() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> out;
  for (const auto& r : impl_->log) out.push_back(r.method);
  return out;
}

std::optional<Value> BotApiStandin::message(std::int64_t chat_id, std::int64_t message_id) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->messages.find({chat_id, message_id});
  if (it == impl_->messages.end()) return std::nullopt;
  return it->second;
}

std::optional<Value> BotApiStandin::reaction(std::int64_t chat_id, std::int64_t message_id) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->reactions.find({chat_id, message_id});
  if (it == impl_->reactions.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> BotApiStandin::file_content(std::string_view file_id) const {
  std::lock_guard lock(impl_->mutex);
  for (const auto& f : impl_->files) {
    if (f.id == file_id) return f.content;
  }
  return std::nullopt;
}

Value BotApiStandin::allowed_updates() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->allowed_updates;
}

std::optional<std::string> BotApiStandin::webhook() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->webhook;
}

}  // namespace wispline::tests::botapi
