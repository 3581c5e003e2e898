// Frame cost of the HTTP request facility with 200 requests in flight against the
// reference backend on loopback (each held open by the server), and what one frame
// allocates meanwhile.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "GamingApi/GamingAPIConfig.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "tests/peers/backend_peer.h"


namespace {

constexpr int kInFlight = 200;

void BM_HttpFrame200InFlight(benchmark::State& state) {
  engine::Log::setEcho(false);
  peers::BackendPeer peer;
  engine::Engine e;
  peer.connect(e);
  auto& http = engine::Http::of(e);
  // Every one of them on a connection of its own, past the usual caps: the frame's
  // cost with that many sockets to watch.
  http.setConnectionLimits(kInFlight, kInFlight);
  // Every request is held by the server well past the measurement.
  peer.fault({{"kind", "wait"}, {"ms", 30000}, {"count", kInFlight}});
  std::vector<std::shared_ptr<engine::HttpRequest>> requests;
  for (int i = 0; i < kInFlight; ++i) {
    auto r = std::make_shared<engine::HttpRequest>("GET", GamingAPI::GamingAPIConfig::GameInfoUrl());
    r->setRequestHeader("Content-Type", "application/json");
    r->send();
    requests.push_back(std::move(r));
  }
  // Until the server holds all of them (connections made, TLS done, requests sent).
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (peer.requests().size() < std::size_t(kInFlight) && std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 20; ++i) {
      http.frameStart();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (http.inFlight() != std::size_t(kInFlight) ||
      peer.requests().size() < std::size_t(kInFlight)) {
    state.SkipWithError("the requests did not all reach the server");
    return;
  }
  for (int i = 0; i < 10; ++i) http.frameStart();
  long before = bench::allocations();
  long frames = 0;
  for (auto _ : state) {
    http.frameStart();
    ++frames;
  }
  state.counters["in_flight"] = double(http.inFlight());
  state.counters["allocs_per_frame"] = double(bench::allocations() - before) / double(frames);
  requests.clear();
}
BENCHMARK(BM_HttpFrame200InFlight)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
