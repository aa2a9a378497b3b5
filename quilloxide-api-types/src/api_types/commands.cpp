#include "api_types/commands.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "kit/record/write.h"

namespace quilloxide::api_types {
namespace {

void append_int(std::string& out, std::int64_t value) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

void append_on_off(std::string& out, bool on) { out += on ? "on" : "off"; }

// A JSON string literal, escaped as everywhere in our JSON.
void append_json_string(std::string& out, std::string_view text) {
  kit::json::Writer w(out);
  w.value(text);
}

[[noreturn]] void internal_error(std::string message) { throw std::logic_error(std::move(message)); }

// Writes the members of a catch-all object as further members of the object
// being written, keys ascending, values compact with their own keys ascending.
// Returns whether anything was written, so callers can keep track of commas.
bool write_flattened(kit::json::Writer& w, const kit::json::Value& rest) {
  if (rest.is_null()) return false;
  if (!rest.is_object()) internal_error(kit::record::flatten_error(rest).message);
  const kit::json::Object& members = rest.as_object();
  std::vector<const kit::json::Member*> sorted;
  sorted.reserve(members.size());
  for (const kit::json::Member& m : members) sorted.push_back(&m);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const kit::json::Member* a, const kit::json::Member* b) { return a->key < b->key; });
  for (const kit::json::Member* m : sorted) {
    w.key(m->key);
    w.value(m->value, kit::json::Order::Sorted);
  }
  return !sorted.empty();
}

void write_crypto_file(kit::json::Writer& w, const CryptoFile& file) {
  w.begin_object();
  w.key("filePath").value(file.file_path);
  if (file.crypto_args) {
    w.key("cryptoArgs").begin_object();
    w.key("fileKey").value(file.crypto_args->file_key);
    w.key("fileNonce").value(file.crypto_args->file_nonce);
    write_flattened(w, file.crypto_args->undocumented);
    w.end_object();
  }
  write_flattened(w, file.undocumented);
  w.end_object();
}

void write_composed_message(std::string& out, const ComposedMessage& message) {
  kit::json::Writer w(out);
  w.begin_object();
  if (message.file_source) {
    w.key("fileSource");
    write_crypto_file(w, *message.file_source);
  }
  if (message.quoted_item_id) w.key("quotedItemId").value(*message.quoted_item_id);
  w.key("msgContent").value(message.msg_content, kit::json::Order::Sorted);
  // "msgContent" always precedes, so the mentions never come first.
  write_mentions_entry(out, message.mentions, false);
  // The writer has not seen the mentions; it still knows a member was
  // written, so the catch-all's members get their commas.
  write_flattened(w, message.undocumented);
  w.end_object();
}

}  // namespace

void ChatRef::append_command_syntax(std::string& out) const {
  switch (chat_type) {
    case ChatType::Direct: out += '@'; break;
    case ChatType::Group: out += '#'; break;
    case ChatType::Local: out += '*'; break;
  }
  append_int(out, chat_id);
  if (chat_scope) {
    out += "(_support";
    const auto& support = std::get<GroupChatScope::MemberSupport>(chat_scope->value);
    if (support.group_member_id) {
      out += ':';
      append_int(out, *support.group_member_id);
    }
    out += ')';
  }
}

void write_mentions_entry(std::string& out, const std::map<std::string, std::int64_t>& mentions, bool first) {
  if (!first) out += ',';
  append_json_string(out, "mentions");
  out += ':';
  kit::json::Writer w(out);
  w.begin_object();
  for (const auto& [name, member_id] : mentions) w.key(name).value(member_id);
  w.end_object();
}

void write_composed_messages(std::string& out, const std::vector<ComposedMessage>& messages) {
  out += '[';
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i != 0) out += ',';
    write_composed_message(out, messages[i]);
  }
  out += ']';
}

void ApiDeleteChat::append_command_syntax(std::string& out) const {
  out += "/_delete ";
  chat_ref.append_command_syntax(out);
  const bool notify = std::visit([](const auto& mode) { return mode.notify; }, chat_delete_mode.value);
  out += std::holds_alternative<ChatDeleteMode::Full>(chat_delete_mode.value) ? " full" : " entity";
  if (!notify) out += " notify=off";
}

void ApiDeleteUser::append_command_syntax(std::string& out) const {
  out += "/_delete user ";
  append_int(out, user_id);
  out += " del_qmp=";
  append_on_off(out, del_qmp_queues);
  if (view_pwd) {
    out += ' ';
    append_json_string(out, *view_pwd);
  }
}

void ApiLeaveGroup::append_command_syntax(std::string& out) const {
  out += "/_leave #";
  append_int(out, group_id);
}

kit::Result<SearchText> SearchText::make(std::string text) {
  if (text.empty()) return kit::Error("a group search text cannot be empty");
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return kit::Error("a group search text cannot hold control characters");
    }
  }
  // White space as the command language sees it: ASCII blanks and controls
  // (refused above), and the no-break space U+00A0.
  const auto is_space = [](std::string_view s, bool at_start) {
    if (s.empty()) return false;
    if (at_start ? s.front() == ' ' : s.back() == ' ') return true;
    constexpr std::string_view kNbsp = "\xc2\xa0";
    return at_start ? s.starts_with(kNbsp) : s.ends_with(kNbsp);
  };
  if (is_space(text, true) || is_space(text, false)) {
    return kit::Error("a group search text cannot begin or end with white space");
  }
  if (text.front() == '@') return kit::Error("a group search text cannot begin with \"@\"");
  return SearchText(std::move(text));
}

void ApiListGroups::append_command_syntax(std::string& out) const {
  out += "/_groups ";
  append_int(out, user_id);
  if (contact_id) {
    out += " @";
    append_int(out, *contact_id);
  }
  if (search) {
    out += ' ';
    out += search->text();
  }
}

void ApiSendMessages::append_command_syntax(std::string& out) const {
  out += "/_send ";
  send_ref.append_command_syntax(out);
  if (live_message) out += " live=on";
  if (ttl) {
    out += " ttl=";
    append_int(out, *ttl);
  }
  out += " json ";
  write_composed_messages(out, composed_messages);
}

void ApiSetActiveUser::append_command_syntax(std::string& out) const {
  out += "/_user ";
  append_int(out, user_id);
  if (view_pwd) {
    out += ' ';
    append_json_string(out, *view_pwd);
  }
}

void ReceiveFile::append_command_syntax(std::string& out) const {
  out += "/freceive ";
  append_int(out, file_id);
  if (approved_relays) out += " approved_relays=on";
  if (encrypt) {
    out += " encrypt=";
    append_on_off(out, *encrypt);
  }
  if (inline_) {
    out += " inline=";
    append_on_off(out, *inline_);
  }
  if (file_path) {
    out += ' ';
    out += *file_path;
  }
}

void ApiUpdateProfile::append_command_syntax(std::string& out) const {
  out += "/_profile ";
  append_int(out, user_id);
  out += ' ';
  if (auto error = profile.serialize(out)) internal_error(std::move(error->message));
}

void ApiChatItemReaction::append_command_syntax(std::string& out) const {
  out += "/_reaction ";
  chat_ref.append_command_syntax(out);
  out += ' ';
  append_int(out, chat_item_id);
  out += ' ';
  append_on_off(out, add);
  out += ' ';
  if (auto error = kit::record::write_json(out, reaction)) internal_error(std::move(error->message));
}

}  // namespace quilloxide::api_types
