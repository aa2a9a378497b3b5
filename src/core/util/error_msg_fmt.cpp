#include "core/util/error_msg_fmt.h"

#include "kit/utf8.h"

namespace wispline::core::util {

std::string ErrorMsgFmt::to_string() const {
  std::string out = fmt::format("\u26A0 *{}*\n\n", title_);
  std::string_view rest = error_;
  while (!rest.empty()) {
    std::string_view line = rest;
    const std::size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) {
      rest = {};
    } else {
      line = rest.substr(0, nl);
      rest.remove_prefix(nl + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    if (line.empty()) {
      out += '\n';
    } else {
      fmt::format_to(std::back_inserter(out), "!1 {}!\n", kit::utf8::trim_white_space(line));
    }
  }
  return out;
}

}  // namespace wispline::core::util
