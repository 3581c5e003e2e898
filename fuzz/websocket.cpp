// What a peer sends the local callback server: a request head up to its blank line,
// then frames. Any head either gets a 101 reply carrying its key's accept value or
// none; the frames after it are read as the connection reads them, until the bytes
// run out, a frame is over the limit or one closes; every frame holds exactly its
// parts and every text message is valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Utils/WebSocketServer.h"
#include "engine/log.h"

namespace {

using namespace ::WebSocketServer;

// The server's defaults.
constexpr std::size_t kMaxHandshakeBytes = 8192;
constexpr std::size_t kMaxFrameBytes = 1 << 20;
// The relay page's origin, as the desktop login sets it.
constexpr std::string_view kRelayOrigin = "https://relay.rinkshot.invalid";

class Bytes : public WebSocketProtocol::ByteSource {
 public:
  explicit Bytes(std::string_view bytes) : rest_(bytes) {}
  bool readExact(std::vector<std::uint8_t>& into, std::size_t n) override {
    if (n > rest_.size()) return false;
    into.insert(into.end(), rest_.begin(), rest_.begin() + std::ptrdiff_t(n));
    rest_.remove_prefix(n);
    return true;
  }

 private:
  std::string_view rest_;
};

// Strict UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      auto cont = static_cast<unsigned char>(s[i + k]);
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    const std::size_t shortest = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (n != shortest || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    i += n;
  }
  return true;
}

void checkHandshake(std::string_view head, std::string_view origin) {
  auto reply = WebSocketProtocol::AnswerHandshake(head, origin);
  if (!reply) return;
  RequestHeader request(head);
  const std::string expected =
      "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
      "Sec-WebSocket-Accept: " +
      WebSocketProtocol::AcceptValue(request.headers.at("Sec-WebSocket-Key")) + "\r\n\r\n";
  if (*reply != expected || request.method != "GET") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::setEcho(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The head as the connection reads it: up to and including the blank line, within
  // the limit. Without one, the whole input is tried as a head and as frames.
  auto end = input.substr(0, kMaxHandshakeBytes).find("\r\n\r\n");
  std::string_view head = end == std::string_view::npos ? input.substr(0, kMaxHandshakeBytes)
                                                        : input.substr(0, end + 4);
  checkHandshake(head, "");
  checkHandshake(head, kRelayOrigin);

  Bytes frames(end == std::string_view::npos ? input : input.substr(end + 4));
  WebSocketDataFrame frame;
  for (;;) {
    auto read = WebSocketProtocol::ReadDataFrame(frames, kMaxFrameBytes, frame);
    if (read != WebSocketProtocol::FrameRead::Frame) break;
    if (frame.length < 0 || frame.data.size() != std::size_t(frame.offset) + (frame.mask ? 4 : 0) +
                                                     std::size_t(frame.length))
      std::abort();
    if (!frame.fin) continue;
    if (frame.opcode == int(WebSocketOpCode::Text) &&
        !validUtf8(WebSocketProtocol::DecodeText(frame)))
      std::abort();
    if (frame.opcode == int(WebSocketOpCode::Close)) break;
  }
  return 0;
}
