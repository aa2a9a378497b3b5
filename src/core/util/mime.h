// A media type ("image/jpeg", "audio/*", "text/plain; charset=utf-8") as
// Telegram reports it for a file: checked when read, kept as its text.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "kit/error.h"

namespace wispline::core::util {

class MimeType {
 public:
  // type "/" subtype, each a token, then any number of "; name=value"
  // parameters (value a token or a quoted string), blanks allowed around ";".
  static kit::Result<MimeType> parse(std::string_view text);

  const std::string& text() const noexcept { return text_; }

  friend bool operator==(const MimeType&, const MimeType&) = default;

 private:
  explicit MimeType(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace wispline::core::util
