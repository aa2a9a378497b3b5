// Local users of the chat core, the user's notes chat, and the blocking
// information that relays attach to their blocked errors.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "api_types/preferences.h"
#include "api_types/profile.h"
#include "api_types/themes.h"
#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types {

// The password hash and salt that guard a hidden user. Both are masked in
// debug texts.
struct UserPwdHash {
  std::string hash;
  std::string salt;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "UserPwdHash";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("hash", "hash", &UserPwdHash::hash, kit::record::kSecret),
                      field("salt", "salt", &UserPwdHash::salt, kit::record::kSecret)};
  }
  friend bool operator==(const UserPwdHash&, const UserPwdHash&) = default;
};

// One local user (identity) of the chat core with its settings.
struct User {
  std::int64_t user_id = 0;
  std::int64_t agent_user_id = 0;
  std::int64_t user_contact_id = 0;
  std::string local_display_name;
  LocalProfile profile;
  FullPreferences full_preferences;
  bool active_user = false;
  std::int64_t active_order = 0;
  std::optional<UserPwdHash> view_pwd_hash;
  bool show_ntfs = false;
  bool send_rcpts_contacts = false;
  bool send_rcpts_small_groups = false;
  bool auto_accept_member_contacts = false;
  std::optional<std::string> user_member_profile_updated_at;  // a time as the chat core writes it
  std::optional<UIThemeEntityOverrides> ui_themes;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "User";
  static constexpr auto fields() {
    using kit::record::field;
    using kit::record::kDefault;
    using kit::record::kNumOrText;
    return std::tuple{
        field("user_id", "userId", &User::user_id, kNumOrText),
        field("agent_user_id", "agentUserId", &User::agent_user_id, kNumOrText),
        field("user_contact_id", "userContactId", &User::user_contact_id, kNumOrText),
        field("local_display_name", "localDisplayName", &User::local_display_name),
        field("profile", "profile", &User::profile),
        field("full_preferences", "fullPreferences", &User::full_preferences),
        field("active_user", "activeUser", &User::active_user, kDefault),
        field("active_order", "activeOrder", &User::active_order, kNumOrText),
        field("view_pwd_hash", "viewPwdHash", &User::view_pwd_hash),
        field("show_ntfs", "showNtfs", &User::show_ntfs, kDefault),
        field("send_rcpts_contacts", "sendRcptsContacts", &User::send_rcpts_contacts, kDefault),
        field("send_rcpts_small_groups", "sendRcptsSmallGroups", &User::send_rcpts_small_groups, kDefault),
        field("auto_accept_member_contacts", "autoAcceptMemberContacts", &User::auto_accept_member_contacts,
              kDefault),
        field("user_member_profile_updated_at", "userMemberProfileUpdatedAt",
              &User::user_member_profile_updated_at),
        field("ui_themes", "uiThemes", &User::ui_themes)};
  }
  friend bool operator==(const User&, const User&) = default;
};

// The user's local notes chat.
struct NoteFolder {
  std::int64_t note_folder_id = 0;
  std::int64_t user_id = 0;
  std::string created_at;
  std::string updated_at;
  std::string chat_ts;
  bool favorite = false;
  bool unread = false;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "NoteFolder";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{
        field("note_folder_id", "noteFolderId", &NoteFolder::note_folder_id, kit::record::kNumOrText),
        field("user_id", "userId", &NoteFolder::user_id, kit::record::kNumOrText),
        field("created_at", "createdAt", &NoteFolder::created_at),
        field("updated_at", "updatedAt", &NoteFolder::updated_at),
        field("chat_ts", "chatTs", &NoteFolder::chat_ts),
        field("favorite", "favorite", &NoteFolder::favorite, kit::record::kDefault),
        field("unread", "unread", &NoteFolder::unread, kit::record::kDefault)};
  }
  friend bool operator==(const NoteFolder&, const NoteFolder&) = default;
};

// ---- blocking information -------------------------------------------------------

// Why a relay blocked something.
enum class BlockingReason : std::uint8_t { Spam, Content };

}  // namespace quilloxide::api_types

namespace kit::record {

template <>
struct EnumInfo<quilloxide::api_types::BlockingReason> {
  using E = quilloxide::api_types::BlockingReason;
  static constexpr std::string_view kName = "BlockingReason";
  static constexpr std::array<EnumCase<E>, 2> kCases{
      {{E::Spam, "Spam", "spam"}, {E::Content, "Content", "content"}}};
};

}  // namespace kit::record

namespace quilloxide::api_types {

// A notice a relay attached to a block.
struct ClientNotice {
  std::optional<std::int64_t> ttl;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ClientNotice";
  static constexpr auto fields() {
    return std::tuple{kit::record::field("ttl", "ttl", &ClientNotice::ttl, kit::record::kNumOrText)};
  }
  friend bool operator==(const ClientNotice&, const ClientNotice&) = default;
};

struct BlockingInfo {
  BlockingReason reason{};
  std::optional<ClientNotice> notice;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "BlockingInfo";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("reason", "reason", &BlockingInfo::reason),
                      field("notice", "notice", &BlockingInfo::notice)};
  }
  friend bool operator==(const BlockingInfo&, const BlockingInfo&) = default;
};

}  // namespace quilloxide::api_types
