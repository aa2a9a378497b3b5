// The texts that stand in for Telegram message contents Quillnet cannot
// carry: a shared contact, a game, a venue, a location, a poll or quiz, and a
// checklist. Such a message is sent on as a plain text message holding one of
// these texts. The asterisks and underscores in them are Quillnet's markup for
// bold and italic, written as literal characters; nothing is escaped.
//
// Every function is pure: it reads the record and returns a new text; none
// can fail. Numbers are written in decimal without grouping; floating-point
// numbers in the shortest decimal form that reads back as the same value,
// without an exponent and without a fractional part when whole ("55",
// "0.5", "-33.8688").
//
// This namespace is named `fmt`: code inside `wispline::tg` that includes
// this header spells the formatting library `::fmt`.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "tg/api/content_types.h"

namespace wispline::tg::fmt {

// The web map whose search page the location texts link to.
inline constexpr std::string_view kMapHost = "www.openstreetmap.org";

//   *Contact*
//
//   Name: Ann Lee
//   Phone: +100
//   Telegram ID: 42      (when known)
//   vCard: ...           (when given)
std::string contact(const api::Contact& contact);

//   *Game: Title*        (title without trailing white space)
//
//   Description
//
//   ---------------      (this and the text below only when the game has a text)
//
//   Text
std::string game(const api::Game& game);

//   *Title*
//   foursquare type/google place type      (both joined, or the one given; no line without either)
//
//   Address: 1 Main St
//   <the location text>
std::string venue(const api::Venue& venue);

// The text LocationFmt writes.
std::string location(const api::Location& location);

//   *Quiz(Closed): Question*     ("Poll" for any other type; "(Closed)" only when closed)
//
//   1. First option (3)          (the count only when someone chose it)
//   2. Second option
//
//   _Voters: 3_                  (when anyone voted)
//
//   _Correct option: 1_          (when Telegram tells)
//
//   _Explanation: ...            (when given; no closing underscore)
std::string poll(const api::Poll& poll);

//   *Checklist: Title*
//
//   ✅ a task some user completed
//   ❌ an open task
// and a line break after the last task.
std::string checklist(const api::Checklist& checklist);

// Writes the location text:
//
//   Location: 48.8584/2.2945
//   Horizontal accuracy: 1500m     (when given)
//
//   https://www.openstreetmap.org/search?query=48.8584%2C+2.2945&zoom=16
//
// into a string, a stream, or through the formatting library into any
// output. It refers to the location, which must outlive it.
class LocationFmt {
 public:
  explicit LocationFmt(const api::Location& location) noexcept : location_(location) {}

  // Appends the text to `out`.
  void write(std::string& out) const;

 private:
  const api::Location& location_;
};

std::ostream& operator<<(std::ostream& out, const LocationFmt& location);

}  // namespace wispline::tg::fmt

template <>
struct fmt::formatter<wispline::tg::fmt::LocationFmt> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(const wispline::tg::fmt::LocationFmt& location, FormatContext& ctx) const {
    std::string text;
    location.write(text);
    return fmt::formatter<std::string_view>::format(text, ctx);
  }
};
