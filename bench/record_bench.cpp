// Typed reads of chat core replies (parse, then read the records), side by
// side with the raw parse of the same bytes in the same run.
#include <string>

#include <benchmark/benchmark.h>

#include "api_types/responses.h"
#include "json_fixtures.h"
#include "kit/json/read.h"

namespace {

namespace api = quilloxide::api_types;

// A contacts list of 20 contacts, each with its connection and preferences.
const std::string& contacts_list() {
  static const std::string text = [] {
    std::string out = R"({"result":{"type":"contactsList","user":)" + bench::user_json() + R"(,"contacts":[)";
    for (int i = 0; i < 20; ++i) {
      if (i > 0) out += ',';
      out += bench::contact_json(10 + i, i % 2 == 0 ? "alice" : "bob", "");
    }
    return out + "]}}";
  }();
  return text;
}

// The reply to sending 20 messages: the user and 20 chat items with their chats.
const std::string& new_chat_items() {
  static const std::string text = [] {
    std::string out = R"({"result":{"type":"newChatItems","user":)" + bench::user_json() + R"(,"chatItems":[)";
    for (int i = 0; i < 20; ++i) {
      if (i > 0) out += ',';
      out += bench::chat_item_json(i);
    }
    return out + "]}}";
  }();
  return text;
}

// A profile update whose new profile carries a 1 MB data-URI picture.
const std::string& profile_image() {
  static const std::string text = [] {
    const std::string image = "data:image/jpg;base64," + bench::base64_noise((std::size_t{1} << 20) / 4 * 3, 7);
    return R"({"result":{"type":"userProfileUpdated","user":)" + bench::user_json() +
           R"(,"fromProfile":)" + bench::profile_json(1, "bridge", "") +
           R"(,"toProfile":)" + bench::profile_json(1, "bridge", image) +
           R"(,"updateSummary":{"updateSuccesses":0,"updateFailures":0,"changedContacts":[]}}})";
  }();
  return text;
}

template <const std::string& (*Fixture)()>
void BM_RawParse(benchmark::State& state) {
  const std::string& text = Fixture();
  for (auto _ : state) {
    auto result = kit::json::parse(text);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

template <class Response, const std::string& (*Fixture)()>
void BM_TypedRead(benchmark::State& state) {
  const std::string& text = Fixture();
  {
    auto reply = api::read_reply<Response>(text);
    auto* shape = std::get_if<api::FfiResponseShape<Response>>(&reply);
    if (shape == nullptr || !std::holds_alternative<typename api::FfiResponseShape<Response>::Result>(shape->value)) {
      state.SkipWithError("the fixture does not read as its response");
      return;
    }
  }
  for (auto _ : state) {
    auto reply = api::read_reply<Response>(text);
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_RawParse<new_chat_items>)->Name("reply/new_chat_items/raw_parse_reference");
BENCHMARK(BM_TypedRead<api::ApiSendMessagesResponse, new_chat_items>)->Name("reply/new_chat_items/typed_read");
BENCHMARK(BM_RawParse<contacts_list>)->Name("reply/contacts_list/raw_parse_reference");
BENCHMARK(BM_TypedRead<api::ApiListContactsResponse, contacts_list>)->Name("reply/contacts_list/typed_read");
BENCHMARK(BM_RawParse<profile_image>)->Name("reply/profile_image/raw_parse_reference");
BENCHMARK(BM_TypedRead<api::ApiUpdateProfileResponse, profile_image>)->Name("reply/profile_image/typed_read");

}  // namespace
