// File transfers as the chat core reports them: how a file travels (inline in
// messages or over QFTP), the state of each sending transfer, and the
// description of a file whose sending was cancelled.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "api_types/files.h"
#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types {

// A file sent inside the chat's messages: offered to the peer, or already sent.
enum class InlineFileMode : std::uint8_t { Offer, Sent };

// The state of one transfer of a file to one recipient.
enum class FileStatus : std::uint8_t { New, Accepted, Connected, Complete, Cancelled };

}  // namespace quilloxide::api_types

namespace kit::record {

template <>
struct EnumInfo<quilloxide::api_types::InlineFileMode> {
  using E = quilloxide::api_types::InlineFileMode;
  static constexpr std::string_view kName = "InlineFileMode";
  static constexpr std::array<EnumCase<E>, 2> kCases{{{E::Offer, "Offer", "offer"}, {E::Sent, "Sent", "sent"}}};
};

template <>
struct EnumInfo<quilloxide::api_types::FileStatus> {
  using E = quilloxide::api_types::FileStatus;
  static constexpr std::string_view kName = "FileStatus";
  static constexpr std::array<EnumCase<E>, 5> kCases{{
      {E::New, "New", "new"},
      {E::Accepted, "Accepted", "accepted"},
      {E::Connected, "Connected", "connected"},
      {E::Complete, "Complete", "complete"},
      {E::Cancelled, "Cancelled", "cancelled"},
  }};
};

}  // namespace kit::record

namespace quilloxide::api_types {

// A file sent over QFTP. Its private description holds what a recipient
// needs to fetch and decrypt the file (relay addresses, keys, digest), so
// logs never show it; the encryption arguments mask themselves.
struct QFTPSndFile {
  std::string agent_snd_file_id;
  std::optional<std::string> private_snd_file_descr;
  bool agent_snd_file_deleted = false;
  std::optional<CryptoFileArgs> crypto_args;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "QFTPSndFile";
  static constexpr auto fields() {
    using kit::record::field;
    using Q = QFTPSndFile;
    return std::tuple{
        field("agent_snd_file_id", "agentSndFileId", &Q::agent_snd_file_id),
        field("private_snd_file_descr", "privateSndFileDescr", &Q::private_snd_file_descr, kit::record::kSecret),
        field("agent_snd_file_deleted", "agentSndFileDeleted", &Q::agent_snd_file_deleted, kit::record::kDefault),
        field("crypto_args", "cryptoArgs", &Q::crypto_args)};
  }
  friend bool operator==(const QFTPSndFile&, const QFTPSndFile&) = default;
};

// The sending of a file to one recipient, over the recipient's connection.
struct SndFileTransfer {
  std::int64_t file_id = 0;
  std::string file_name;
  std::string file_path;
  std::int64_t file_size = 0;
  std::int64_t chunk_size = 0;
  std::string recipient_display_name;
  std::int64_t conn_id = 0;
  std::string agent_conn_id;
  std::optional<std::int64_t> group_member_id;
  FileStatus file_status = FileStatus::New;
  std::optional<std::int64_t> file_descr_id;
  std::optional<InlineFileMode> file_inline;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "SndFileTransfer";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kNumOrText;
    using S = SndFileTransfer;
    return std::tuple{field("file_id", "fileId", &S::file_id, kNumOrText),
                      field("file_name", "fileName", &S::file_name),
                      field("file_path", "filePath", &S::file_path),
                      field("file_size", "fileSize", &S::file_size, kNumOrText),
                      field("chunk_size", "chunkSize", &S::chunk_size, kNumOrText),
                      field("recipient_display_name", "recipientDisplayName", &S::recipient_display_name),
                      field("conn_id", "connId", &S::conn_id, kNumOrText),
                      field("agent_conn_id", "agentConnId", &S::agent_conn_id),
                      field("group_member_id", "groupMemberId", &S::group_member_id, kNumOrText),
                      field("file_status", "fileStatus", &S::file_status),
                      field("file_descr_id", "fileDescrId", &S::file_descr_id, kNumOrText),
                      field("file_inline", "fileInline", &S::file_inline)};
  }
  friend bool operator==(const SndFileTransfer&, const SndFileTransfer&) = default;
};

// What the chat core knows of a file it sends: where it lies, how big it is,
// how it travels and whether its sending was cancelled.
struct FileTransferMeta {
  std::int64_t file_id = 0;
  std::optional<QFTPSndFile> qftp_snd_file;
  std::optional<std::int64_t> qftp_redirect_for;  // the id of the file this one redirects to
  std::string file_name;
  std::string file_path;
  std::int64_t file_size = 0;
  std::optional<InlineFileMode> file_inline;
  std::int64_t chunk_size = 0;
  bool cancelled = false;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "FileTransferMeta";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kNumOrText;
    using F = FileTransferMeta;
    return std::tuple{field("file_id", "fileId", &F::file_id, kNumOrText),
                      field("qftp_snd_file", "qftpSndFile", &F::qftp_snd_file),
                      field("qftp_redirect_for", "qftpRedirectFor", &F::qftp_redirect_for, kNumOrText),
                      field("file_name", "fileName", &F::file_name),
                      field("file_path", "filePath", &F::file_path),
                      field("file_size", "fileSize", &F::file_size, kNumOrText),
                      field("file_inline", "fileInline", &F::file_inline),
                      field("chunk_size", "chunkSize", &F::chunk_size, kNumOrText),
                      field("cancelled", "cancelled", &F::cancelled, kit::record::kDefault)};
  }
  friend bool operator==(const FileTransferMeta&, const FileTransferMeta&) = default;
};

}  // namespace quilloxide::api_types
