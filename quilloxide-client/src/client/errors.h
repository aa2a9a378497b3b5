// The errors of the chat-core client: a reply that is not the one a command
// expects (BadResponseError), and the failure of a command or an event
// (ClientError). Both have a display text, a debug form (print_debug, for
// kit::record::debug) and to_error() for callers that add their context.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "api_types/errors.h"
#include "api_types/responses.h"
#include "ffi_core/errors.h"
#include "kit/error.h"
#include "kit/json/debug.h"
#include "kit/json/value.h"

namespace quilloxide::client {

using Printer = kit::json::DebugWriter;

class BadResponseError {
 public:
  // The core answered with a chat error.
  struct ChatError {
    std::shared_ptr<const api_types::errors::ChatError> error;
  };
  // The reply is not one complete JSON value: the reader's message, with its
  // position (" at line L column C").
  struct InvalidJson {
    std::string message;
  };
  // JSON of another kind than the command expects, kept whole.
  struct Undocumented {
    kit::json::Value reply;
  };
  using Value = std::variant<ChatError, InvalidJson, Undocumented>;

  template <class V>
    requires std::is_constructible_v<Value, V&&>
  BadResponseError(V&& value) : value_(std::forward<V>(value)) {}  // NOLINT: implicit by design

  const Value& value() const noexcept { return value_; }

  // "Bad response:\n" + the chat error's pretty debug form + "\n";
  // "Invalid JSON:\n" + the reader's message + "\n";
  // "Unexpected response:\n" + the reply as indented JSON, keys sorted, + "\n".
  std::string text() const;
  void print_debug(Printer& p) const;
  kit::Error to_error() const;

 private:
  Value value_;
};

class ClientError {
 public:
  struct FfiFailure {
    ffi_core::CallError error;
  };
  struct BadResponse {
    BadResponseError error;
  };
  using Value = std::variant<FfiFailure, BadResponse>;

  template <class V>
    requires std::is_constructible_v<Value, V&&>
  ClientError(V&& value) : value_(std::forward<V>(value)) {}  // NOLINT: implicit by design

  const Value& value() const noexcept { return value_; }

  // "FFI failure: " + the call error's text + "\n"; or the bad response's text.
  std::string text() const;
  void print_debug(Printer& p) const;
  kit::Error to_error() const;

 private:
  Value value_;
};

// A reply read through the envelope, as a command's result: the payload of
// {"result": ...}, or why the reply is not one.
template <class Payload>
std::variant<Payload, BadResponseError> to_response(
    std::variant<api_types::FfiResponseShape<Payload>, api_types::InvalidJson> read) {
  using Shape = api_types::FfiResponseShape<Payload>;
  if (auto* invalid = std::get_if<api_types::InvalidJson>(&read)) {
    return BadResponseError(BadResponseError::InvalidJson{std::move(invalid->message)});
  }
  auto& shape = std::get<Shape>(read).value;
  if (auto* result = std::get_if<typename Shape::Result>(&shape)) return std::move(result->result);
  if (auto* error = std::get_if<typename Shape::Error>(&shape)) {
    return BadResponseError(BadResponseError::ChatError{std::move(error->error)});
  }
  return BadResponseError(
      BadResponseError::Undocumented{std::move(std::get<kit::record::Undocumented>(shape).value)});
}

// Parses a reply text and reads it as above.
template <class Payload>
std::variant<Payload, BadResponseError> read_response(std::string_view reply) {
  return to_response<Payload>(api_types::read_reply<Payload>(reply));
}

}  // namespace quilloxide::client
