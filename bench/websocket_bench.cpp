// Reading a handshake's request head: a browser's upgrade request, and the worst
// 8 KiB head the server takes (one run of name characters without a colon), which
// the listener must get through before it serves the next client.
#include <benchmark/benchmark.h>

#include <string>

#include "Utils/WebSocketProtocol.h"

namespace {

void readHead(benchmark::State& state, const std::string& head) {
  for (auto _ : state) {
    WebSocketServer::RequestHeader request(head);
    benchmark::DoNotOptimize(request.headers.size());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(head.size()));
}

void BM_RequestHeaderBrowser(benchmark::State& state) {
  readHead(
      state,
      "GET /?port=8000 HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nConnection: Upgrade\r\n"
      "Pragma: no-cache\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\nUpgrade: websocket\r\n"
      "Origin: https://relay.rinkshot.invalid\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: x3JJHMbDL1EzLkh9GBhXDw==\r\n"
      "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n\r\n");
}
BENCHMARK(BM_RequestHeaderBrowser);

void BM_RequestHeader8KiBWithoutColon(benchmark::State& state) {
  readHead(state, "GET /" + std::string(8150, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n");
}
BENCHMARK(BM_RequestHeader8KiBWithoutColon)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
