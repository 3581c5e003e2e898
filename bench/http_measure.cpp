// The HTTP facility with many requests to one HTTPS host, and dropping a request
// during a name lookup that hangs. Prints "name: value unit".
//
// http_1000_requests: 1,000 GETs sent in one frame to one host (Python's
// standard-library HTTPS server on loopback, keep-alive), then frames of 1/60 s
// until every answer is in, with the facility's default limits. The trusted
// authorities are the system's bundle plus the test's own, so a connection costs
// what it costs in the field. Figures: connections opened for them (and accepted
// by the server), the process's peak memory (in a process of its own), the longest
// frame (the sending frame included), descriptors still open afterwards.
// http_1000_requests_http2: the same against nghttpd over HTTP/2 (the peak memory
// there is the process's so far).
// http_drop_during_lookup: letting go of a request whose name lookup is hanging,
// and ending an engine with one in flight.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/http.h"
#include "engine/log.h"
#include "tests/peers/bad_network_peer.h"
#include "tests/support/stalling_resolver.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Over HTTP/1.1 to the Python server, or over HTTP/2 to nghttpd when h2Port is set.
void thousandRequests(const peers::BadNetworkPeer& peer, const char* name, int h2Port = 0) {
  constexpr int kCount = 1000;
  engine::Engine e;
  peer.connect(e);
  auto& http = engine::Http::of(e);
  if (h2Port) http.mapHost(peers::BadNetworkPeer::kHost, 443, "127.0.0.1", h2Port);
  // The system's authorities and the test's: what a real bundle costs to load.
  const std::string bundle = std::filesystem::temp_directory_path() / "rinkshot-bench-ca.pem";
  {
    std::ofstream out(bundle);
    std::ifstream system("/etc/ssl/certs/ca-certificates.crt");
    out << system.rdbuf() << "\n" << std::ifstream(peer.caFile()).rdbuf();
  }
  http.setCaFile(bundle);

  const int acceptedBefore = peer.seen()["accepted"]["https"];
  const std::size_t descriptorsBefore = openDescriptors();
  std::vector<std::shared_ptr<engine::HttpRequest>> requests;
  requests.reserve(kCount);
  double longest = 0;
  auto start = Clock::now();
  for (int i = 0; i < kCount; ++i) {
    auto r = std::make_shared<engine::HttpRequest>("GET", peers::BadNetworkPeer::url("/ok"));
    r->setRequestHeader("Content-Type", "application/json");
    r->send();
    requests.push_back(std::move(r));
  }
  e.step(1.0 / 60);
  longest = Ms(Clock::now() - start).count();
  const double sendFrame = longest;
  long frames = 1;
  auto deadline = Clock::now() + std::chrono::seconds(120);
  while (http.inFlight() > 0 && Clock::now() < deadline) {
    auto frameStart = Clock::now();
    e.step(1.0 / 60);
    longest = std::max(longest, Ms(Clock::now() - frameStart).count());
    ++frames;
    std::this_thread::sleep_until(frameStart + std::chrono::microseconds(16667));
  }
  const double total = Ms(Clock::now() - start).count();
  int ok = 0;
  for (auto& r : requests) ok += r->result() == engine::HttpResult::Success;
  requests.clear();
  // The control question's own connection is not one of them.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s/succeeded: %d count\n", name, ok);
  if (!h2Port) {
    const int accepted = int(peer.seen()["accepted"]["https"]) - acceptedBefore - 1;
    std::printf("%s/connections_accepted_by_the_server: %d count\n", name, accepted);
  }
  std::printf("%s/connections_opened: %zu count\n", name, http.connectionsOpened());
  std::printf("%s/peak_memory: %.1f MB\n", name, double(usage.ru_maxrss) / 1024.0);
  std::printf("%s/longest_frame: %.2f ms\n", name, longest);
  std::printf("%s/sending_frame: %.2f ms\n", name, sendFrame);
  std::printf("%s/frames: %ld count\n", name, frames);
  std::printf("%s/total: %.0f ms\n", name, total);
  std::printf("%s/descriptors_left_open: %ld count\n", name,
              long(openDescriptors()) - long(descriptorsBefore));
  std::filesystem::remove(bundle);
}

bool lookupHanging() {
  return testing_support::StallingResolver::started() >
         testing_support::StallingResolver::returned();
}

void pumpUntilLookupHangs(engine::Engine& e) {
  auto end = Clock::now() + std::chrono::seconds(10);
  while (!lookupHanging() && Clock::now() < end) {
    e.step(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void dropDuringLookup() {
  using testing_support::StallingResolver;
  const std::string slow = std::string("https://") + StallingResolver::kName + "/";
  StallingResolver::hold();
  double drop = 0, teardown = 0;
  auto e = std::make_unique<engine::Engine>();
  auto req = std::make_shared<engine::HttpRequest>("GET", slow);
  req->send();
  pumpUntilLookupHangs(*e);
  auto t0 = Clock::now();
  req.reset();
  drop = Ms(Clock::now() - t0).count();

  req = std::make_shared<engine::HttpRequest>("GET", slow);
  req->send();
  pumpUntilLookupHangs(*e);
  t0 = Clock::now();
  e.reset();
  teardown = Ms(Clock::now() - t0).count();
  req.reset();
  StallingResolver::release();
  std::printf("http_drop_during_lookup/request_dropped: %.3f ms\n", drop);
  std::printf("http_drop_during_lookup/engine_ended: %.3f ms\n", teardown);
}

}  // namespace

int main() {
  engine::Log::setEcho(false);
  peers::BadNetworkPeer peer;
  // HTTP/1.1 first: the peak memory is the process's own.
  thousandRequests(peer, "http_1000_requests");
  {
    peers::Http2Peer h2(peer);
    thousandRequests(peer, "http_1000_requests_http2", h2.port());
  }
  dropDuringLookup();
  return 0;
}
