// 70,000-byte text frames a second through the game's WebSocket server and
// through Node's ws server, fed by the same Node ws client on this machine.
// Prints "name: value unit"; the ratio is ours over theirs, measured in one run
// (best of five rounds each, so a busy moment elsewhere counts less).
//
// Ours: from the connection's Open event to the last message raised on the main
// thread, which steps frames as fast as it can. Theirs: from the connection to
// the last 'message' event in the ws server.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "Utils/WebSocketServer.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 5000;
constexpr int kSize = 70000;

std::string node(const std::string& args) {
  return std::string(NODE_EXECUTABLE) + " " + BENCH_DIR + "/ws_peer.js " + args;
}

double ours() {
  engine::Engine eng;
  auto& s = eng.createObject("Server").addComponent<WebSocketServer::WebSocketServer>();
  int got = 0;
  std::size_t bytes = 0;
  Clock::time_point opened, last;
  s.onOpen.add([&](WebSocketServer::WebSocketConnection&) { opened = Clock::now(); });
  s.onMessage.add([&](const WebSocketServer::WebSocketMessage& m) {
    ++got;
    bytes += m.data.size();
    last = Clock::now();
  });
  while (s.boundPort() == 0) {
    eng.step(1.0 / 60);
    usleep(1000);
  }
  std::string cmd = node("client ws://127.0.0.1:" + std::to_string(s.boundPort()) + " " +
                         std::to_string(kFrames) + " " + std::to_string(kSize)) + " &";
  if (std::system(cmd.c_str()) != 0) return -1;
  auto deadline = Clock::now() + std::chrono::seconds(120);
  while (got < kFrames && Clock::now() < deadline) eng.step(1.0 / 60);
  if (got < kFrames || bytes != std::size_t(kFrames) * kSize) return -1;
  return std::chrono::duration<double>(last - opened).count();
}

double theirs() {
  FILE* server = popen(node("server " + std::to_string(kFrames)).c_str(), "r");
  if (!server) return -1;
  int port = 0;
  double ms = -1;
  char line[128];
  while (std::fgets(line, sizeof line, server)) {
    if (std::sscanf(line, "port %d", &port) == 1) {
      std::string cmd = node("client ws://127.0.0.1:" + std::to_string(port) + " " +
                             std::to_string(kFrames) + " " + std::to_string(kSize)) + " &";
      if (std::system(cmd.c_str()) != 0) break;
    }
    if (std::sscanf(line, "ms %lf", &ms) == 1) break;
  }
  pclose(server);
  return ms < 0 ? -1 : ms / 1000.0;
}

}  // namespace

int main() {
  engine::Log::setEcho(false);
  double best[2] = {1e9, 1e9};
  for (int round = 0; round < 5; ++round) {
    double a = ours(), b = theirs();
    if (a <= 0 || b <= 0) {
      std::fprintf(stderr, "websocket_measure: a round failed\n");
      return 1;
    }
    best[0] = std::min(best[0], a);
    best[1] = std::min(best[1], b);
  }
  double oursRate = kFrames / best[0], theirsRate = kFrames / best[1];
  std::printf("websocket_70000_byte_frames_ours: %.0f frames/s\n", oursRate);
  std::printf("websocket_70000_byte_frames_node_ws: %.0f frames/s\n", theirsRate);
  std::printf("websocket_70000_byte_frames_ratio: %.2f ours/node\n", oursRate / theirsRate);
  return 0;
}
