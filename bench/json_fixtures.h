// JSON documents shaped like the chat core's events, for the benchmarks of
// the JSON kit and of the typed readers built on it. Deterministic: the same
// arguments give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace bench {

// Printable base64 of `bytes` pseudo-random bytes.
inline std::string base64_noise(std::size_t bytes, std::uint32_t seed) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes + 2) / 3 * 4);
  std::uint32_t state = seed;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (std::size_t i = 0; i < bytes; i += 3) {
    const std::uint32_t triple = next() & 0xFFFFFF;
    out += kAlphabet[(triple >> 18) & 63];
    out += kAlphabet[(triple >> 12) & 63];
    out += kAlphabet[(triple >> 6) & 63];
    out += kAlphabet[triple & 63];
  }
  return out;
}

inline std::string preferences_json() {
  return R"({"timedMessages":{"allow":"yes","ttl":86400},"fullDelete":{"allow":"no"},"reactions":{"allow":"yes"},)"
         R"("voice":{"allow":"yes"},"files":{"allow":"always"},"calls":{"allow":"yes"},"sessions":{"allow":"no"},)"
         R"("commands":[]})";
}

// A profile; `image` (a data URI, or empty for none) is written as given.
inline std::string profile_json(int id, std::string_view name, std::string_view image) {
  std::string out = fmt::format(
      R"({{"profileId":{},"displayName":"{}","fullName":"{} Example","shortDescr":null,)"
      R"("localAlias":"","preferences":{})",
      id, name, name, preferences_json());
  if (!image.empty()) fmt::format_to(std::back_inserter(out), R"(,"image":"{}")", image);
  out += '}';
  return out;
}

inline std::string merged_preferences_json() {
  std::string out = "{";
  const std::string_view names[] = {"timedMessages", "fullDelete", "reactions", "voice", "files", "calls", "sessions"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (i > 0) out += ',';
    fmt::format_to(std::back_inserter(out),
                   R"("{}":{{"enabled":{{"forUser":true,"forContact":true}},)"
                   R"("userPreference":{{"type":"contact","preference":{{"allow":"yes"}}}},)"
                   R"("contactPreference":{{"allow":"yes"}}}})",
                   names[i]);
  }
  out += '}';
  return out;
}

inline std::string contact_json(int id, std::string_view name, std::string_view image) {
  return fmt::format(
      R"({{"contactId":{0},"localDisplayName":"{1}","profile":{2},)"
      R"("activeConn":{{"connId":{3},"agentConnId":"{4}","peerChatVRange":{{"minVersion":1,"maxVersion":14}},)"
      R"("connChatVersion":14,"connLevel":0,"viaContact":null,"viaUserContactLink":null,"viaGroupLink":false,)"
      R"("groupLinkId":null,"customUserProfileId":null,"connType":"contact","connStatus":"ready",)"
      R"("contactConnInitiated":false,"localAlias":"","entityId":{0},"connectionCode":null,)"
      R"("pqSupport":true,"pqEncryption":true,"pqSndEnabled":true,"pqRcvEnabled":true,)"
      R"("authErrCounter":0,"quotaErrCounter":0,"createdAt":"2026-12-01T09:30:00.123456Z"}},)"
      R"("viaGroup":null,"contactUsed":true,"contactStatus":"active",)"
      R"("chatSettings":{{"enableNtfs":"all","sendRcpts":null,"favorite":false}},)"
      R"("userPreferences":{{}},"mergedPreferences":{5},)"
      R"("createdAt":"2026-12-01T09:30:00.123456Z","updatedAt":"2026-12-17T09:59:59.000000Z",)"
      R"("chatTs":"2026-12-17T10:00:00.000000Z","contactGroupMemberId":null,"contactGrpInvSent":false,)"
      R"("chatTags":[],"chatDeleted":false}})",
      id, name, profile_json(id + 1000, name, image), id * 7 + 1, base64_noise(24, static_cast<std::uint32_t>(id)),
      merged_preferences_json());
}

inline std::string user_json() {
  return fmt::format(
      R"({{"userId":1,"agentUserId":"1","userContactId":1,"localDisplayName":"bridge","profile":{},)"
      R"("fullPreferences":{},"activeUser":true,"activeOrder":1,"showNtfs":true,"sendRcptsContacts":true,)"
      R"("sendRcptsSmallGroups":true,"autoAcceptMemberContacts":false}})",
      profile_json(1, "bridge", ""), preferences_json());
}

// One received direct message with its chat.
inline std::string chat_item_json(int n) {
  const std::string text = fmt::format("hello {} \u2014 a message with some words, a link https://example.com/{} "
                                       "and \"quotes\"\\ to escape",
                                       n, n);
  std::string escaped;
  for (const char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return fmt::format(
      R"({{"chatInfo":{{"type":"direct","contact":{0}}},)"
      R"("chatItem":{{"chatDir":{{"type":"directRcv"}},)"
      R"("meta":{{"itemId":{1},"itemTs":"2026-12-17T10:00:{2:02}.000Z","itemText":"{3}",)"
      R"("itemStatus":{{"type":"rcvNew"}},"itemSharedMsgId":"{4}",)"
      R"("itemForwarded":null,"itemDeleted":null,"itemEdited":false,"itemTimed":null,"itemLive":null,)"
      R"("userMention":false,"deletable":true,"editable":false,"forwardedByMember":null,)"
      R"("showGroupAsSender":false,"createdAt":"2026-12-17T10:00:{2:02}.000Z",)"
      R"("updatedAt":"2026-12-17T10:00:{2:02}.000Z"}},)"
      R"("content":{{"type":"rcvMsgContent","msgContent":{{"type":"text","text":"{3}"}}}},)"
      R"("formattedText":[{{"format":{{"type":"bold"}},"text":"hello"}},{{"text":" {1} \u2014 a message "}},)"
      R"({{"format":{{"type":"uri"}},"text":"https://example.com/{1}"}}],)"
      R"("mentions":{{}},"quotedItem":null,"reactions":[],"file":null}}}})",
      contact_json(10 + n % 3, n % 2 == 0 ? "alice" : "bob", ""), 100 + n, n % 60, escaped,
      base64_noise(12, static_cast<std::uint32_t>(n)));
}

// {"type":"newChatItems","user":{...},"chatItems":[...]}: `items` messages.
inline std::string new_chat_items_event(int items = 20) {
  std::string out = R"({"type":"newChatItems","user":)" + user_json() + R"(,"chatItems":[)";
  for (int i = 0; i < items; ++i) {
    if (i > 0) out += ',';
    out += chat_item_json(i);
  }
  out += "]}";
  return out;
}

// A contact update whose profile carries a picture of about `image_bytes`
// bytes as a base64 data URI.
inline std::string profile_image_event(std::size_t image_bytes = std::size_t{1} << 20) {
  const std::string image = "data:image/jpg;base64," + base64_noise(image_bytes / 4 * 3, 7);
  return R"({"type":"contactUpdated","user":)" + user_json() + R"(,"fromContact":)" + contact_json(12, "alice", "") +
         R"(,"toContact":)" + contact_json(12, "alice", image) + "}";
}

}  // namespace bench
