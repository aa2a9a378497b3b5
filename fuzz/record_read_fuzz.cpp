// Reads arbitrary bytes as a reply envelope, as a connection plan (the
// deepest union of the records: plans within plans, contacts, connections),
// as a chat, and as the connection-plan, reaction and file-cancellation
// reply records and their envelopes. Nothing may crash; a union reading never
// fails; an envelope that is neither a result nor an error keeps the whole
// value; every value read prints in both layouts; a profile that reads writes
// back to text that reads again, and stays the same from the first round on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "api_types/chats.h"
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

template <class T>
void print_both(const T& value) {
  (void)kit::record::debug(value);
  (void)kit::record::debug(value, Layout::Pretty);
}

// A union with a fallback reads whatever the value is.
template <class T>
void read_union(const kit::json::Value& tree) {
  T value;
  kit::record::ReadError error;
  if (!kit::record::read(tree, value, error)) fail("a union with a fallback failed to read");
  print_both(value);
}

// A reply record may fail to read; when it reads, it prints.
template <class T>
void read_record(const kit::json::Value& tree) {
  T value;
  kit::record::ReadError error;
  if (kit::record::read(tree, value, error)) print_both(value);
}

// An envelope always reads: a result or an error prints, anything else is
// the whole value.
template <class Payload>
void read_as_envelope(const kit::json::Value& tree) {
  const auto shape = api::read_envelope<Payload>(tree);
  using Shape = api::FfiResponseShape<Payload>;
  if (const auto* result = std::get_if<typename Shape::Result>(&shape.value)) {
    print_both(result->result);
  } else if (const auto* error = std::get_if<typename Shape::Error>(&shape.value)) {
    print_both(*error->error);
  } else if (std::get<kit::record::Undocumented>(shape.value).value != kit::record::canonical(tree)) {
    fail("an envelope kept something other than the whole reply");
  }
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

  read_union<api::ConnectionPlan>(tree);
  read_union<api::ChatInfo>(tree);
  read_record<api::ConnectionPlanResponse>(tree);
  read_record<api::ChatItemReactionResponse>(tree);
  read_record<api::SndFileCancelledResponse>(tree);
  read_as_envelope<api::ApiConnectPlanResponse>(tree);
  read_as_envelope<api::ApiChatItemReactionResponse>(tree);
  read_as_envelope<api::CancelFileResponse>(tree);

  // A profile writes to text that reads again. One pass may change it: a
  // kind that fell back because of a repeated key is written as its kept
  // value, which has the key once and may then read as the kind. From then
  // on, writing and reading change nothing.
  api::Profile profile;
  kit::record::ReadError error;
  if (kit::record::read(tree, profile, error)) {
    api::Profile once = round_trip(profile);
    api::Profile twice = round_trip(once);
    if (kit::record::debug(twice) != kit::record::debug(once)) fail("a written profile changed on its way round");
  }
  return 0;
}
