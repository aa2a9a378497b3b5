#include "tg/api/bot.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url/parse.hpp>

#include "kit/json/read.h"
#include "kit/json/write.h"
#include "kit/log.h"

namespace wispline::tg::api {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Value = kit::json::Value;

namespace {

constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);
constexpr std::size_t kMaxAnswer = 64 * 1024 * 1024;  // a JSON answer or an error body
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::string_view kUserAgent = "wispline";

}  // namespace

struct Bot::State {
  kit::Secret token;
  BaseUrl base;
  Options options;
  std::shared_ptr<ssl::context> tls;  // null for plain http

  std::string scrub(std::string_view text) const { return api::scrub(text, token.view()); }
  // The request target; it holds the token, so callers wipe it after use.
  std::string target(std::string_view prefix, std::string_view rest) const {
    std::string t = base.path;
    t.append(prefix).append(token.view()).append("/").append(rest);
    return t;
  }
  // The same URL as it may be shown.
  std::string shown(std::string_view prefix, std::string_view rest) const {
    return scrub(base.text()) + std::string(prefix) + "<token>/" + scrub(rest);
  }
  std::string host_field() const {
    const bool default_port = base.port == (base.tls ? 443 : 80);
    return default_port ? base.host : base.host + ":" + std::to_string(base.port);
  }
};

// ---------------------------------------------------------------- errors

std::string RequestError::text() const {
  switch (kind) {
    case Kind::Api: return description;
    case Kind::Network: return "A network error: " + description;
    case Kind::TimedOut: return "A network error: " + description;
    case Kind::Http: return "An HTTP error: " + description;
    case Kind::Invalid: return "An error while parsing JSON: " + description;
    case Kind::Io: return "An I/O error: " + description;
  }
  return description;
}

std::ostream& operator<<(std::ostream& out, const RequestError& error) { return out << error.text(); }

std::string scrub(std::string_view text, std::string_view token) {
  std::string out;
  if (token.empty()) return std::string(text);
  std::size_t at = 0;
  for (;;) {
    const std::size_t found = text.find(token, at);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at)).append("<token>");
    at = found + token.size();
  }
  out.append(text.substr(at));
  return out;
}

// ---------------------------------------------------------------- base address

kit::Result<BaseUrl> BaseUrl::parse(std::string_view text) {
  auto fail = [&](std::string_view why) {
    return kit::Error("Invalid Bot API base address \"" + std::string(text) + "\": " + std::string(why));
  };
  auto url = boost::urls::parse_absolute_uri(text);
  if (!url) return fail("not an absolute URL");
  BaseUrl out;
  const std::string scheme = url->scheme();
  if (scheme == "https") {
    out.tls = true;
    out.port = 443;
  } else if (scheme == "http") {
    out.tls = false;
    out.port = 80;
  } else {
    return fail("the scheme is neither https nor http");
  }
  if (!url->has_authority() || url->encoded_host().empty()) return fail("no host");
  if (url->has_userinfo()) return fail("user information is not allowed");
  if (url->has_query() || url->has_fragment()) return fail("a query or fragment is not allowed");
  out.host = url->host_address();
  if (url->host_type() == boost::urls::host_type::ipv6) return fail("IPv6 literals are not supported");
  if (url->has_port()) {
    if (url->port_number() == 0) return fail("invalid port");
    out.port = url->port_number();
  }
  if (!out.tls && out.host != "127.0.0.1" && out.host != "localhost") {
    return fail("plain http is allowed only for 127.0.0.1 and localhost");
  }
  std::string path = url->path();
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (!path.empty() && path.front() != '/') return fail("invalid path");
  out.path = std::move(path);
  return out;
}

std::string BaseUrl::text() const {
  const bool default_port = port == (tls ? 443 : 80);
  std::string t = tls ? "https://" : "http://";
  t += host;
  if (!default_port) t += ":" + std::to_string(port);
  t += path;
  return t;
}

// ---------------------------------------------------------------- the HTTP layer

namespace {

struct Connection {
  std::optional<beast::tcp_stream> plain;
  std::optional<beast::ssl_stream<beast::tcp_stream>> tls;

  beast::tcp_stream& lowest() { return tls ? beast::get_lowest_layer(*tls) : *plain; }
  void close() {
    beast::error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    lowest().socket().close(ignored);
  }
};

RequestError network(const Bot::State& s, std::string_view what, const beast::error_code& ec) {
  if (ec == beast::error::timeout || ec == net::error::timed_out) {
    return {RequestError::Kind::TimedOut, 0, s.scrub(std::string(what) + " timed out"), std::nullopt};
  }
  return {RequestError::Kind::Network, 0, s.scrub(std::string(what) + ": " + ec.message()), std::nullopt};
}

// The failure of one step of an exchange, if it failed: the caller's own
// time-out error when its deadline passed, else a network error.
template <class TimedOut>
std::optional<RequestError> step_failure(const Bot::State& s, const beast::error_code& ec, std::string_view what,
                                         const TimedOut& timed_out) {
  if (ec == beast::error::timeout) return timed_out();
  if (ec) return network(s, what, ec);
  return std::nullopt;
}

std::string millis_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

// Resolves, connects and (for https) shakes hands, all within the connect time-out.
net::awaitable<CallResult<Connection>> connect(const Bot::State& s) {
  using namespace net::experimental::awaitable_operators;
  const auto ex = co_await net::this_coro::executor;
  const auto timeout = s.options.connect_timeout;
  const auto deadline = Clock::now() + timeout;
  const std::string where = "connecting to " + s.host_field();

  tcp::resolver resolver(ex);
  net::steady_timer timer(ex, timeout);
  auto resolved = co_await (resolver.async_resolve(s.base.host, std::to_string(s.base.port), kNoThrow) ||
                            timer.async_wait(kNoThrow));
  if (resolved.index() == 1) {
    co_return RequestError{RequestError::Kind::TimedOut, 0,
                           s.scrub(where + " timed out after " + millis_text(timeout)), std::nullopt};
  }
  auto [rec, endpoints] = std::get<0>(std::move(resolved));
  if (rec) co_return network(s, where, rec);

  Connection conn;
  conn.plain.emplace(ex);
  conn.plain->expires_at(deadline);
  auto [cec, ep] = co_await conn.plain->async_connect(endpoints, kNoThrow);
  (void)ep;
  if (cec == beast::error::timeout) {
    co_return RequestError{RequestError::Kind::TimedOut, 0,
                           s.scrub(where + " timed out after " + millis_text(timeout)), std::nullopt};
  }
  if (cec) co_return network(s, where, cec);
  if (!s.base.tls) co_return conn;

  conn.tls.emplace(std::move(*conn.plain), *s.tls);
  conn.plain.reset();
  auto& stream = *conn.tls;
  beast::error_code addr_ec;
  net::ip::make_address(s.base.host, addr_ec);
  if (addr_ec) {  // SNI is for names only
    if (!SSL_ctrl(stream.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                  const_cast<char*>(s.base.host.c_str()))) {
      co_return RequestError{RequestError::Kind::Network, 0, s.scrub(where + ": cannot set the TLS server name"),
                             std::nullopt};
    }
  }
  stream.set_verify_mode(ssl::verify_peer);
  stream.set_verify_callback(ssl::host_name_verification(s.base.host));
  beast::get_lowest_layer(stream).expires_at(deadline);
  auto [hec] = co_await stream.async_handshake(ssl::stream_base::client, kNoThrow);
  if (hec == beast::error::timeout) {
    co_return RequestError{RequestError::Kind::TimedOut, 0,
                           s.scrub(where + " timed out after " + millis_text(timeout)), std::nullopt};
  }
  if (hec) co_return network(s, "TLS handshake with " + s.host_field(), hec);
  co_return conn;
}

// Maps the body of an answer to the "result" value or a RequestError.
CallResult<Value> read_answer(const Bot::State& s, unsigned status, std::string_view reason, std::string_view body) {
  auto parsed = kit::json::parse(body);
  const bool is_object = parsed && parsed->is_object();
  const Value* ok = is_object ? kit::json::find(parsed->as_object(), "ok") : nullptr;
  if (!ok || !ok->is_bool()) {
    if (status != 200) {
      return RequestError{RequestError::Kind::Http, status,
                          s.scrub("status " + std::to_string(status) + " " + std::string(reason)), std::nullopt};
    }
    const std::string fault = parsed ? "the answer has no \"ok\" member" : parsed.error().text();
    return RequestError{RequestError::Kind::Invalid, 0, s.scrub(fault + " (raw: " + std::string(body) + ")"),
                        std::nullopt};
  }
  const auto& object = parsed->as_object();
  if (ok->as_bool()) {
    const Value* result = kit::json::find(object, "result");
    if (!result) {
      return RequestError{RequestError::Kind::Invalid, 0,
                          s.scrub("the answer has no \"result\" (raw: " + std::string(body) + ")"), std::nullopt};
    }
    return *result;
  }
  RequestError error{RequestError::Kind::Api, status, {}, std::nullopt};
  if (const Value* code = kit::json::find(object, "error_code"); code && code->is_int()) {
    error.error_code = code->as_int();
  }
  if (const Value* d = kit::json::find(object, "description"); d && d->is_string()) {
    error.description = s.scrub(d->as_string());
  } else {
    error.description = "Bot API error " + std::to_string(error.error_code);
  }
  if (const Value* p = kit::json::find(object, "parameters"); p && p->is_object()) {
    if (const Value* r = kit::json::find(p->as_object(), "retry_after"); r && r->is_int() && r->as_int() >= 0) {
      error.retry_after = static_cast<std::uint32_t>(std::min<std::int64_t>(r->as_int(), UINT32_MAX));
    }
  }
  return error;
}

// One JSON request on a fresh connection: write, read the whole answer.
template <class Stream>
net::awaitable<CallResult<Value>> json_exchange(const Bot::State& s, Stream& stream, beast::tcp_stream& lowest,
                                                http::request<http::string_body>& req, Clock::time_point deadline,
                                                std::chrono::milliseconds timeout) {
  const auto timed_out = [&] {
    return RequestError{RequestError::Kind::TimedOut, 0, "the request timed out after " + millis_text(timeout),
                        std::nullopt};
  };
  lowest.expires_at(deadline);
  auto [wec, wn] = co_await http::async_write(stream, req, kNoThrow);
  (void)wn;
  if (auto failure = step_failure(s, wec, "sending the request", timed_out)) co_return std::move(*failure);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kMaxAnswer);
  auto [rec, rn] = co_await http::async_read(stream, buffer, parser, kNoThrow);
  (void)rn;
  if (auto failure = step_failure(s, rec, "reading the answer", timed_out)) co_return std::move(*failure);
  const auto& res = parser.get();
  co_return read_answer(s, res.result_int(), res.reason(), res.body());
}

std::string form_quote(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

std::string make_boundary() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device rd;
  std::string b = "wispline-";
  for (int i = 0; i < 32; ++i) b += kHex[rd() % 16];
  return b;
}

// One multipart request; `touched` is set as soon as the reader was asked for bytes.
template <class Stream>
net::awaitable<CallResult<Value>> multipart_exchange(const Bot::State& s, Stream& stream, beast::tcp_stream& lowest,
                                                     std::string_view target, const std::vector<FormField>& fields,
                                                     const FilePart& file, bool& touched) {
  const auto timeout = s.options.request_timeout;
  const auto timed_out = [&] {
    return RequestError{RequestError::Kind::TimedOut, 0,
                        "the request made no progress for " + millis_text(timeout), std::nullopt};
  };
  const std::string boundary = make_boundary();
  http::request<http::empty_body> req{http::verb::post, target, 11};
  req.set(http::field::host, s.host_field());
  req.set(http::field::user_agent, kUserAgent);
  req.set(http::field::content_type, "multipart/form-data; boundary=" + boundary);
  req.set(http::field::connection, "close");
  req.chunked(true);
  http::request_serializer<http::empty_body> serializer(req);
  lowest.expires_after(timeout);
  auto [hec, hn] = co_await http::async_write_header(stream, serializer, kNoThrow);
  (void)hn;
  if (auto failure = step_failure(s, hec, "sending the request", timed_out)) co_return std::move(*failure);

  std::string head;
  for (const auto& f : fields) {
    head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + form_quote(f.name) + "\"\r\n\r\n";
    head += f.value + "\r\n";
  }
  head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + form_quote(file.name) +
          "\"; filename=\"" + form_quote(file.file_name) + "\"\r\nContent-Type: " + form_quote(file.content_type) +
          "\r\n\r\n";
  lowest.expires_after(timeout);
  auto [pec, pn] = co_await net::async_write(stream, http::make_chunk(net::buffer(head)), kNoThrow);
  (void)pn;
  if (auto failure = step_failure(s, pec, "sending the request", timed_out)) co_return std::move(*failure);

  std::vector<char> chunk(kChunk);
  for (;;) {
    touched = true;
    auto got = co_await file.reader(std::span<char>(chunk));
    if (!got) {
      co_return RequestError{RequestError::Kind::Io, 0, s.scrub("reading the file to send: " + got.error().text()),
                             std::nullopt};
    }
    const std::size_t n = std::min(*got, chunk.size());
    if (n == 0) break;
    lowest.expires_after(timeout);
    auto [cec, cn] = co_await net::async_write(stream, http::make_chunk(net::buffer(chunk.data(), n)), kNoThrow);
    (void)cn;
    if (auto failure = step_failure(s, cec, "sending the request", timed_out)) co_return std::move(*failure);
  }
  const std::string tail = "\r\n--" + boundary + "--\r\n";
  lowest.expires_after(timeout);
  auto [tec, tn] = co_await net::async_write(stream, http::make_chunk(net::buffer(tail)), kNoThrow);
  (void)tn;
  if (!tec) {
    auto [lec, ln] = co_await net::async_write(stream, http::make_chunk_last(), kNoThrow);
    (void)ln;
    tec = lec;
  }
  if (auto failure = step_failure(s, tec, "sending the request", timed_out)) co_return std::move(*failure);

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kMaxAnswer);
  lowest.expires_after(timeout);
  auto [rec, rn] = co_await http::async_read(stream, buffer, parser, kNoThrow);
  (void)rn;
  if (auto failure = step_failure(s, rec, "reading the answer", timed_out)) co_return std::move(*failure);
  const auto& res = parser.get();
  co_return read_answer(s, res.result_int(), res.reason(), res.body());
}

// One download: the body goes to the writer as it arrives; `written` counts it.
template <class Stream>
net::awaitable<CallResult<std::uint64_t>> download_exchange(const Bot::State& s, Stream& stream,
                                                            beast::tcp_stream& lowest, std::string_view target,
                                                            const Writer& writer, std::uint64_t& written) {
  const auto timeout = s.options.request_timeout;
  const auto timed_out = [&] {
    return RequestError{RequestError::Kind::TimedOut, 0,
                        "the download made no progress for " + millis_text(timeout), std::nullopt};
  };
  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, s.host_field());
  req.set(http::field::user_agent, kUserAgent);
  req.set(http::field::connection, "close");
  lowest.expires_after(timeout);
  auto [wec, wn] = co_await http::async_write(stream, req, kNoThrow);
  (void)wn;
  if (auto failure = step_failure(s, wec, "sending the request", timed_out)) co_return std::move(*failure);

  beast::flat_buffer buffer;
  http::response_parser<http::buffer_body> parser;
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  lowest.expires_after(timeout);
  auto [hec, hn] = co_await http::async_read_header(stream, buffer, parser, kNoThrow);
  (void)hn;
  if (auto failure = step_failure(s, hec, "reading the answer", timed_out)) co_return std::move(*failure);

  if (parser.get().result_int() != 200) {
    http::response_parser<http::string_body> rest(std::move(parser));
    rest.body_limit(kMaxAnswer);
    lowest.expires_after(timeout);
    auto [rec, rn] = co_await http::async_read(stream, buffer, rest, kNoThrow);
    (void)rn;
    if (auto failure = step_failure(s, rec, "reading the answer", timed_out)) co_return std::move(*failure);
    const auto& res = rest.get();
    auto answer = read_answer(s, res.result_int(), res.reason(), res.body());
    if (!answer) co_return std::move(answer).error();
    co_return RequestError{RequestError::Kind::Http, res.result_int(),
                           "status " + std::to_string(res.result_int()) + " " + std::string(res.reason()),
                           std::nullopt};
  }

  std::vector<char> chunk(kChunk);
  while (!parser.is_done()) {
    parser.get().body().data = chunk.data();
    parser.get().body().size = chunk.size();
    lowest.expires_after(timeout);
    auto [rec, rn] = co_await http::async_read(stream, buffer, parser, kNoThrow);
    (void)rn;
    if (rec == http::error::need_buffer) rec = {};
    if (auto failure = step_failure(s, rec, "reading the file", timed_out)) co_return std::move(*failure);
    const std::size_t n = chunk.size() - parser.get().body().size;
    if (n > 0) {
      auto put = co_await writer(std::span<const char>(chunk.data(), n));
      if (!put) {
        co_return RequestError{RequestError::Kind::Io, 0, s.scrub("writing the downloaded file: " + put.error().text()),
                               std::nullopt};
      }
      written += n;
    }
  }
  co_return written;
}

// Chooses whether and how long to wait before a failed request is sent again.
class Retrier {
 public:
  explicit Retrier(const RetryPolicy& policy) : policy_(policy), backoff_(policy.first_backoff) {}

  std::optional<std::chrono::milliseconds> next_wait(const RequestError& error) {
    if (error.kind == RequestError::Kind::Api && error.retry_after) {
      const std::chrono::seconds wait(*error.retry_after);
      if (rate_limited_ >= policy_.rate_limit_retries || wait > policy_.max_retry_after) return std::nullopt;
      ++rate_limited_;
      return std::chrono::duration_cast<std::chrono::milliseconds>(wait);
    }
    if (error.kind == RequestError::Kind::Network || error.kind == RequestError::Kind::TimedOut) {
      if (++network_failures_ >= policy_.network_attempts) return std::nullopt;
      const auto wait = std::min(backoff_, policy_.max_backoff);
      backoff_ = std::min(backoff_ * 2, policy_.max_backoff);
      return wait;
    }
    return std::nullopt;
  }

 private:
  const RetryPolicy& policy_;
  std::chrono::milliseconds backoff_;
  unsigned rate_limited_ = 0;
  unsigned network_failures_ = 0;
};

net::awaitable<void> pause(const Bot::State& s, std::chrono::milliseconds wait) {
  if (s.options.sleep) {
    co_await s.options.sleep(wait);
    co_return;
  }
  net::steady_timer timer(co_await net::this_coro::executor, wait);
  co_await timer.async_wait(kNoThrow);
}

void log_retry(std::string_view method, const RequestError& error, std::chrono::milliseconds wait) {
  KIT_LOG_WARN("Sending a Bot API request again", {"method", method}, {"error", error.text()},
               {"wait_ms", static_cast<std::int64_t>(wait.count())});
}

// Wipes the token-bearing target when a request is done.
struct WipedString {
  std::string text;
  ~WipedString() { kit::wipe(text); }
};

}  // namespace

// ---------------------------------------------------------------- Bot

kit::Result<Bot> Bot::create(kit::Secret token, Options options) {
  std::string address(kDefaultBaseUrl);
  if (const char* var = std::getenv(kBaseUrlVar); var && *var) address = var;
  auto base = BaseUrl::parse(address);
  if (!base) {
    return kit::Error(scrub(base.error().text(), token.view())).context("Failed to set up the Telegram Bot API client");
  }

  auto state = std::make_shared<State>();
  state->token = std::move(token);
  state->base = std::move(base).value();
  state->options = std::move(options);
  if (state->base.tls) {
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
    if (!SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION)) {
      return kit::Error("Failed to set up the Telegram Bot API client: cannot require TLS 1.2");
    }
    beast::error_code ec;
    ctx->set_default_verify_paths(ec);
    if (ec) {
      return kit::Error("Failed to set up the Telegram Bot API client: cannot load the system CA store: " +
                        ec.message());
    }
    ctx->set_verify_mode(ssl::verify_peer);
    state->tls = std::move(ctx);
  }
  return Bot(std::move(state));
}

const BaseUrl& Bot::base_url() const { return state_->base; }

std::ostream& operator<<(std::ostream& out, const Bot& bot) {
  return out << "Bot { base_url: " << bot.state_->scrub(bot.state_->base.text()) << ", token: " << kit::Secret::kShown << " }";
}

net::awaitable<CallResult<Value>> Bot::call(std::string_view method_view, Value params) const {
  const State& s = *state_;
  const std::string method(method_view);
  WipedString target{s.target("/bot", method)};
  std::string body = params.is_null() ? std::string("{}") : kit::json::to_string(params);

  // A long poll is held by Telegram for its "timeout"; the request time-out comes on top.
  auto timeout = s.options.request_timeout;
  if (method == "getUpdates" && params.is_object()) {
    if (const Value* t = kit::json::find(params.as_object(), "timeout"); t && t->is_int() && t->as_int() > 0) {
      timeout += std::chrono::seconds(std::min<std::int64_t>(t->as_int(), 24 * 3600));
    }
  }

  Retrier retrier(s.options.retry);
  for (;;) {
    KIT_LOG_TRACE("Bot API request", {"method", method}, {"url", s.shown("/bot", method)});
    const auto started = Clock::now();
    auto conn = co_await connect(s);
    CallResult<Value> result = RequestError{};
    if (!conn) {
      result = std::move(conn).error();
    } else {
      http::request<http::string_body> req{http::verb::post, target.text, 11};
      req.set(http::field::host, s.host_field());
      req.set(http::field::user_agent, kUserAgent);
      req.set(http::field::content_type, "application/json");
      req.set(http::field::connection, "close");
      req.body() = body;
      req.prepare_payload();
      auto& c = conn.value();
      const auto deadline = started + timeout;
      if (c.tls) result = co_await json_exchange(s, *c.tls, c.lowest(), req, deadline, timeout);
      else result = co_await json_exchange(s, *c.plain, c.lowest(), req, deadline, timeout);
      c.close();
    }
    if (result) co_return result;
    const auto wait = retrier.next_wait(result.error());
    if (!wait) co_return result;
    log_retry(method, result.error(), *wait);
    co_await pause(s, *wait);
  }
}

net::awaitable<CallResult<Value>> Bot::call_multipart(std::string_view method_view, std::vector<FormField> fields,
                                                       FilePart file) const {
  const State& s = *state_;
  const std::string method(method_view);
  WipedString target{s.target("/bot", method)};
  Retrier retrier(s.options.retry);
  bool touched = false;
  for (;;) {
    KIT_LOG_TRACE("Bot API request", {"method", method}, {"url", s.shown("/bot", method)});
    auto conn = co_await connect(s);
    CallResult<Value> result = RequestError{};
    if (!conn) {
      result = std::move(conn).error();
    } else {
      auto& c = conn.value();
      if (c.tls) result = co_await multipart_exchange(s, *c.tls, c.lowest(), target.text, fields, file, touched);
      else result = co_await multipart_exchange(s, *c.plain, c.lowest(), target.text, fields, file, touched);
      c.close();
    }
    if (result) co_return result;
    if (touched) co_return result;  // the file cannot be read again
    const auto wait = retrier.next_wait(result.error());
    if (!wait) co_return result;
    log_retry(method, result.error(), *wait);
    co_await pause(s, *wait);
  }
}

net::awaitable<CallResult<std::uint64_t>> Bot::download(std::string_view file_path, Writer writer) const {
  const State& s = *state_;
  WipedString target{s.target("/file/bot", file_path)};
  Retrier retrier(s.options.retry);
  std::uint64_t written = 0;
  for (;;) {
    KIT_LOG_TRACE("Bot API file download", {"url", s.shown("/file/bot", file_path)});
    auto conn = co_await connect(s);
    CallResult<std::uint64_t> result = RequestError{};
    if (!conn) {
      result = std::move(conn).error();
    } else {
      auto& c = conn.value();
      if (c.tls) result = co_await download_exchange(s, *c.tls, c.lowest(), target.text, writer, written);
      else result = co_await download_exchange(s, *c.plain, c.lowest(), target.text, writer, written);
      c.close();
    }
    if (result) co_return result;
    if (written > 0) co_return result;  // the writer has part of the file already
    const auto wait = retrier.next_wait(result.error());
    if (!wait) co_return result;
    log_retry("download", result.error(), *wait);
    co_await pause(s, *wait);
  }
}

}  // namespace wispline::tg::api
