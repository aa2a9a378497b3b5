#include "kit/error.h"

#include <fmt/format.h>

namespace kit {
namespace {

// Writes one cause: the first line after its prefix, every further line
// indented to the same depth.
void write_indented(std::string& out, std::string_view text, std::string_view first_prefix,
                    std::string_view indent) {
  out += first_prefix;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out += text.substr(start);
      return;
    }
    out += text.substr(start, nl - start);
    out += '\n';
    out += indent;
    start = nl + 1;
  }
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' ||
                     text[end - 1] == '\r' || text[end - 1] == '\v' || text[end - 1] == '\f')) {
    --end;
  }
  return text.substr(0, end);
}

}  // namespace

Error::Error(std::string text)
    : chain_{std::move(text)}, backtrace_(std::make_shared<const Backtrace>(Backtrace::capture(1))) {}

Error::Error(std::string text, Backtrace backtrace)
    : chain_{std::move(text)}, backtrace_(std::make_shared<const Backtrace>(std::move(backtrace))) {}

Error Error::context(std::string outer) && {
  chain_.insert(chain_.begin(), std::move(outer));
  return std::move(*this);
}

Error Error::context(std::string outer) const& {
  Error copy = *this;
  return std::move(copy).context(std::move(outer));
}

std::string Error::debug() const {
  std::string out = chain_.front();
  if (chain_.size() > 1) {
    out += "\n\nCaused by:";
    const bool numbered = chain_.size() > 2;
    for (std::size_t n = 1; n < chain_.size(); ++n) {
      out += '\n';
      if (numbered) {
        write_indented(out, chain_[n], fmt::format("{:>5}: ", n - 1), "       ");
      } else {
        write_indented(out, chain_[n], "    ", "    ");
      }
    }
  }
  if (backtrace_->captured()) {
    out += "\n\nStack backtrace:\n";
    out += trim_end(backtrace_->to_string());
  }
  return out;
}

}  // namespace kit
