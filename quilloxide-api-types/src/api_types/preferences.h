// Feature preferences of profiles, users, contacts and groups, and the bot
// command menus that travel inside them.
//
// `Preferences` (with what it holds) is also written back to the chat core
// inside a profile; every other record here is only read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "kit/json/value.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types {

// The allowance a preference sets for a direct-chat feature.
enum class FeatureAllowed : std::uint8_t { Always, Yes, No };

// Whether a group feature is switched on.
enum class GroupFeatureEnabled : std::uint8_t { On, Off };

// The role of a group member, lowest first. Declared here because a group
// feature can be limited to a role; the group records use the same type.
enum class GroupMemberRole : std::uint8_t { Observer, Author, Member, Moderator, Admin, Owner };

}  // namespace quilloxide::api_types

namespace kit::record {

template <>
struct EnumInfo<quilloxide::api_types::FeatureAllowed> {
  using E = quilloxide::api_types::FeatureAllowed;
  static constexpr std::string_view kName = "FeatureAllowed";
  static constexpr std::array<EnumCase<E>, 3> kCases{
      {{E::Always, "Always", "always"}, {E::Yes, "Yes", "yes"}, {E::No, "No", "no"}}};
};

template <>
struct EnumInfo<quilloxide::api_types::GroupFeatureEnabled> {
  using E = quilloxide::api_types::GroupFeatureEnabled;
  static constexpr std::string_view kName = "GroupFeatureEnabled";
  static constexpr std::array<EnumCase<E>, 2> kCases{{{E::On, "On", "on"}, {E::Off, "Off", "off"}}};
};

template <>
struct EnumInfo<quilloxide::api_types::GroupMemberRole> {
  using E = quilloxide::api_types::GroupMemberRole;
  static constexpr std::string_view kName = "GroupMemberRole";
  static constexpr std::array<EnumCase<E>, 6> kCases{{{E::Observer, "Observer", "observer"},
                                                      {E::Author, "Author", "author"},
                                                      {E::Member, "Member", "member"},
                                                      {E::Moderator, "Moderator", "moderator"},
                                                      {E::Admin, "Admin", "admin"},
                                                      {E::Owner, "Owner", "owner"}}};
};

}  // namespace kit::record

namespace quilloxide::api_types {

// ---- bot commands -----------------------------------------------------------

// One entry of a bot's command list: a command, a menu of further entries, or
// any other JSON value kept whole (an entry never fails to read).
struct ChatBotCommand {
  struct Command {
    std::string keyword;
    std::string label;
    std::optional<std::string> params;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Command";
    static constexpr auto fields() {
      using kit::record::field;
      return std::tuple{field("keyword", "keyword", &Command::keyword),
                        field("label", "label", &Command::label),
                        field("params", "params", &Command::params)};
    }
    friend bool operator==(const Command&, const Command&) = default;
  };

  struct Menu {
    std::string label;
    std::vector<ChatBotCommand> commands;  // menus nest to any depth
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Menu";
    static constexpr auto fields() {
      using kit::record::field;
      return std::tuple{field("label", "label", &Menu::label),
                        field("commands", "commands", &Menu::commands)};
    }
    friend bool operator==(const Menu&, const Menu&) = default;
  };

  static constexpr std::size_t kCommand = 0;
  static constexpr std::size_t kMenu = 1;
  static constexpr std::size_t kUndocumented = 2;

  std::variant<Command, Menu, kit::record::Undocumented> value;

  static constexpr std::string_view kName = "ChatBotCommand";
  static constexpr std::array<kit::record::CaseName, 2> kCases{{{"Command", "command"}, {"Menu", "menu"}}};
  friend bool operator==(const ChatBotCommand&, const ChatBotCommand&) = default;
};

// ---- per-feature preferences ------------------------------------------------

struct SimplePreference {
  FeatureAllowed allow{};
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "SimplePreference";
  static constexpr auto fields() {
    return std::tuple{kit::record::field("allow", "allow", &SimplePreference::allow)};
  }
  friend bool operator==(const SimplePreference&, const SimplePreference&) = default;
};

struct TimedMessagesPreference {
  FeatureAllowed allow{};
  std::optional<std::int32_t> ttl;  // seconds
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "TimedMessagesPreference";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("allow", "allow", &TimedMessagesPreference::allow),
                      field("ttl", "ttl", &TimedMessagesPreference::ttl, kit::record::kNumOrText)};
  }
  friend bool operator==(const TimedMessagesPreference&, const TimedMessagesPreference&) = default;
};

struct TimedMessagesGroupPreference {
  GroupFeatureEnabled enable{};
  std::optional<std::int32_t> ttl;  // seconds
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "TimedMessagesGroupPreference";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("enable", "enable", &TimedMessagesGroupPreference::enable),
                      field("ttl", "ttl", &TimedMessagesGroupPreference::ttl, kit::record::kNumOrText)};
  }
  friend bool operator==(const TimedMessagesGroupPreference&, const TimedMessagesGroupPreference&) = default;
};

struct RoleGroupPreference {
  GroupFeatureEnabled enable{};
  std::optional<GroupMemberRole> role;  // the role the feature is limited to
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "RoleGroupPreference";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("enable", "enable", &RoleGroupPreference::enable),
                      field("role", "role", &RoleGroupPreference::role)};
  }
  friend bool operator==(const RoleGroupPreference&, const RoleGroupPreference&) = default;
};

// ---- preference sets ----------------------------------------------------------

// The direct-chat features a profile's owner has set; every one optional.
// Written back inside a profile (keys in this order, none left out).
struct Preferences {
  std::optional<TimedMessagesPreference> timed_messages;
  std::optional<SimplePreference> full_delete;
  std::optional<SimplePreference> reactions;
  std::optional<SimplePreference> voice;
  std::optional<SimplePreference> files;
  std::optional<SimplePreference> calls;
  std::optional<SimplePreference> sessions;
  std::optional<std::vector<ChatBotCommand>> commands;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "Preferences";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("timed_messages", "timedMessages", &Preferences::timed_messages),
                      field("full_delete", "fullDelete", &Preferences::full_delete),
                      field("reactions", "reactions", &Preferences::reactions),
                      field("voice", "voice", &Preferences::voice),
                      field("files", "files", &Preferences::files),
                      field("calls", "calls", &Preferences::calls),
                      field("sessions", "sessions", &Preferences::sessions),
                      field("commands", "commands", &Preferences::commands)};
  }
  friend bool operator==(const Preferences&, const Preferences&) = default;
};

// A user's preferences with every feature present.
struct FullPreferences {
  TimedMessagesPreference timed_messages;
  SimplePreference full_delete;
  SimplePreference reactions;
  SimplePreference voice;
  SimplePreference files;
  SimplePreference calls;
  SimplePreference sessions;
  std::vector<ChatBotCommand> commands;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "FullPreferences";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("timed_messages", "timedMessages", &FullPreferences::timed_messages),
                      field("full_delete", "fullDelete", &FullPreferences::full_delete),
                      field("reactions", "reactions", &FullPreferences::reactions),
                      field("voice", "voice", &FullPreferences::voice),
                      field("files", "files", &FullPreferences::files),
                      field("calls", "calls", &FullPreferences::calls),
                      field("sessions", "sessions", &FullPreferences::sessions),
                      field("commands", "commands", &FullPreferences::commands)};
  }
  friend bool operator==(const FullPreferences&, const FullPreferences&) = default;
};

// ---- merged preferences of a contact -------------------------------------------

// Whether a direct-chat feature is in effect on either side.
struct PrefEnabled {
  bool for_user = false;
  bool for_contact = false;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "PrefEnabled";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("for_user", "forUser", &PrefEnabled::for_user, kit::record::kDefault),
                      field("for_contact", "forContact", &PrefEnabled::for_contact, kit::record::kDefault)};
  }
  friend bool operator==(const PrefEnabled&, const PrefEnabled&) = default;
};

// The user's side of one feature for one contact: set for this contact, or
// the user's general preference; anything else is kept whole.
struct ContactUserPref {
  struct Contact {
    SimplePreference preference;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "Contact";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("preference", "preference", &Contact::preference)};
    }
    friend bool operator==(const Contact&, const Contact&) = default;
  };

  struct User {
    SimplePreference preference;
    kit::json::Value undocumented;

    static constexpr std::string_view kName = "User";
    static constexpr auto fields() {
      return std::tuple{kit::record::field("preference", "preference", &User::preference)};
    }
    friend bool operator==(const User&, const User&) = default;
  };

  static constexpr std::size_t kContact = 0;
  static constexpr std::size_t kUser = 1;
  static constexpr std::size_t kUndocumented = 2;

  std::variant<Contact, User, kit::record::Undocumented> value;

  static constexpr std::string_view kName = "ContactUserPref";
  static constexpr std::array<kit::record::CaseName, 2> kCases{{{"Contact", "contact"}, {"User", "user"}}};
  friend bool operator==(const ContactUserPref&, const ContactUserPref&) = default;
};

struct ContactUserPreference {
  PrefEnabled enabled;
  ContactUserPref user_preference;
  SimplePreference contact_preference;  // what the contact has announced
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ContactUserPreference";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{
        field("enabled", "enabled", &ContactUserPreference::enabled),
        field("user_preference", "userPreference", &ContactUserPreference::user_preference),
        field("contact_preference", "contactPreference", &ContactUserPreference::contact_preference)};
  }
  friend bool operator==(const ContactUserPreference&, const ContactUserPreference&) = default;
};

// How every feature stands between the user and one contact.
struct ContactUserPreferences {
  ContactUserPreference timed_messages;
  ContactUserPreference full_delete;
  ContactUserPreference reactions;
  ContactUserPreference voice;
  ContactUserPreference files;
  ContactUserPreference calls;
  ContactUserPreference sessions;
  std::optional<std::vector<ChatBotCommand>> commands;
  kit::json::Value undocumented;

  static constexpr std::string_view kName = "ContactUserPreferences";
  static constexpr auto fields() {
    using kit::record::field;
    return std::tuple{field("timed_messages", "timedMessages", &ContactUserPreferences::timed_messages),
                      field("full_delete", "fullDelete", &ContactUserPreferences::full_delete),
                      field("reactions", "reactions", &ContactUserPreferences::reactions),
                      field("voice", "voice", &ContactUserPreferences::voice),
                      field("files", "files", &ContactUserPreferences::files),
                      field("calls", "calls", &ContactUserPreferences::calls),
                      field("sessions", "sessions", &ContactUserPreferences::sessions),
                      field("commands", "commands", &ContactUserPreferences::commands)};
  }
  friend bool operator==(const ContactUserPreferences&, const ContactUserPreferences&) = default;
};

}  // namespace quilloxide::api_types
