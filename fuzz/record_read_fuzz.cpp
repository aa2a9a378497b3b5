// Reads arbitrary bytes as a reply envelope and as a connection plan, the
// deepest union of the records (plans within plans, contacts, connections).
// Nothing may crash; a union reading never fails; every value read prints in
// both layouts; a profile that reads writes back to text that reads again,
// and stays the same from the first round on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "api_types/plans.h"
#include "api_types/responses.h"
#include "kit/json/read.h"
#include "kit/record/debug.h"
#include "kit/record/read.h"
#include "kit/record/write.h"

namespace {

namespace api = quilloxide::api_types;
using kit::record::Layout;

void fail(const char* what) {
  std::fprintf(stderr, "record_read_fuzz: %s\n", what);
  std::abort();
}

api::Profile round_trip(const api::Profile& profile) {
  std::string written;
  if (profile.serialize(written)) fail("a profile that was read failed to write");
  auto again = kit::json::parse(written);
  if (!again.ok()) fail("a written profile does not parse");
  api::Profile reread;
  kit::record::ReadError error;
  if (!kit::record::read(*again, reread, error)) fail("a written profile does not read");
  return reread;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto reply = api::read_reply<api::ApiUpdateProfileResponse>(text);
  auto parsed = kit::json::parse(text);
  if (parsed.ok() != std::holds_alternative<api::FfiResponseShape<api::ApiUpdateProfileResponse>>(reply)) {
    fail("the envelope disagrees with the parser on what is JSON");
  }
  if (!parsed.ok()) return 0;
  const kit::json::Value& tree = *parsed;

  api::ConnectionPlan plan;
  kit::record::ReadError error;
  if (!kit::record::read(tree, plan, error)) fail("a union with a fallback failed to read");
  (void)kit::record::debug(plan);
  (void)kit::record::debug(plan, Layout::Pretty);

  // A profile writes to text that reads again. One pass may change it: a
  // kind that fell back because of a repeated key is written as its kept
  // value, which has the key once and may then read as the kind. From then
  // on, writing and reading change nothing.
  api::Profile profile;
  if (kit::record::read(tree, profile, error)) {
    api::Profile once = round_trip(profile);
    api::Profile twice = round_trip(once);
    if (kit::record::debug(twice) != kit::record::debug(once)) fail("a written profile changed on its way round");
  }
  return 0;
}
