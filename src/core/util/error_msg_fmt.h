// The layout of owner notices that report a failure with its error text:
//
//   ⚠ *Password confirmation failed*
//
//   !1 Passphrase mismatch!
//
// a bold heading with a warning sign, an empty line, then the error's text
// line by line in colour 1 of the chat's markup.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kit/error.h"

namespace wispline::core::util {

class ErrorMsgFmt {
 public:
  // Both texts are copied, so a notice may be built from temporaries.
  ErrorMsgFmt(std::string_view title, std::string_view error) : title_(title), error_(error) {}
  // An error shows its display form, the outermost text.
  ErrorMsgFmt(std::string_view title, const kit::Error& error) : ErrorMsgFmt(title, error.text()) {}

  std::string to_string() const;

 private:
  std::string title_;
  std::string error_;
};

}  // namespace wispline::core::util

template <>
struct fmt::formatter<wispline::core::util::ErrorMsgFmt> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(const wispline::core::util::ErrorMsgFmt& msg, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(msg.to_string(), ctx);
  }
};
