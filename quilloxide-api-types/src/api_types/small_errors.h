// Why a delivery failed, as chat item statuses carry it: the error a relay
// returned, the error of a file transfer and the error of sending a message.
// Each keeps a value it does not recognise whole, so a chat item with an
// unknown error still reads.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "api_types/user.h"
#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types::errors {

// The error a relay returned.
struct SrvError {
  struct Other {
    std::string srv_error;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Other";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("srv_error", "srvError", &Other::srv_error)};
    }
    friend bool operator==(const Other&, const Other&) = default;
  };

  static constexpr std::size_t kHost = 0;
  static constexpr std::size_t kVersion = 1;
  static constexpr std::size_t kOther = 2;
  static constexpr std::size_t kUndocumented = 3;

  std::variant<kit::record::Unit, kit::record::Unit, Other, kit::record::Undocumented> value;

  static constexpr std::string_view kName = "SrvError";
  static constexpr std::array<kit::record::CaseName, 3> kCases{
      {{"Host", "host"}, {"Version", "version"}, {"Other", "other"}}};
  friend bool operator==(const SrvError&, const SrvError&) = default;
};

// The kind "Relay" of file and send errors: the relay itself returned the error.
struct RelayError {
  SrvError srv_error;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "Relay";
  static constexpr auto fields() {
    return std::tuple{kit::record::field("srv_error", "srvError", &RelayError::srv_error)};
  }
  friend bool operator==(const RelayError&, const RelayError&) = default;
};

// Why a file transfer failed.
struct FileError {
  struct Blocked {
    std::string server;
    BlockingInfo block_info;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Blocked";
    static constexpr auto fields() {
      using kit::record::field;
      return std::tuple{field("server", "server", &Blocked::server),
                        field("block_info", "blockInfo", &Blocked::block_info)};
    }
    friend bool operator==(const Blocked&, const Blocked&) = default;
  };

  using Relay = RelayError;

  struct Other {
    std::string file_error;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Other";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("file_error", "fileError", &Other::file_error)};
    }
    friend bool operator==(const Other&, const Other&) = default;
  };

  static constexpr std::size_t kAuth = 0;
  static constexpr std::size_t kBlocked = 1;
  static constexpr std::size_t kNoFile = 2;
  static constexpr std::size_t kRelay = 3;
  static constexpr std::size_t kOther = 4;
  static constexpr std::size_t kUndocumented = 5;

  std::variant<kit::record::Unit, Blocked, kit::record::Unit, Relay, Other, kit::record::Undocumented> value;

  static constexpr std::string_view kName = "FileError";
  static constexpr std::array<kit::record::CaseName, 5> kCases{{{"Auth", "auth"},
                                                                {"Blocked", "blocked"},
                                                                {"NoFile", "noFile"},
                                                                {"Relay", "relay"},
                                                                {"Other", "other"}}};
  friend bool operator==(const FileError&, const FileError&) = default;
};

// The members of a send error that came through a proxy relay.
struct ViaProxy {
  std::string proxy_server;
  SrvError srv_error;
  kit::json::Value undocumented;

  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("proxy_server", "proxyServer", &ViaProxy::proxy_server),
                      field("srv_error", "srvError", &ViaProxy::srv_error)};
  }
  friend bool operator==(const ViaProxy&, const ViaProxy&) = default;
};

// Why sending a message failed.
struct SndError {
  using Relay = RelayError;

  // Through a proxy relay: the proxy itself returned the error.
  struct Proxy : ViaProxy {
    static constexpr std::string_view kName = "Proxy";
  };

  // Through a proxy relay: the destination relay returned the error.
  struct ProxyRelay : ViaProxy {
    static constexpr std::string_view kName = "ProxyRelay";
  };

  struct Other {
    std::string snd_error;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Other";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("snd_error", "sndError", &Other::snd_error)};
    }
    friend bool operator==(const Other&, const Other&) = default;
  };

  static constexpr std::size_t kAuth = 0;
  static constexpr std::size_t kQuota = 1;
  static constexpr std::size_t kExpired = 2;
  static constexpr std::size_t kRelay = 3;
  static constexpr std::size_t kProxy = 4;
  static constexpr std::size_t kProxyRelay = 5;
  static constexpr std::size_t kOther = 6;
  static constexpr std::size_t kUndocumented = 7;

  std::variant<kit::record::Unit, kit::record::Unit, kit::record::Unit, Relay, Proxy, ProxyRelay, Other,
               kit::record::Undocumented>
      value;

  static constexpr std::string_view kName = "SndError";
  static constexpr std::array<kit::record::CaseName, 7> kCases{{{"Auth", "auth"},
                                                                {"Quota", "quota"},
                                                                {"Expired", "expired"},
                                                                {"Relay", "relay"},
                                                                {"Proxy", "proxy"},
                                                                {"ProxyRelay", "proxyRelay"},
                                                                {"Other", "other"}}};
  friend bool operator==(const SndError&, const SndError&) = default;
};

}  // namespace quilloxide::api_types::errors
