#include "ffi_core/errors.h"

#include <cstdint>

#include "kit/json/write.h"
#include "kit/utf8.h"

namespace quilloxide::ffi_core {
namespace {

using Shape = Printer::Shape;

constexpr std::string_view kMask = "<scrubbed-bytes>";

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The JSON reader's error as its debug form: Error("message", line: 1, column: 2).
void print_parse_error(Printer& p, const kit::json::ParseError& error) {
  p.open("Error", Shape::Tuple);
  p.entry();
  kit::json::debug_string(p.out(), error.message);
  p.entry();
  p.out() += "line: " + std::to_string(error.line);
  p.entry();
  p.out() += "column: " + std::to_string(error.column);
  p.close();
}

}  // namespace

std::string NulError::text() const {
  return "nul byte found in provided data at position: " + std::to_string(position);
}

void NulError::print_debug(Printer& p) const {
  p.open("NulError", Shape::Tuple);
  p.entry();
  p.out() += std::to_string(position);
  p.entry();
  if (secret) {
    p.out() += kMask;
  } else {
    p.open("", Shape::List);
    for (char c : bytes) {
      p.entry();
      p.out() += std::to_string(static_cast<std::uint8_t>(c));
    }
    p.close();
  }
  p.close();
}

std::string Utf8Error::text() const {
  if (error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*error_len) + " bytes from index " +
           std::to_string(valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

void Utf8Error::print_debug(Printer& p) const {
  p.open("Utf8Error", Shape::Struct);
  p.field("valid_up_to");
  p.out() += std::to_string(valid_up_to);
  p.field("error_len");
  if (error_len) {
    p.open("Some", Shape::Tuple);
    p.entry();
    p.out() += std::to_string(*error_len);
    p.close();
  } else {
    p.out() += "None";
  }
  p.close();
}

std::optional<NulError> find_nul(std::string_view text, bool secret) {
  const std::size_t position = text.find('\0');
  if (position == std::string_view::npos) return std::nullopt;
  NulError error{position, {}, secret};
  if (!secret) error.bytes.assign(text);
  return error;
}

std::optional<Utf8Error> check_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const kit::utf8::Decoded d = kit::utf8::decode(text, pos);
    if (d.code_point != kit::utf8::kInvalid) {
      pos += d.length;
      continue;
    }
    // A valid lead byte whose sequence runs into the end of the text is
    // incomplete; anything else is a bad sequence of d.length bytes.
    const auto lead = static_cast<std::uint8_t>(text[pos]);
    const bool valid_lead = lead >= 0xC2 && lead <= 0xF4;
    if (valid_lead && pos + d.length == text.size()) return Utf8Error{pos, std::nullopt};
    return Utf8Error{pos, d.length};
  }
  return std::nullopt;
}

std::string CallError::text() const {
  return std::visit(Overloaded{
                        [](const NullByteInput& e) {
                          return "null byte injection in one of the input strings " + e.error.text();
                        },
                        [](const Failure&) { return std::string("ffi call returned nullptr instead of string"); },
                        [](const NotUtf8& e) { return "ffi call returned non-utf8 string " + e.error.text(); },
                        [](const InvalidJson& e) { return "ffi call returned invalid JSON " + e.error.text(); },
                    },
                    value_);
}

void CallError::print_debug(Printer& p) const {
  std::visit(Overloaded{
                 [&](const NullByteInput& e) {
                   p.open("NullByteInput", Shape::Tuple);
                   p.entry();
                   e.error.print_debug(p);
                   p.close();
                 },
                 [&](const Failure&) { p.out() += "Failure"; },
                 [&](const NotUtf8& e) {
                   p.open("NotUtf8", Shape::Tuple);
                   p.entry();
                   e.error.print_debug(p);
                   p.close();
                 },
                 [&](const InvalidJson& e) {
                   p.open("InvalidJson", Shape::Tuple);
                   p.entry();
                   print_parse_error(p, e.error);
                   p.close();
                 },
             },
             value_);
}

kit::Error CallError::to_error() const {
  return std::visit(Overloaded{
                        [&](const NullByteInput& e) { return kit::Error(e.error.text()).context(text()); },
                        [&](const Failure&) { return kit::Error(text()); },
                        [&](const NotUtf8& e) { return kit::Error(e.error.text()).context(text()); },
                        [&](const InvalidJson& e) { return kit::Error(e.error.text()).context(text()); },
                    },
                    value_);
}

std::string InitError::text() const {
  return std::visit(Overloaded{
                        [](const CallError& e) { return e.error.text(); },
                        [](const DbError& e) {
                          return "cannot create DB connection:\n" +
                                 kit::json::to_string(e.reply, kit::json::Style::Pretty);
                        },
                    },
                    value_);
}

void InitError::print_debug(Printer& p) const {
  std::visit(Overloaded{
                 [&](const CallError& e) {
                   p.open("CallError", Shape::Tuple);
                   p.entry();
                   e.error.print_debug(p);
                   p.close();
                 },
                 [&](const DbError& e) {
                   p.open("DbError", Shape::Tuple);
                   p.entry();
                   kit::json::write_debug(p, e.reply);
                   p.close();
                 },
             },
             value_);
}

kit::Error InitError::to_error() const {
  // A call error is shown as itself: its chain is this error's chain.
  if (const auto* call = std::get_if<CallError>(&value_)) return call->error.to_error();
  return kit::Error(text());
}

}  // namespace quilloxide::ffi_core
