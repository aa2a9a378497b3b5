// Bytes per second through kit::json::parse, against Boost.JSON's own DOM
// parser on the same bytes (which merges repeated keys and rounds numbers,
// so it does less than the kit's reader).
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include "json_fixtures.h"
#include "kit/json/read.h"

namespace {

const std::string& chat_items() {
  static const std::string text = bench::new_chat_items_event();
  return text;
}

const std::string& profile_image() {
  static const std::string text = bench::profile_image_event();
  return text;
}

template <const std::string& (*Fixture)()>
void BM_JsonParse(benchmark::State& state) {
  const std::string& text = Fixture();
  for (auto _ : state) {
    auto result = kit::json::parse(text);
    if (!result) state.SkipWithError(result.error().text().c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

template <const std::string& (*Fixture)()>
void BM_BoostJsonDomParse(benchmark::State& state) {
  const std::string& text = Fixture();
  for (auto _ : state) {
    boost::json::value value = boost::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_JsonParse<chat_items>)->Name("json_parse/new_chat_items");
BENCHMARK(BM_BoostJsonDomParse<chat_items>)->Name("json_parse/new_chat_items/boost_dom_reference");
BENCHMARK(BM_JsonParse<profile_image>)->Name("json_parse/profile_image");
BENCHMARK(BM_BoostJsonDomParse<profile_image>)->Name("json_parse/profile_image/boost_dom_reference");

}  // namespace
