// Inline file modes, file statuses, QFTP sent files, sending transfers and the
// metadata of a file being sent: their readers and their debug texts.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "api_types/file_transfers.h"
#include "record_cases.h"

namespace quilloxide::api_types {
namespace {

using namespace cases;

TEST(InlineFileMode, TextsAndOneMemberObjects) {
  using Mode = std::optional<InlineFileMode>;
  expect_cases<Mode>({
      {R"("offer")", "Some(Offer)"},
      {R"("sent")", "Some(Sent)"},
      {R"({"offer": null})", "Some(Offer)"},
      {R"({"sent": {}})", "Some(Sent)"},
      {"null", "None"},
      {R"("inline")", "error: unknown variant `inline`, expected `offer` or `sent`"},
      {R"("Sent")", "error: unknown variant `Sent`, expected `offer` or `sent`"},
      {R"({"inline": null})", "error: unknown variant `inline`, expected `offer` or `sent`"},
      {R"({"sent": 1})", "error: invalid type: integer `1`, expected unit"},
      {R"({"sent": {"a": 1}})", "error: invalid type: map, expected unit"},
      {R"({"offer": null, "sent": null})", "error: invalid value: map, expected map with a single key"},
      {R"({})", "error: invalid value: map, expected map with a single key"},
      {"1", "error: invalid type: integer `1`, expected string or map"},
      {R"(["sent"])", "error: invalid type: sequence, expected string or map"},
  });
}

TEST(FileStatus, FiveTexts) {
  expect_cases<FileStatus>({
      {R"("new")", "New"},
      {R"("accepted")", "Accepted"},
      {R"("connected")", "Connected"},
      {R"("complete")", "Complete"},
      {R"("cancelled")", "Cancelled"},
      {R"("done")", "error: unknown variant `done`, expected one of `new`, `accepted`, `connected`, `complete`, "
                    "`cancelled`"},
      {"null", "error: invalid type: null, expected string or map"},
  });
}

TEST(QFTPSndFile, ReadingRules) {
  using Q = std::optional<QFTPSndFile>;
  expect_cases<Q>({
      {"null", "None"},
      {R"({"agentSndFileId": "c25k"})",
       "Some(QFTPSndFile { agent_snd_file_id: \"c25k\", private_snd_file_descr: None, agent_snd_file_deleted: "
       "false, crypto_args: None, undocumented: Object {} })"},
      {R"({"agentSndFileId": "c25k", "privateSndFileDescr": null, "cryptoArgs": null, "agentSndFileDeleted": true,)"
       R"( "z": 1})",
       "Some(QFTPSndFile { agent_snd_file_id: \"c25k\", private_snd_file_descr: None, agent_snd_file_deleted: "
       "true, crypto_args: None, undocumented: Object {\"z\": Number(1)} })"},
      {R"({"privateSndFileDescr": "d"})", "error: missing field `agentSndFileId`"},
      {R"({"agentSndFileId": 5})", "error: invalid type: integer `5`, expected a string"},
      {R"({"agentSndFileId": "c", "agentSndFileDeleted": null})", "error: invalid type: null, expected a boolean"},
      {R"({"agentSndFileId": "c", "privateSndFileDescr": 1})", "error: invalid type: integer `1`, expected a string"},
      {R"({"agentSndFileId": "c", "cryptoArgs": {"fileKey": "k"}})", "error: missing field `fileNonce`"},
      {R"({"agentSndFileId": "c", "agentSndFileId": "c"})", "error: duplicate field `agentSndFileId`"},
      {R"("c25k")", "error: invalid type: string \"c25k\", expected struct QFTPSndFile"},
  });
}

TEST(QFTPSndFile, DescriptionAndKeysNeverShow) {
  const auto file = read_ok<QFTPSndFile>(
      R"({"agentSndFileId": "c25k", "privateSndFileDescr": "xftp://relay#digest=SECRETDESCR",)"
      R"( "cryptoArgs": {"fileKey": "SECRETKEY", "fileNonce": "SECRETNONCE"}})");
  ASSERT_TRUE(file.private_snd_file_descr.has_value());
  EXPECT_EQ(*file.private_snd_file_descr, "xftp://relay#digest=SECRETDESCR");
  for (const auto layout : {Layout::Compact, Layout::Pretty}) {
    const std::string text = kit::record::debug(file, layout);
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_NE(text.find("c25k"), std::string::npos) << text;
  }
  EXPECT_EQ(kit::record::debug(file),
            "QFTPSndFile { agent_snd_file_id: \"c25k\", private_snd_file_descr: Some(<scrubbed-bytes>), "
            "agent_snd_file_deleted: false, crypto_args: Some(CryptoFileArgs { file_key: <scrubbed-bytes>, "
            "file_nonce: <scrubbed-bytes>, undocumented: Object {} }), undocumented: Object {} }");
}

// The required members of a sending transfer.
const Members kSndTransfer = {
    {"fileId", "42"},
    {"fileName", R"("a.jpg")"},
    {"filePath", R"("/tmp/a.jpg")"},
    {"fileSize", "1024"},
    {"chunkSize", "256"},
    {"recipientDisplayName", R"("alice")"},
    {"connId", "3"},
    {"agentConnId", R"("YWM")"},
    {"fileStatus", R"("accepted")"},
};

TEST(SndFileTransfer, List) {
  using List = std::vector<SndFileTransfer>;
  expect_cases<List>({
      {"[]", "[]"},
      {"[" + object(kSndTransfer) + "]",
       "[SndFileTransfer { file_id: 42, file_name: \"a.jpg\", file_path: \"/tmp/a.jpg\", file_size: 1024, "
       "chunk_size: 256, recipient_display_name: \"alice\", conn_id: 3, agent_conn_id: \"YWM\", group_member_id: "
       "None, file_status: Accepted, file_descr_id: None, file_inline: None, undocumented: Object {} }]"},
      {"{}", "error: invalid type: map, expected a sequence"},
      {"null", "error: invalid type: null, expected a sequence"},
      // One element that does not read fails the whole list.
      {"[" + object(kSndTransfer) + ", 1]", "error: invalid type: integer `1`, expected struct SndFileTransfer"},
      {"[" + object(kSndTransfer) + ", " + object(without(kSndTransfer, "connId")) + "]",
       "error: missing field `connId`"},
  });
  const auto two = read_ok<List>("[" + object(kSndTransfer) + ", " + object(with(kSndTransfer, "fileId", "43")) + "]");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].file_id, 42);
  EXPECT_EQ(two[1].file_id, 43);
}

TEST(SndFileTransfer, MemberRules) {
  expect_shows<SndFileTransfer>({
      {object(with(kSndTransfer, "fileId", R"("42")")), "{ file_id: 42, "},
      {object(with(kSndTransfer, "fileSize", R"("+1024")")), "file_size: 1024, "},
      {object(also(kSndTransfer, "groupMemberId", R"("")")), "group_member_id: None, "},
      {object(also(kSndTransfer, "groupMemberId", R"("6")")), "group_member_id: Some(6), "},
      {object(also(kSndTransfer, "fileDescrId", "null")), "file_descr_id: None, "},
      {object(also(kSndTransfer, "fileDescrId", "8")), "file_descr_id: Some(8), "},
      {object(also(kSndTransfer, "fileInline", R"("sent")")), "file_inline: Some(Sent), "},
      {object(also(kSndTransfer, "fileInline", "null")), "file_inline: None, "},
      {object(with(kSndTransfer, "fileStatus", R"("cancelled")")), "file_status: Cancelled, "},
  });
  expect_cases<SndFileTransfer>({
      {object(with(kSndTransfer, "fileId", R"("4a2")")), "error: invalid digit found in string"},
      {object(without(without(kSndTransfer, "fileStatus"), "fileName")), "error: missing field `fileName`"},
      {object(without(kSndTransfer, "fileStatus")), "error: missing field `fileStatus`"},
      {object(with(kSndTransfer, "fileStatus", R"("done")")),
       "error: unknown variant `done`, expected one of `new`, `accepted`, `connected`, `complete`, `cancelled`"},
      {object(also(kSndTransfer, "fileInline", R"("inline")")),
       "error: unknown variant `inline`, expected `offer` or `sent`"},
      {object(also(kSndTransfer, "fileName", R"("b")")), "error: duplicate field `fileName`"},
  });
}

// The required members of the metadata of a file being sent.
const Members kMeta = {
    {"fileId", "42"},
    {"fileName", R"("a.jpg")"},
    {"filePath", R"("/tmp/a.jpg")"},
    {"fileSize", "1024"},
    {"chunkSize", "256"},
};

TEST(FileTransferMeta, RequiredMembersOnly) {
  EXPECT_EQ(outcome<FileTransferMeta>(object(kMeta)),
            "FileTransferMeta { file_id: 42, qftp_snd_file: None, qftp_redirect_for: None, file_name: \"a.jpg\", "
            "file_path: \"/tmp/a.jpg\", file_size: 1024, file_inline: None, chunk_size: 256, cancelled: false, "
            "undocumented: Object {} }");
}

TEST(FileTransferMeta, MemberRulesThatRead) {
  expect_shows<FileTransferMeta>({
      {object(with(kMeta, "fileId", R"("42")")), "{ file_id: 42, "},
      {object(with(kMeta, "fileId", R"("-42")")), "{ file_id: -42, "},
      {object(also(kMeta, "qftpRedirectFor", R"("")")), "qftp_redirect_for: None, "},
      {object(also(kMeta, "qftpRedirectFor", "null")), "qftp_redirect_for: None, "},
      {object(also(kMeta, "qftpRedirectFor", R"("7")")), "qftp_redirect_for: Some(7), "},
      {object(also(kMeta, "qftpSndFile", "null")), "qftp_snd_file: None, "},
      {object(also(kMeta, "qftpSndFile", R"({"agentSndFileId": "c"})")),
       "qftp_snd_file: Some(QFTPSndFile { agent_snd_file_id: \"c\", "},
      {object(also(kMeta, "fileInline", R"("offer")")), "file_inline: Some(Offer), "},
      {object(also(kMeta, "fileInline", R"({"sent": null})")), "file_inline: Some(Sent), "},
      {object(also(kMeta, "cancelled", "true")), "cancelled: true, "},
      {object(also(also(kMeta, "x", "1"), "x", "2")), "undocumented: Object {\"x\": Number(2)} }"},
  });
}

TEST(FileTransferMeta, MemberRulesThatFail) {
  expect_cases<FileTransferMeta>({
      {"[]", "error: invalid type: sequence, expected struct FileTransferMeta"},
      {"{}", "error: missing field `fileId`"},
      {object(with(kMeta, "fileId", R"("4 2")")), "error: invalid digit found in string"},
      {object(with(kMeta, "fileId", "42.5")), "error: data did not match any variant of untagged enum StringOrInt"},
      {object(with(kMeta, "fileId", "null")), "error: data did not match any variant of untagged enum StringOrInt"},
      {object(with(kMeta, "fileSize", R"("")")), "error: cannot parse integer from empty string"},
      {object(also(kMeta, "qftpRedirectFor", R"("7a")")), "error: invalid digit found in string"},
      {object(also(kMeta, "cancelled", "null")), "error: invalid type: null, expected a boolean"},
      {object(also(kMeta, "cancelled", R"("true")")), "error: invalid type: string \"true\", expected a boolean"},
      {object(with(kMeta, "fileName", "1")), "error: invalid type: integer `1`, expected a string"},
      {object(with(kMeta, "filePath", "null")), "error: invalid type: null, expected a string"},
      {object(also(kMeta, "qftpSndFile", "{}")), "error: missing field `agentSndFileId`"},
      {object(also(kMeta, "fileInline", R"("inline")")),
       "error: unknown variant `inline`, expected `offer` or `sent`"},
      {object(also(also(kMeta, "cancelled", "false"), "cancelled", "false")), "error: duplicate field `cancelled`"},
  });
  // The first absent required member, in declaration order, is named.
  const char* order[] = {"fileId", "fileName", "filePath", "fileSize", "chunkSize"};
  for (std::size_t i = 0; i < std::size(order); ++i) {
    Members members = kMeta;
    for (std::size_t j = i; j < std::size(order); ++j) members = without(members, order[j]);
    EXPECT_EQ(outcome<FileTransferMeta>(object(members)), std::string("error: missing field `") + order[i] + "`");
  }
}

}  // namespace
}  // namespace quilloxide::api_types
