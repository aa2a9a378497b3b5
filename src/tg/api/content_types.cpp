#include "tg/api/content_types.h"

#include "tg/api/json_reader.h"

namespace wispline::tg::api {

namespace {

namespace json = kit::json;
namespace record = kit::record;

using reading::Reader;

// The records read here, for the reading kit.
struct Fields {
  static bool read(Reader& r, const json::Value& value, Location& out);
  static bool read(Reader& r, const json::Value& value, Contact& out);
  static bool read(Reader& r, const json::Value& value, Game& out);
  static bool read(Reader& r, const json::Value& value, Venue& out);
  static bool read(Reader& r, const json::Value& value, PollOption& out);
  static bool read(Reader& r, const json::Value& value, Poll& out);
  static bool read(Reader& r, const json::Value& value, ChecklistTask& out);
  static bool read(Reader& r, const json::Value& value, Checklist& out);
  // Records not typed here yet: kept whole, but they must be records.
  static bool read(Reader& r, const json::Value& value, json::Value& out) {
    if (!value.is_object()) return r.fail(record::invalid_type(value, "struct User"));
    out = value;
    return true;
  }
};

using Members = reading::Members<Fields>;

bool Fields::read(Reader& r, const json::Value& value, Location& out) {
  Members m(r, value, "Location");
  return m.ok() && m.required("latitude", out.latitude) && m.required("longitude", out.longitude) &&
         m.optional("horizontal_accuracy", out.horizontal_accuracy);
}

bool Fields::read(Reader& r, const json::Value& value, Contact& out) {
  Members m(r, value, "Contact");
  return m.ok() && m.required("phone_number", out.phone_number) && m.required("first_name", out.first_name) &&
         m.optional("last_name", out.last_name) && m.optional("user_id", out.user_id) &&
         m.optional("vcard", out.vcard);
}

bool Fields::read(Reader& r, const json::Value& value, Game& out) {
  Members m(r, value, "Game");
  return m.ok() && m.required("title", out.title) && m.required("description", out.description) &&
         m.optional("text", out.text);
}

bool Fields::read(Reader& r, const json::Value& value, Venue& out) {
  Members m(r, value, "Venue");
  return m.ok() && m.required("location", out.location) && m.required("title", out.title) &&
         m.required("address", out.address) && m.optional("foursquare_type", out.foursquare_type) &&
         m.optional("google_place_type", out.google_place_type);
}

bool Fields::read(Reader& r, const json::Value& value, PollOption& out) {
  Members m(r, value, "PollOption");
  return m.ok() && m.required("text", out.text) && m.required("voter_count", out.voter_count);
}

bool Fields::read(Reader& r, const json::Value& value, Poll& out) {
  Members m(r, value, "Poll");
  return m.ok() && m.required("question", out.question) && m.required("options", out.options) &&
         m.required("total_voter_count", out.total_voter_count) && m.required("is_closed", out.is_closed) &&
         m.required("type", out.type) && m.optional("correct_option_id", out.correct_option_id) &&
         m.optional("explanation", out.explanation);
}

bool Fields::read(Reader& r, const json::Value& value, ChecklistTask& out) {
  Members m(r, value, "ChecklistTask");
  return m.ok() && m.required("text", out.text) && m.optional("completed_by_user", out.completed_by_user);
}

bool Fields::read(Reader& r, const json::Value& value, Checklist& out) {
  Members m(r, value, "Checklist");
  return m.ok() && m.required("title", out.title) && m.required("tasks", out.tasks);
}

}  // namespace

bool Location::read_json(const json::Value& value, Location& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool Contact::read_json(const json::Value& value, Contact& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool Game::read_json(const json::Value& value, Game& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool Venue::read_json(const json::Value& value, Venue& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool PollOption::read_json(const json::Value& value, PollOption& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool Poll::read_json(const json::Value& value, Poll& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool ChecklistTask::read_json(const json::Value& value, ChecklistTask& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}
bool Checklist::read_json(const json::Value& value, Checklist& out, record::ReadError& error) {
  return reading::read_root<Fields>(value, out, error);
}

}  // namespace wispline::tg::api
