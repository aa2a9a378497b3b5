// The Telegram Bot API client: a Bot handle that carries every request of the
// Telegram side.
//
// A Bot holds the token (a kit::Secret), the base address and the HTTPS
// client settings in one shared state; copies are cheap and share them. Three
// kinds of request:
//
//   - call(method, params): POST <base>/bot<token>/<method> with a JSON body;
//     gives the answer's "result" value or a RequestError;
//   - call_multipart(method, fields, file): the same as multipart/form-data,
//     the file part streamed from a reader with chunked transfer encoding;
//   - download(file_path, writer): GET <base>/file/bot<token>/<file_path>,
//     the body streamed to a writer as it arrives.
//
// Base address: "https://api.telegram.org", or the value of the environment
// variable WISPLINE_TG_API_URL, read once when the Bot is created. Plain
// "http" is accepted only for 127.0.0.1 and localhost (local stand-ins).
// HTTPS uses TLS 1.2 or 1.3 with certificates checked against the system's CA
// store, the host name checked against the certificate, and SNI.
//
// Time-outs: connecting (resolving, TCP and the TLS handshake) gives up after
// 5 s. A JSON request gives up 17 s after it started; a getUpdates request
// whose "timeout" parameter asks Telegram to hold it for T seconds gives up
// after T + 17 s, so a long poll that Telegram answers at the end of its wait
// is never cut off. Streamed requests (multipart uploads and downloads) give
// up when no byte has moved for 17 s, so a large file is not cut off by a
// fixed deadline.
//
// Retries: a Bot API answer with "parameters.retry_after" (429) waits that
// many seconds and sends again; a network error or time-out sends again after
// a back-off that doubles up to a ceiling; both are bounded by the
// RetryPolicy, and only when it is exhausted does the call fail with the last
// error. A multipart request is sent again only while its file has not been
// read (a reader cannot be rewound), and a download only while nothing has
// been handed to the writer. The waits go through a Sleeper, so tests need
// not sleep.
//
// The token never leaves this layer: URLs are rendered with "<token>" in its
// place and every error text is scrubbed of it, whatever its source.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/error.h"
#include "kit/expected.h"
#include "kit/json/value.h"
#include "kit/secret.h"

namespace wispline::tg::api {

inline constexpr std::string_view kLogModule = "wispline::tg::api";
inline constexpr std::string_view kDefaultBaseUrl = "https://api.telegram.org";
inline constexpr const char* kBaseUrlVar = "WISPLINE_TG_API_URL";

// A failed request. Kinds:
//   Api      the Bot API answered "ok": false; `error_code` and `description`
//            are Telegram's, `retry_after` its "parameters.retry_after";
//   Network  resolving, connecting, TLS or the exchange failed;
//   TimedOut a connect or request time-out passed;
//   Http     an HTTP answer that is not a Bot API answer; `error_code` is the status;
//   Invalid  a Bot API answer that could not be read;
//   Io       the caller's reader or writer failed.
struct RequestError {
  enum class Kind : std::uint8_t { Api, Network, TimedOut, Http, Invalid, Io };

  Kind kind = Kind::Network;
  std::int64_t error_code = 0;
  std::string description;  // never holds the token
  std::optional<std::uint32_t> retry_after;

  // The display text: Telegram's description for Api errors ("Forbidden: bot
  // was blocked by the user"), else a sentence naming the kind.
  std::string text() const;
  kit::Error to_error() const { return kit::Error(text()); }
  bool is_api(std::string_view exact_description) const {
    return kind == Kind::Api && description == exact_description;
  }
};

std::ostream& operator<<(std::ostream& out, const RequestError& error);

// A value or a RequestError.
template <class T>
using CallResult = kit::Expected<T, RequestError>;

// How often a request is sent again. Network errors and time-outs: at most
// `network_attempts` sends in all, waiting `first_backoff`, then twice as
// long each time, never more than `max_backoff`. Rate limits: at most
// `rate_limit_retries` further sends, each after the "retry_after" Telegram
// gives; a "retry_after" above `max_retry_after` fails at once.
struct RetryPolicy {
  unsigned network_attempts = 4;
  std::chrono::milliseconds first_backoff{500};
  std::chrono::milliseconds max_backoff{8000};
  unsigned rate_limit_retries = 3;
  std::chrono::seconds max_retry_after{300};

  static RetryPolicy none() { return {1, {}, {}, 0, {}}; }
};

// Waits the given time on the calling coroutine's executor.
using Sleeper = std::function<boost::asio::awaitable<void>(std::chrono::milliseconds)>;

struct Options {
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds request_timeout{17000};
  RetryPolicy retry;
  Sleeper sleep{};  // empty: a real timer
};

// Fills `buffer` with the next bytes and gives their count; 0 at the end.
using Reader = std::function<boost::asio::awaitable<kit::Result<std::size_t>>(std::span<char> buffer)>;
// Takes the next bytes of a download.
using Writer = std::function<boost::asio::awaitable<kit::Result<void>>(std::span<const char> bytes)>;

// A plain form field of a multipart request: its name and its text.
struct FormField {
  std::string name;
  std::string value;
};

// The file part of a multipart request.
struct FilePart {
  std::string name;       // the parameter, such as "photo"
  std::string file_name;  // sent as the part's filename
  std::string content_type = "application/octet-stream";
  Reader reader;
};

// The base address requests go to.
struct BaseUrl {
  bool tls = true;
  std::string host;
  std::uint16_t port = 443;
  std::string path;  // a prefix without a trailing "/", often empty

  // "https://host[:port][/prefix]" or "http://127.0.0.1|localhost[:port][/prefix]".
  static kit::Result<BaseUrl> parse(std::string_view text);
  std::string text() const;
};

class Bot {
 public:
  // Reads WISPLINE_TG_API_URL (when set and not empty) for the base address.
  // Fails on a base address that parse() refuses, or when the TLS client
  // cannot be set up.
  static kit::Result<Bot> create(kit::Secret token, Options options = {});

  // POSTs `params` (a JSON object; null sends "{}") to the method.
  boost::asio::awaitable<CallResult<kit::json::Value>> call(std::string_view method,
                                                             kit::json::Value params) const;
  // POSTs multipart/form-data: the fields in order, then the file part.
  boost::asio::awaitable<CallResult<kit::json::Value>> call_multipart(std::string_view method,
                                                                       std::vector<FormField> fields,
                                                                       FilePart file) const;
  // Streams the file at `file_path` (as getFile gives it) to `writer`; gives
  // the number of bytes written.
  boost::asio::awaitable<CallResult<std::uint64_t>> download(std::string_view file_path, Writer writer) const;

  const BaseUrl& base_url() const;

  // "Bot { base_url: ..., token: <scrubbed-bytes> }".
  friend std::ostream& operator<<(std::ostream& out, const Bot& bot);

  struct State;

 private:
  explicit Bot(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  std::shared_ptr<const State> state_;
};

// Replaces every occurrence of `token` in `text` with "<token>".
std::string scrub(std::string_view text, std::string_view token);

}  // namespace wispline::tg::api
