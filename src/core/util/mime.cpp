#include "core/util/mime.h"

#include <fmt/format.h>

namespace wispline::core::util {
namespace {

// The token characters of HTTP and MIME headers.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  kit::Result<void> run() {
    if (auto r = token("type"); !r) return r;
    if (at_end() || text_[pos_] != '/') return fail("missing a slash after the type");
    ++pos_;
    if (auto r = token("subtype"); !r) return r;
    while (true) {
      skip_blanks();
      if (at_end()) return {};
      if (text_[pos_] != ';') return fail("unexpected character");
      ++pos_;
      skip_blanks();
      if (at_end()) return {};  // a trailing ";" adds nothing
      if (auto r = token("parameter name"); !r) return r;
      if (at_end() || text_[pos_] != '=') return fail("missing \"=\" after the parameter name");
      ++pos_;
      if (!at_end() && text_[pos_] == '"') {
        if (auto r = quoted(); !r) return r;
      } else if (auto r = token("parameter value"); !r) {
        return r;
      }
    }
  }

 private:
  bool at_end() const { return pos_ == text_.size(); }
  void skip_blanks() {
    while (!at_end() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  kit::Error fail(std::string_view why) const {
    return kit::Error(fmt::format("invalid media type \"{}\": {} at position {}", text_, why, pos_));
  }
  kit::Result<void> token(std::string_view what) {
    const std::size_t start = pos_;
    while (!at_end() && is_token_char(text_[pos_])) ++pos_;
    if (pos_ == start) return fail(fmt::format("empty {}", what));
    return {};
  }
  kit::Result<void> quoted() {
    ++pos_;  // the opening quote
    while (!at_end()) {
      const char c = text_[pos_++];
      if (c == '"') return {};
      if (c == '\\') {
        if (at_end()) break;
        ++pos_;
      }
    }
    return fail("unterminated quoted string");
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

kit::Result<MimeType> MimeType::parse(std::string_view text) {
  if (auto r = Parser(text).run(); !r) return std::move(r).error();
  return MimeType(std::string(text));
}

}  // namespace wispline::core::util
