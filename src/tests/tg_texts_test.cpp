#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/json/read.h"
#include "kit/record/read.h"
#include "tg/api/content_types.h"
#include "tg/texts.h"

namespace wispline::tg {
namespace {

namespace json = kit::json;

json::Value parse(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) {
    ADD_FAILURE() << parsed.error().text() << " in " << text;
    return {};
  }
  return std::move(parsed).value();
}

// Reads a record from JSON text, failing the test when it does not read.
template <class T>
T read(std::string_view text) {
  auto read = api::from_json<T>(parse(text));
  if (!read) {
    ADD_FAILURE() << read.error().text() << " in " << text;
    return T{};
  }
  return std::move(read).value();
}

constexpr std::string_view kEiffel = "https://www.openstreetmap.org/search?query=48.8584%2C+2.2945&zoom=16";

TEST(ContentTexts, Contact) {
  using C = api::Contact;
  const struct {
    const char* what;
    C contact;
    std::string text;
  } cases[] = {
      {"name and phone only", C{"+100", "Ann", std::nullopt, std::nullopt, std::nullopt},
       "*Contact*\n\nName: Ann\nPhone: +100"},
      {"last name and user id", C{"+100", "Ann", "Lee", 42, std::nullopt},
       "*Contact*\n\nName: Ann Lee\nPhone: +100\nTelegram ID: 42"},
      {"every field, largest user id, non-ASCII",
       C{"+49 30 1234", "Zoë", "Müller-Łukasz", std::numeric_limits<std::uint64_t>::max(),
         "BEGIN:VCARD\nFN:Zoë\nEND:VCARD"},
       "*Contact*\n\nName: Zoë Müller-Łukasz\nPhone: +49 30 1234\nTelegram ID: 18446744073709551615\n"
       "vCard: BEGIN:VCARD\nFN:Zoë\nEND:VCARD"},
      {"empty values that are present still get their lines", C{"", "", "", 0, ""},
       "*Contact*\n\nName:  \nPhone: \nTelegram ID: 0\nvCard: "},
      {"markup characters are kept as they are", C{"*1*", "_A_", std::nullopt, std::nullopt, std::nullopt},
       "*Contact*\n\nName: _A_\nPhone: *1*"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt::contact(c.contact), c.text) << c.what;
}

TEST(ContentTexts, Game) {
  using G = api::Game;
  const struct {
    const char* what;
    G game;
    std::string text;
  } cases[] = {
      {"without text", G{"Chess", "Play chess", std::nullopt}, "*Game: Chess*\n\nPlay chess"},
      {"with text", G{"Chess", "Play chess", "Checkmate in 3"},
       "*Game: Chess*\n\nPlay chess\n\n---------------\n\nCheckmate in 3"},
      {"trailing white space of the title dropped, leading kept",
       G{"  Chess \t\n\u00A0\u3000", "d", std::nullopt}, "*Game:   Chess*\n\nd"},
      {"white space inside and at the end of the description kept", G{"Go ", " a  b \n", std::nullopt},
       "*Game: Go*\n\n a  b \n"},
      {"a title of white space only", G{" \u2003 ", "d", std::nullopt}, "*Game: *\n\nd"},
      {"a title ending in a non-ASCII letter is not cut", G{"Café", "d", std::nullopt}, "*Game: Café*\n\nd"},
      {"empty description and empty text", G{"X", "", ""}, "*Game: X*\n\n\n\n---------------\n\n"},
      {"ill-formed bytes are not white space and stop the trimming", G{"A\x80 \xE3\x80 ", "d", std::nullopt},
       "*Game: A\x80 \xE3\x80*\n\nd"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt::game(c.game), c.text) << c.what;
}

TEST(ContentTexts, Location) {
  using L = api::Location;
  const struct {
    const char* what;
    L location;
    std::string text;
  } cases[] = {
      {"without accuracy", L{48.8584, 2.2945, std::nullopt},
       "Location: 48.8584/2.2945\n\n" + std::string(kEiffel)},
      {"with accuracy", L{48.8584, 2.2945, 1500},
       "Location: 48.8584/2.2945\nHorizontal accuracy: 1500m\n\n" + std::string(kEiffel)},
      {"negative and whole degrees, fractional accuracy", L{-33.8688, 151.0, 0.5},
       "Location: -33.8688/151\nHorizontal accuracy: 0.5m\n\n"
       "https://www.openstreetmap.org/search?query=-33.8688%2C+151&zoom=16"},
      {"the ends of the ranges, zero accuracy", L{-90, 180, 0.0},
       "Location: -90/180\nHorizontal accuracy: 0m\n\n"
       "https://www.openstreetmap.org/search?query=-90%2C+180&zoom=16"},
      {"shortest digits that read back, never an exponent", L{0.1 + 0.2, 1e-7, 1e23},
       "Location: 0.30000000000000004/0.0000001\nHorizontal accuracy: 100000000000000000000000m\n\n"
       "https://www.openstreetmap.org/search?query=0.30000000000000004%2C+0.0000001&zoom=16"},
      {"negative zero keeps its sign", L{-0.0, 12345.678, 1e-5},
       "Location: -0/12345.678\nHorizontal accuracy: 0.00001m\n\n"
       "https://www.openstreetmap.org/search?query=-0%2C+12345.678&zoom=16"},
      {"the smallest and largest doubles",
       L{std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::max(), std::nullopt},
       "Location: 0." + std::string(323, '0') + "5/-17976931348623157" + std::string(292, '0') +
           "\n\nhttps://www.openstreetmap.org/search?query=0." + std::string(323, '0') +
           "5%2C+-17976931348623157" + std::string(292, '0') + "&zoom=16"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt::location(c.location), c.text) << c.what;
    // The display form writes the same text into any sink.
    EXPECT_EQ(::fmt::format("{}", fmt::LocationFmt(c.location)), c.text) << c.what;
    std::ostringstream stream;
    stream << '>' << fmt::LocationFmt(c.location);
    EXPECT_EQ(stream.str(), ">" + c.text) << c.what;
    std::string appended = "before\n";
    fmt::LocationFmt(c.location).write(appended);
    EXPECT_EQ(appended, "before\n" + c.text) << c.what;
  }
}

// Any finite double, whatever its magnitude, is written without an exponent
// and reads back as itself.
TEST(ContentTexts, LocationNumbersReadBackExactly) {
  std::mt19937_64 random(20261217);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    const std::string text = fmt::location(api::Location{value, 0, std::nullopt});
    const std::string_view number = std::string_view(text).substr(10, text.find('/') - 10);
    ASSERT_EQ(number.find_first_not_of("-0123456789."), std::string_view::npos) << number;
    double back = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), back);
    ASSERT_TRUE(ec == std::errc() && end == number.data() + number.size()) << number;
    ASSERT_EQ(back, value) << number;
  }
}

TEST(ContentTexts, Venue) {
  using V = api::Venue;
  const api::Location eiffel{48.8584, 2.2945, std::nullopt};
  const std::string location_text = "Location: 48.8584/2.2945\n\n" + std::string(kEiffel);
  const struct {
    const char* what;
    V venue;
    std::string text;
  } cases[] = {
      {"both place types on one line", V{eiffel, "Eiffel Tower", "Champ de Mars", "arts_entertainment/default",
                                          "tourist_attraction"},
       "*Eiffel Tower*\narts_entertainment/default/tourist_attraction\n\nAddress: Champ de Mars\n" + location_text},
      {"only the Google type", V{eiffel, "Eiffel Tower", "Champ de Mars", std::nullopt, "tourist_attraction"},
       "*Eiffel Tower*\ntourist_attraction\n\nAddress: Champ de Mars\n" + location_text},
      {"only the Foursquare type", V{eiffel, "Eiffel Tower", "Champ de Mars", "arts_entertainment", std::nullopt},
       "*Eiffel Tower*\narts_entertainment\n\nAddress: Champ de Mars\n" + location_text},
      {"no type: no line for it", V{eiffel, "Café Zoë", "5 Avenue Anatole France", std::nullopt, std::nullopt},
       "*Café Zoë*\n\nAddress: 5 Avenue Anatole France\n" + location_text},
      {"the venue's accuracy is shown", V{{1, 2, 10}, "", "", "", ""},
       "**\n/\n\nAddress: \nLocation: 1/2\nHorizontal accuracy: 10m\n\n"
       "https://www.openstreetmap.org/search?query=1%2C+2&zoom=16"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt::venue(c.venue), c.text) << c.what;
}

TEST(ContentTexts, Poll) {
  using P = api::Poll;
  using O = api::PollOption;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const std::vector<O> no_votes = {{"Red", 0}, {"Blue", 0}};
  const std::vector<O> votes = {{"Red", 2}, {"Blue", 0}, {"Green", 1}};
  const struct {
    const char* what;
    P poll;
    std::string text;
  } cases[] = {
      {"open poll without votes: no counts, no voters line", P{"Colour?", no_votes, 0, false, "regular", {}, {}},
       "*Poll: Colour?*\n\n1. Red\n2. Blue"},
      {"counts only on chosen options", P{"Colour?", votes, 3, false, "regular", {}, {}},
       "*Poll: Colour?*\n\n1. Red (2)\n2. Blue\n3. Green (1)\n\n_Voters: 3_"},
      {"closed poll", P{"Colour?", votes, 3, true, "regular", {}, {}},
       "*Poll(Closed): Colour?*\n\n1. Red (2)\n2. Blue\n3. Green (1)\n\n_Voters: 3_"},
      {"quiz whose first option is correct ends with it", P{"2+2?", {{"4", 1}, {"5", 0}}, 1, false, "quiz", 0, {}},
       "*Quiz: 2+2?*\n\n1. 4 (1)\n2. 5\n\n_Voters: 1_\n\n_Correct option: 1_"},
      {"closed quiz with an explanation, which has no closing underscore",
       P{"2+2?", {{"5", 0}, {"4", 0}}, 0, true, "quiz", 1, "Count them"},
       "*Quiz(Closed): 2+2?*\n\n1. 5\n2. 4\n\n_Correct option: 2_\n\n_Explanation: Count them"},
      {"a type other than quiz is a poll", P{"Q", {{"A", 0}}, 0, false, "survey", {}, {}}, "*Poll: Q*\n\n1. A"},
      {"trailing white space of the question dropped", P{" Wie geht's? \u00A0\n", {{"Gut", 0}}, 0, false, "regular",
                                                       {}, {}},
       "*Poll:  Wie geht's?*\n\n1. Gut"},
      {"no options", P{"Q", {}, 0, false, "regular", {}, {}}, "*Poll: Q*\n"},
      {"numbers at their limits",
       P{"Q", {{"A", kMax}, {"B", -1}}, kMax, false, "quiz", kMax, ""},
       "*Quiz: Q*\n\n1. A (9223372036854775807)\n2. B\n\n_Voters: 9223372036854775807_\n\n"
       "_Correct option: 9223372036854775808_\n\n_Explanation: "},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt::poll(c.poll), c.text) << c.what;

  // Options are numbered past one digit.
  P many{"Q", {}, 0, false, "regular", {}, {}};
  for (int i = 0; i < 12; ++i) many.options.push_back({"o", 0});
  EXPECT_TRUE(fmt::poll(many).ends_with("\n9. o\n10. o\n11. o\n12. o"));
}

TEST(ContentTexts, Checklist) {
  using C = api::Checklist;
  using T = api::ChecklistTask;
  const json::Value someone = parse(R"({"id":7,"is_bot":false,"first_name":"Eve"})");
  const struct {
    const char* what;
    C checklist;
    std::string text;
  } cases[] = {
      {"without tasks: the heading and an empty line", C{"Trip", {}}, "*Checklist: Trip*\n\n"},
      {"completed and open tasks in order, each ending its line",
       C{"Trip", {T{"Tickets", someone}, T{"Passport", std::nullopt}, T{"Hôtel 🏨", someone}}},
       "*Checklist: Trip*\n\n\u2705 Tickets\n\u274C Passport\n\u2705 Hôtel 🏨\n"},
      {"empty texts", C{"", {T{"", std::nullopt}}}, "*Checklist: *\n\n\u274C \n"},
      {"the title keeps its white space", C{" a ", {}}, "*Checklist:  a *\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt::checklist(c.checklist), c.text) << c.what;
}

// Records as the Bot API sends them, with members the bridge does not keep.
TEST(ContentRecords, ReadBotApiJsonSkippingUnknownMembers) {
  EXPECT_EQ(read<api::Contact>(R"({"phone_number":"+100","first_name":"Ann","user_id":42,"extra":{"a":[1,2]}})"),
            (api::Contact{"+100", "Ann", std::nullopt, 42, std::nullopt}));
  EXPECT_EQ(read<api::Contact>(R"({"phone_number":"+1","first_name":"A","last_name":null,"user_id":null,)"
                               R"("vcard":"V","user_id_extra":-1,"unknown":"x","unknown":"y"})"),
            (api::Contact{"+1", "A", std::nullopt, std::nullopt, "V"}));
  EXPECT_EQ(read<api::Contact>(R"({"phone_number":"","first_name":"","user_id":18446744073709551615})").user_id,
            std::numeric_limits<std::uint64_t>::max());

  EXPECT_EQ(read<api::Game>(R"({"title":"Chess","description":"d","photo":[{"file_id":"x","width":1,"height":1}],)"
                            R"("text_entities":[],"animation":{"file_id":"y"}})"),
            (api::Game{"Chess", "d", std::nullopt}));

  const auto venue = read<api::Venue>(
      R"({"location":{"latitude":48.8584,"longitude":2,"live_period":60,"heading":90},"title":"T","address":"A",)"
      R"("foursquare_id":"4b","foursquare_type":"f","google_place_id":"g1","google_place_type":null})");
  EXPECT_EQ(venue, (api::Venue{{48.8584, 2.0, std::nullopt}, "T", "A", "f", std::nullopt}));
  // A whole number and an exponent form read as degrees too.
  EXPECT_EQ(read<api::Location>(R"({"latitude":-90,"longitude":1.5e2,"horizontal_accuracy":1500})"),
            (api::Location{-90.0, 150.0, 1500.0}));

  const auto poll = read<api::Poll>(
      R"({"id":"5","question":"2+2?","question_entities":[],"options":[{"text":"4","voter_count":1,)"
      R"("text_entities":[]},{"text":"5","voter_count":0}],"total_voter_count":1,"is_closed":true,)"
      R"("is_anonymous":false,"type":"quiz","allows_multiple_answers":false,"correct_option_id":0,)"
      R"("explanation":"e","explanation_entities":[],"open_period":30})");
  EXPECT_EQ(poll, (api::Poll{"2+2?", {{"4", 1}, {"5", 0}}, 1, true, "quiz", 0, "e"}));
  EXPECT_EQ(fmt::poll(poll), "*Quiz(Closed): 2+2?*\n\n1. 4 (1)\n2. 5\n\n_Voters: 1_\n\n_Correct option: 1_\n\n"
                             "_Explanation: e");

  const auto checklist = read<api::Checklist>(
      R"({"title":"Trip","others_can_add_tasks":true,"tasks":[{"id":1,"text":"A","completed_by_user":)"
      R"({"id":7,"is_bot":false,"first_name":"Eve"},"completion_date":1700000000},{"id":2,"text":"B",)"
      R"("completed_by_user":null}]})");
  EXPECT_EQ(fmt::checklist(checklist), "*Checklist: Trip*\n\n\u2705 A\n\u274C B\n");

  // The reading hook lets described records and containers hold these records.
  std::optional<std::vector<api::Location>> locations;
  kit::record::ReadError error;
  ASSERT_TRUE(kit::record::read(parse(R"([{"latitude":1,"longitude":2}])"), locations, error)) << error.message;
  EXPECT_EQ(locations, (std::vector<api::Location>{{1.0, 2.0, std::nullopt}}));
}

template <class T>
std::string refusal(std::string_view text) {
  auto read = api::from_json<T>(parse(text));
  if (read) return "(read)";
  return read.error().text();
}

TEST(ContentRecords, MalformedValuesAreRefusedNamingTheFaultAndWhere) {
  const struct {
    std::string error;
    std::string expected;
  } cases[] = {
      {refusal<api::Contact>("5"), "invalid type: integer `5`, expected struct Contact"},
      {refusal<api::Contact>("null"), "invalid type: null, expected struct Contact"},
      {refusal<api::Contact>(R"({"first_name":"A"})"), "missing field `phone_number`"},
      {refusal<api::Contact>(R"({"phone_number":"1","first_name":"A","first_name":"B"})"),
       "duplicate field `first_name`"},
      {refusal<api::Contact>(R"({"phone_number":1,"first_name":"A"})"),
       "invalid type: integer `1`, expected a string at phone_number"},
      {refusal<api::Contact>(R"({"phone_number":"1","first_name":"A","user_id":-1})"),
       "invalid value: integer `-1`, expected u64 at user_id"},
      {refusal<api::Contact>(R"({"phone_number":"1","first_name":"A","user_id":4.2})"),
       "invalid type: floating point `4.2`, expected u64 at user_id"},
      {refusal<api::Contact>(R"({"phone_number":"1","first_name":"A","user_id":18446744073709551616})"),
       "invalid type: floating point `18446744073709552000.0`, expected u64 at user_id"},
      {refusal<api::Contact>(R"({"phone_number":"1","first_name":"A","vcard":["x"]})"),
       "invalid type: sequence, expected a string at vcard"},
      {refusal<api::Game>(R"({"title":"T"})"), "missing field `description`"},
      {refusal<api::Game>(R"({"title":"T","description":"d","text":false})"),
       "invalid type: boolean `false`, expected a string at text"},
      {refusal<api::Location>(R"({"latitude":"48","longitude":2})"),
       "invalid type: string \"48\", expected f64 at latitude"},
      {refusal<api::Location>(R"({"latitude":1,"longitude":2,"horizontal_accuracy":{}})"),
       "invalid type: map, expected f64 at horizontal_accuracy"},
      {refusal<api::Venue>(R"({"location":{"longitude":2},"title":"T","address":"A"})"),
       "missing field `latitude` at location"},
      {refusal<api::Venue>(R"({"location":null,"title":"T","address":"A"})"),
       "invalid type: null, expected struct Location at location"},
      {refusal<api::Venue>(R"({"location":{"latitude":1,"longitude":true},"title":"T","address":"A"})"),
       "invalid type: boolean `true`, expected f64 at location.longitude"},
      {refusal<api::Venue>(R"({"location":{"latitude":1,"longitude":2},"title":"T"})"), "missing field `address`"},
      {refusal<api::Poll>(R"({"question":"Q","options":[{"text":"a","voter_count":1},{"text":"b","voter_count":"3"}],)"
                          R"("total_voter_count":1,"is_closed":false,"type":"regular"})"),
       "invalid type: string \"3\", expected i64 at options[1].voter_count"},
      {refusal<api::Poll>(R"({"question":"Q","options":[{"voter_count":1}],"total_voter_count":1,)"
                          R"("is_closed":false,"type":"regular"})"),
       "missing field `text` at options[0]"},
      {refusal<api::Poll>(R"({"question":"Q","options":{},"total_voter_count":0,"is_closed":false,"type":"quiz"})"),
       "invalid type: map, expected a sequence at options"},
      {refusal<api::Poll>(R"({"question":"Q","options":[],"total_voter_count":9223372036854775808,)"
                          R"("is_closed":false,"type":"quiz"})"),
       "invalid value: integer `9223372036854775808`, expected i64 at total_voter_count"},
      {refusal<api::Poll>(R"({"question":"Q","options":[],"total_voter_count":0,"is_closed":0,"type":"quiz"})"),
       "invalid type: integer `0`, expected a boolean at is_closed"},
      {refusal<api::Poll>(R"({"question":"Q","options":[],"total_voter_count":0,"is_closed":false})"),
       "missing field `type`"},
      {refusal<api::Poll>(R"({"question":"Q","options":[],"total_voter_count":0,"is_closed":false,"type":"quiz",)"
                          R"("correct_option_id":0.5})"),
       "invalid type: floating point `0.5`, expected i64 at correct_option_id"},
      {refusal<api::Checklist>(R"({"title":"T"})"), "missing field `tasks`"},
      {refusal<api::Checklist>(R"({"title":"T","tasks":[{"text":"a"},{"text":"b","completed_by_user":true}]})"),
       "invalid type: boolean `true`, expected struct User at tasks[1].completed_by_user"},
      {refusal<api::Checklist>(R"({"title":"T","tasks":["a"]})"),
       "invalid type: string \"a\", expected struct ChecklistTask at tasks[0]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error, c.expected);
}

}  // namespace
}  // namespace wispline::tg
