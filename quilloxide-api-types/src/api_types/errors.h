// A failure reported by the chat core: the "error" of a reply or event
// envelope. Three kinds are told apart by "type"; anything else, or a kind
// whose members do not read, is kept whole as Undocumented, so reading a chat
// error never fails.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "api_types/contact.h"
#include "kit/json/value.h"
#include "kit/record/debug.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types::errors {

struct ChatError {
  struct Error {
    kit::json::Value error_type;  // read as raw JSON until ChatErrorType exists
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Error";
    static constexpr auto fields() {
      using kit::record::field;
      return std::tuple{field("error_type", "errorType", &Error::error_type)};
    }
    friend bool operator==(const Error&, const Error&) = default;
  };

  struct ErrorAgent {
    kit::json::Value agent_error;  // read as raw JSON until AgentErrorType exists
    std::string agent_conn_id;
    std::optional<ConnectionEntity> connection_entity;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "ErrorAgent";
    static constexpr auto fields() {
      using kit::record::field;
      return std::tuple{field("agent_error", "agentError", &ErrorAgent::agent_error),
                        field("agent_conn_id", "agentConnId", &ErrorAgent::agent_conn_id),
                        field("connection_entity", "connectionEntity_", &ErrorAgent::connection_entity)};
    }
    friend bool operator==(const ErrorAgent&, const ErrorAgent&) = default;
  };

  struct ErrorStore {
    kit::json::Value store_error;  // read as raw JSON until StoreError exists
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "ErrorStore";
    static constexpr auto fields() {
      using kit::record::field;
      return std::tuple{field("store_error", "storeError", &ErrorStore::store_error)};
    }
    friend bool operator==(const ErrorStore&, const ErrorStore&) = default;
  };

  std::variant<Error, ErrorAgent, ErrorStore, kit::record::Undocumented> value;

  static constexpr std::string_view kName = "ChatError";
  static constexpr std::array<kit::record::CaseName, 3> kCases{
      {{"Error", "error"}, {"ErrorAgent", "errorAgent"}, {"ErrorStore", "errorStore"}}};

  friend bool operator==(const ChatError&, const ChatError&) = default;

  // A chat error is shown by its multi-line debug text.
  std::string text() const { return kit::record::debug(*this, kit::record::Layout::Pretty); }
};

}  // namespace quilloxide::api_types::errors
