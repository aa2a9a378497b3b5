// Bot API records of the message contents that the bridge shows as text
// (shared contacts, games, venues, locations, polls, checklists), holding the
// members the bridge reads, named as the Bot API's JSON names them.
//
// Each record reads from a parsed JSON value: members the record does not
// hold are skipped whatever their value, an optional member that is absent or
// null reads as absent, and a missing required member, a member given twice
// or a value of the wrong type or range is refused with an error that names
// the fault and the path to it from the record read ("missing field
// `latitude` at location", "invalid type: string \"3\", expected i64 at
// options[1].voter_count"). Each record has the reading hook of kit::record
// (`read_json`), so described records can hold them as members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/error.h"
#include "kit/json/value.h"
#include "kit/record/read.h"

namespace wispline::tg::api {

// A point on the map. Latitude and longitude in degrees; a number read from
// JSON is always finite.
struct Location {
  double latitude = 0;
  double longitude = 0;
  std::optional<double> horizontal_accuracy;  // radius of uncertainty in metres, 0 to 1500

  static bool read_json(const kit::json::Value& value, Location& out, kit::record::ReadError& error);
  friend bool operator==(const Location&, const Location&) = default;
};

// A phone contact shared in a message.
struct Contact {
  std::string phone_number;
  std::string first_name;
  std::optional<std::string> last_name;
  std::optional<std::uint64_t> user_id;  // the contact's Telegram user id, when Telegram knows it
  std::optional<std::string> vcard;      // additional data as a vCard

  static bool read_json(const kit::json::Value& value, Contact& out, kit::record::ReadError& error);
  friend bool operator==(const Contact&, const Contact&) = default;
};

// A game. Its photo and animation are media and are read with the media
// records.
struct Game {
  std::string title;
  std::string description;
  std::optional<std::string> text;  // the game's text, shown in the game message

  static bool read_json(const kit::json::Value& value, Game& out, kit::record::ReadError& error);
  friend bool operator==(const Game&, const Game&) = default;
};

// A venue: a named place with an address.
struct Venue {
  Location location;
  std::string title;
  std::string address;
  std::optional<std::string> foursquare_type;    // e.g. "arts_entertainment/default"
  std::optional<std::string> google_place_type;  // e.g. "cafe"

  static bool read_json(const kit::json::Value& value, Venue& out, kit::record::ReadError& error);
  friend bool operator==(const Venue&, const Venue&) = default;
};

struct PollOption {
  std::string text;
  std::int64_t voter_count = 0;

  static bool read_json(const kit::json::Value& value, PollOption& out, kit::record::ReadError& error);
  friend bool operator==(const PollOption&, const PollOption&) = default;
};

// A poll or a quiz.
struct Poll {
  static constexpr std::string_view kQuiz = "quiz";  // the `type` of a quiz; "regular" for a poll

  std::string question;
  std::vector<PollOption> options;  // in Telegram's order
  std::int64_t total_voter_count = 0;
  bool is_closed = false;
  std::string type;  // kept as given: a type Telegram adds later reads as well
  std::optional<std::int64_t> correct_option_id;  // 0-based index into `options`, quizzes only
  std::optional<std::string> explanation;         // quizzes only

  static bool read_json(const kit::json::Value& value, Poll& out, kit::record::ReadError& error);
  friend bool operator==(const Poll&, const Poll&) = default;
};

struct ChecklistTask {
  std::string text;
  // The user who completed the task; absent while it is open. Read as raw
  // JSON (an object) until the Telegram user record exists: only its
  // presence is used.
  std::optional<kit::json::Value> completed_by_user;

  static bool read_json(const kit::json::Value& value, ChecklistTask& out, kit::record::ReadError& error);
  friend bool operator==(const ChecklistTask&, const ChecklistTask&) = default;
};

struct Checklist {
  std::string title;
  std::vector<ChecklistTask> tasks;  // in Telegram's order

  static bool read_json(const kit::json::Value& value, Checklist& out, kit::record::ReadError& error);
  friend bool operator==(const Checklist&, const Checklist&) = default;
};

// Reads one of the records above as an Error-carrying result.
template <class T>
kit::Result<T> from_json(const kit::json::Value& value) {
  T out{};
  kit::record::ReadError error;
  if (!T::read_json(value, out, error)) return kit::Error(std::move(error.message));
  return out;
}

}  // namespace wispline::tg::api
