#include "tg/texts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>

#include "kit/utf8.h"

namespace wispline::tg::fmt {

namespace {

// The text without Unicode white space at its end. Ill-formed bytes are not
// white space and stop the trimming.
std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // The last character starts at most three continuation bytes before the end.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    const kit::utf8::Decoded d = kit::utf8::decode(text, start);
    if (start + d.length != end || !kit::utf8::is_white_space(d.code_point)) break;
    end = start;
  }
  return text.substr(0, end);
}

template <class I>
void append_int(std::string& out, I value) {
  std::array<char, 24> buf{};
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  (void)ec;  // 24 characters hold every 64-bit integer
  out.append(buf.data(), end);
}

// The shortest digits that read back as the same value, placed without an
// exponent: "55", "0.5", "-33.8688", 1e23 as "100000000000000000000000" (the
// digits of 1e23 padded with zeros, not the exact value of the nearest
// double, which fixed notation would give).
void append_double(std::string& out, double value) {
  std::array<char, 32> buf{};  // "-1.7976931348623157e+308" at most
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  (void)ec;
  const std::string_view text(buf.data(), static_cast<std::size_t>(end - buf.data()));
  const std::size_t e = text.find('e');
  if (!std::isfinite(value) || e == std::string_view::npos) {  // "inf", "nan": never read from JSON
    out += text;
    return;
  }
  std::string_view mantissa = text.substr(0, e);
  if (!mantissa.empty() && mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exponent_text = text.substr(e + 1);
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  // The number of digits before the decimal point.
  const int point = exponent + 1;
  const auto count = static_cast<int>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
}

}  // namespace

std::string contact(const api::Contact& contact) {
  std::string out = "*Contact*\n\nName: ";
  out += contact.first_name;
  if (contact.last_name) {
    out += ' ';
    out += *contact.last_name;
  }
  out += "\nPhone: ";
  out += contact.phone_number;
  if (contact.user_id) {
    out += "\nTelegram ID: ";
    append_int(out, *contact.user_id);
  }
  if (contact.vcard) {
    out += "\nvCard: ";
    out += *contact.vcard;
  }
  return out;
}

std::string game(const api::Game& game) {
  std::string out = "*Game: ";
  out += trim_end(game.title);
  out += "*\n\n";
  out += game.description;
  if (game.text) {
    out += "\n\n---------------\n\n";
    out += *game.text;
  }
  return out;
}

std::string venue(const api::Venue& venue) {
  std::string out = "*";
  out += venue.title;
  out += '*';
  if (venue.foursquare_type) {
    out += '\n';
    out += *venue.foursquare_type;
    if (venue.google_place_type) {
      out += '/';
      out += *venue.google_place_type;
    }
  } else if (venue.google_place_type) {
    out += '\n';
    out += *venue.google_place_type;
  }
  out += "\n\nAddress: ";
  out += venue.address;
  out += '\n';
  LocationFmt(venue.location).write(out);
  return out;
}

std::string location(const api::Location& location) {
  std::string out;
  LocationFmt(location).write(out);
  return out;
}

std::string poll(const api::Poll& poll) {
  std::string out = "*";
  out += poll.type == api::Poll::kQuiz ? "Quiz" : "Poll";
  if (poll.is_closed) out += "(Closed)";
  out += ": ";
  out += trim_end(poll.question);
  out += "*\n";
  std::uint64_t number = 0;
  for (const api::PollOption& option : poll.options) {
    out += '\n';
    append_int(out, ++number);
    out += ". ";
    out += option.text;
    if (option.voter_count > 0) {
      out += " (";
      append_int(out, option.voter_count);
      out += ')';
    }
  }
  if (poll.total_voter_count > 0) {
    out += "\n\n_Voters: ";
    append_int(out, poll.total_voter_count);
    out += '_';
  }
  if (poll.correct_option_id) {
    // The option's number as listed above; computed without overflow at the
    // ends of the range.
    out += "\n\n_Correct option: ";
    const std::int64_t id = *poll.correct_option_id;
    if (id >= 0) {
      append_int(out, static_cast<std::uint64_t>(id) + 1);
    } else {
      append_int(out, id + 1);
    }
    out += '_';
  }
  if (poll.explanation) {
    out += "\n\n_Explanation: ";
    out += *poll.explanation;
  }
  return out;
}

std::string checklist(const api::Checklist& checklist) {
  std::string out = "*Checklist: ";
  out += checklist.title;
  out += "*\n\n";
  for (const api::ChecklistTask& task : checklist.tasks) {
    out += task.completed_by_user ? "\u2705" : "\u274C";
    out += ' ';
    out += task.text;
    out += '\n';
  }
  return out;
}

void LocationFmt::write(std::string& out) const {
  out += "Location: ";
  append_double(out, location_.latitude);
  out += '/';
  append_double(out, location_.longitude);
  if (location_.horizontal_accuracy) {
    out += "\nHorizontal accuracy: ";
    append_double(out, *location_.horizontal_accuracy);
    out += 'm';
  }
  out += "\n\nhttps://";
  out += kMapHost;
  out += "/search?query=";
  append_double(out, location_.latitude);
  out += "%2C+";
  append_double(out, location_.longitude);
  out += "&zoom=16";
}

std::ostream& operator<<(std::ostream& out, const LocationFmt& location) {
  std::string text;
  location.write(text);
  return out << text;
}

}  // namespace wispline::tg::fmt
