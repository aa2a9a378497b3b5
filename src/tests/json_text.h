// JSON in tests: a value from a literal text, and a value as compact text with
// its keys sorted, for comparing request parameters and records.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "kit/json/read.h"
#include "kit/json/write.h"

namespace wispline::tests {

inline kit::json::Value json(std::string_view text) {
  auto parsed = kit::json::parse(text);
  if (!parsed) throw std::runtime_error("bad test JSON: " + parsed.error().text() + " in " + std::string(text));
  return std::move(parsed).value();
}

inline std::string text_of(const kit::json::Value& v) {
  return kit::json::to_string(v, kit::json::Style::Compact, kit::json::Order::Sorted);
}

}  // namespace wispline::tests
