// Local files as the chat core takes and reports them: a path, and the key
// and nonce when the file is stored encrypted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types {

// The arguments of an encrypted local file. Both are key material, so debug
// texts mask them.
struct CryptoFileArgs {
  std::string file_key;
  std::string file_nonce;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "CryptoFileArgs";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kSecret;
    return std::tuple{field("file_key", "fileKey", &CryptoFileArgs::file_key, kSecret),
                      field("file_nonce", "fileNonce", &CryptoFileArgs::file_nonce, kSecret)};
  }
  friend bool operator==(const CryptoFileArgs&, const CryptoFileArgs&) = default;
};

// A local file, encrypted when it has arguments.
struct CryptoFile {
  std::string file_path;
  std::optional<CryptoFileArgs> crypto_args;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "CryptoFile";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("file_path", "filePath", &CryptoFile::file_path),
                      field("crypto_args", "cryptoArgs", &CryptoFile::crypto_args)};
  }
  friend bool operator==(const CryptoFile&, const CryptoFile&) = default;
};

}  // namespace quilloxide::api_types
