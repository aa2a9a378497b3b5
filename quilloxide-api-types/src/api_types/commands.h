// The commands the bridge sends to the chat core, as typed records, and the
// text each one writes: one line of the chat core's command language.
//
// A writer only appends to the caller's buffer (it never clears or reads it),
// so a chat reference can be written in the middle of a command. JSON inside
// a command is compact; the members of JSON values and of catch-all objects
// are written in ascending byte order of their keys.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "api_types/files.h"
#include "api_types/profile.h"
#include "api_types/reactions.h"
#include "kit/error.h"
#include "kit/json/value.h"
#include "kit/json/write.h"
#include "kit/record/describe.h"

namespace quilloxide::api_types {

// A command record, or a part of one, with a command-text form.
template <class T>
concept CommandSyntax = requires(const T& value, std::string& out) { value.append_command_syntax(out); };

// Writes a whole command into a fresh buffer of `reserve` bytes.
template <CommandSyntax T>
std::string command_text(const T& command, std::size_t reserve) {
  std::string out;
  out.reserve(reserve);
  command.append_command_syntax(out);
  return out;
}

// ---- chat references ---------------------------------------------------------------

enum class ChatType : std::uint8_t { Direct, Group, Local };

}  // namespace quilloxide::api_types

template <>
struct kit::record::EnumInfo<quilloxide::api_types::ChatType> {
  using E = quilloxide::api_types::ChatType;
  static constexpr std::string_view kName = "ChatType";
  static constexpr std::array<EnumCase<E>, 3> kCases{{
      {E::Direct, "Direct", "direct"},
      {E::Group, "Group", "group"},
      {E::Local, "Local", "local"},
  }};
};

namespace quilloxide::api_types {

// The scope of a chat inside a group: the support chat of a member (of the
// user's own when no member is named). Only scopes the bridge can name are
// representable here, so every reference it builds addresses the chat meant.
struct GroupChatScope {
  struct MemberSupport {
    std::optional<std::int64_t> group_member_id;
    kit::json::Value undocumented;
    friend bool operator==(const MemberSupport&, const MemberSupport&) = default;
  };
  std::variant<MemberSupport> value;
  friend bool operator==(const GroupChatScope&, const GroupChatScope&) = default;
};

// A chat named by its type and id: "@12", "#5", "*1", and for a group
// optionally "(_support)" or "(_support:9)".
struct ChatRef {
  ChatType chat_type = ChatType::Direct;
  std::int64_t chat_id = 0;
  std::optional<GroupChatScope> chat_scope;
  kit::json::Value undocumented;  // never part of the command text

  void append_command_syntax(std::string& out) const;
  friend bool operator==(const ChatRef&, const ChatRef&) = default;
};

// ---- messages to send --------------------------------------------------------------

using MsgContentJson = kit::json::Value;  // read as raw JSON until MsgContent exists

// One message to send: its content, optionally a file and the item it quotes,
// and the group members it mentions (by the name used in the text).
struct ComposedMessage {
  std::optional<CryptoFile> file_source;
  std::optional<std::int64_t> quoted_item_id;
  MsgContentJson msg_content;
  std::map<std::string, std::int64_t> mentions;
  kit::json::Value undocumented;  // null, or an object of extra members written after the declared ones

  friend bool operator==(const ComposedMessage&, const ComposedMessage&) = default;
};

// Writes the member "mentions" of a composed message's object: the separating
// "," unless it is the object's first member, then an object with one member
// per mention (names ascending); "{}" when there are none.
void write_mentions_entry(std::string& out, const std::map<std::string, std::int64_t>& mentions, bool first);

// Writes a JSON array of composed messages. A catch-all that is neither null
// nor an object cannot be written and is a programming fault: it throws
// std::logic_error, which ends the program.
void write_composed_messages(std::string& out, const std::vector<ComposedMessage>& messages);

// ---- command records ---------------------------------------------------------------

// How a chat is deleted; `notify` false also writes " notify=off".
struct ChatDeleteMode {
  struct Full {
    bool notify = true;
    friend bool operator==(const Full&, const Full&) = default;
  };
  struct Entity {
    bool notify = true;
    friend bool operator==(const Entity&, const Entity&) = default;
  };
  std::variant<Full, Entity> value;
  friend bool operator==(const ChatDeleteMode&, const ChatDeleteMode&) = default;
};

// "/_delete @12 full"
struct ApiDeleteChat {
  static constexpr std::size_t kReserve = 64;
  ChatRef chat_ref;
  ChatDeleteMode chat_delete_mode;

  void append_command_syntax(std::string& out) const;
};

// "/_delete user 3 del_qmp=on", with the view password as a JSON string.
struct ApiDeleteUser {
  static constexpr std::size_t kReserve = 1024;
  std::int64_t user_id = 0;
  bool del_qmp_queues = false;
  std::optional<std::string> view_pwd;

  void append_command_syntax(std::string& out) const;
};

// "/_leave #3"
struct ApiLeaveGroup {
  static constexpr std::size_t kReserve = 64;
  std::int64_t group_id = 0;

  void append_command_syntax(std::string& out) const;
};

// The search text of "/_groups". The command language takes it as the rest
// of the line, unquoted, after trimming white space at the end; so a text is
// accepted only if it reads back as itself: not empty, no control character,
// no white space at either end, and not starting with "@" (which would read
// as a contact id).
class SearchText {
 public:
  static kit::Result<SearchText> make(std::string text);
  const std::string& text() const noexcept { return text_; }
  friend bool operator==(const SearchText&, const SearchText&) = default;

 private:
  explicit SearchText(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// "/_groups 2 @5 family"
struct ApiListGroups {
  static constexpr std::size_t kReserve = 256;
  std::int64_t user_id = 0;
  std::optional<std::int64_t> contact_id;
  std::optional<SearchText> search;

  void append_command_syntax(std::string& out) const;
};

// "/_send @4 live=on ttl=30 json [...]"
struct ApiSendMessages {
  static constexpr std::size_t kReserve = 1024;
  ChatRef send_ref;
  bool live_message = false;
  std::optional<std::int32_t> ttl;
  std::vector<ComposedMessage> composed_messages;

  void append_command_syntax(std::string& out) const;
};

// "/_user 3", with the view password as a JSON string.
struct ApiSetActiveUser {
  static constexpr std::size_t kReserve = 1024;
  std::int64_t user_id = 0;
  std::optional<std::string> view_pwd;

  void append_command_syntax(std::string& out) const;
};

// "/freceive 7 approved_relays=on encrypt=on inline=off /tmp/f". The path is
// one the bridge chose itself (a file of its store), never outside text.
struct ReceiveFile {
  static constexpr std::size_t kReserve = 256;
  std::int64_t file_id = 0;
  bool approved_relays = false;
  std::optional<bool> encrypt;
  std::optional<bool> inline_;
  std::optional<std::string> file_path;

  void append_command_syntax(std::string& out) const;
};

// "/_profile 3 {...}"
struct ApiUpdateProfile {
  static constexpr std::size_t kReserve = 1024;
  std::int64_t user_id = 0;
  Profile profile;

  void append_command_syntax(std::string& out) const;
};

// "/_reaction @12 345 on {"type":"emoji","emoji":"👍"}"
struct ApiChatItemReaction {
  static constexpr std::size_t kReserve = 1024;
  ChatRef chat_ref;
  std::int64_t chat_item_id = 0;
  bool add = false;
  MsgReaction reaction;

  void append_command_syntax(std::string& out) const;
};

}  // namespace quilloxide::api_types
