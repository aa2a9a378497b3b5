// The Telegram listener on loopback against the local Bot API stand-in.
//
//   BM_TgListener_Burst  bursts of 1,000 updates over 100 chats (10 each,
//                        interleaved) from the stand-in, through getUpdates,
//                        reading, the per-chat workers and the message
//                        handler, until the 1,000 bridge items are taken from
//                        the bridge loop's queue; each chat's order is checked
//   BM_TgListener_Raw    the reference: the same bursts fetched with plain
//                        getUpdates calls of the same client, without reading
//                        or dispatching the updates
//
// items_per_second is updates per second.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

#include <benchmark/benchmark.h>

#include "botapi_standin/standin.h"
#include "botapi_standin/standin_bot.h"
#include "bridge/command.h"
#include "kit/async/runtime.h"
#include "kit/json/read.h"
#include "tg/bot/listener.h"

namespace {

namespace net = boost::asio;
namespace bot = wispline::tg::bot;
namespace api = wispline::tg::api;
using wispline::bridge::BridgeCommand;
using wispline::tests::botapi::BotApiStandin;

constexpr std::string_view kToken = "123456789:AAH-bench-token";
constexpr int kChats = 100;
constexpr int kPerChat = 10;
constexpr int kBurst = kChats * kPerChat;

api::Bot make_bot(const BotApiStandin& standin) { return wispline::tests::botapi::standin_bot(standin, kToken); }

// Burst `round`: message ids grow per chat from round to round.
std::vector<kit::json::Value> burst(int round) {
  std::vector<kit::json::Value> out;
  out.reserve(kBurst);
  for (int m = 0; m < kPerChat; ++m) {
    for (int c = 1; c <= kChats; ++c) {
      const std::string id = std::to_string(round * kPerChat + m + 1);
      const std::string chat = std::to_string(c);
      out.push_back(std::move(kit::json::parse(R"({"message":{"message_id":)" + id + R"(,"date":1700000000,"chat":{"id":)" +
                                               chat + R"(,"type":"private","first_name":"U"},"from":{"id":)" + chat +
                                               R"(,"is_bot":false,"first_name":"U","username":"u)" + chat +
                                               R"("},"text":"message )" + id + R"("}})"))
                        .value());
    }
  }
  return out;
}

void BM_TgListener_Burst(benchmark::State& state) {
  BotApiStandin standin{std::string(kToken)};
  auto [to_qnc, bridge_rx] = kit::async::unbounded<BridgeCommand>();
  auto [cmd_tx, cmd_rx] = kit::async::unbounded<bot::Command>();
  kit::async::Runtime runtime{4};
  runtime.spawn(bot::event_listener(make_bot(standin), to_qnc, bot::BotController(cmd_tx)));

  std::map<std::int64_t, std::int32_t> last_id;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto updates = burst(round++);
    while (cmd_rx.try_recv()) {
    }
    state.ResumeTiming();
    for (auto& u : updates) standin.push_update(std::move(u));
    for (int i = 0; i < kBurst; ++i) {
      auto got = bridge_rx.recv_until(std::chrono::steady_clock::now() + std::chrono::seconds(10));
      if (!got) {
        state.SkipWithError("an item did not arrive");
        return;
      }
      const auto* m = std::get<BridgeCommand::TgItem>(got.item->kind).item.get_if<wispline::tg::OutboundMsgData>();
      if (m == nullptr || m->id <= last_id[m->chat_id]) {
        state.SkipWithError("a chat's items arrived out of order");
        return;
      }
      last_id[m->chat_id] = m->id;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_TgListener_Burst)->Unit(benchmark::kMillisecond)->UseRealTime();

net::awaitable<int> fetch(const api::Bot& client, std::int64_t& offset, int wanted) {
  int got = 0;
  while (got < wanted) {
    kit::json::Object params{{"offset", offset}, {"timeout", std::int64_t{10}}};
    auto call = client.call("getUpdates", kit::json::Value(std::move(params)));
    auto answer = co_await std::move(call);
    if (!answer || !answer->is_array()) co_return -1;
    for (const auto& u : answer->as_array()) {
      offset = kit::json::find(u.as_object(), "update_id")->as_int() + 1;
      ++got;
    }
  }
  co_return got;
}

void BM_TgListener_Raw(benchmark::State& state) {
  BotApiStandin standin{std::string(kToken)};
  const api::Bot client = make_bot(standin);
  kit::async::Runtime runtime{1};
  std::int64_t offset = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto updates = burst(round++);
    state.ResumeTiming();
    for (auto& u : updates) standin.push_update(std::move(u));
    if (runtime.block_on(fetch(client, offset, kBurst)) != kBurst) {
      state.SkipWithError("getUpdates failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_TgListener_Raw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
