#pragma once
// The WebSocket protocol pieces of the local callback server (RFC 6455, server
// side): the upgrade request and its reply, and the frames a peer sends. No
// sockets here: frames come through a ByteSource, so the fuzzing harness feeds
// them bytes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace WebSocketServer {

enum class WebSocketOpCode : std::int32_t {
  Continuation = 0,
  Text = 1,
  Binary = 2,
  Close = 8,
  Ping = 9,
  Pong = 10
};

// One frame as read: head, extended length, masking key and payload in data.
struct WebSocketDataFrame {
  bool fin = false;
  bool mask = false;
  std::int32_t opcode = 0;
  std::int32_t length = 0;  // payload bytes
  std::int32_t offset = 0;  // where the masking key begins (the payload when unmasked)
  std::vector<std::uint8_t> data;
};

// An HTTP request head: the request line and the header lines. Header names are
// compared exactly; a repeated name keeps its first value.
class RequestHeader {
 public:
  explicit RequestHeader(std::string_view data);
  std::string method, uri, version;
  std::map<std::string, std::string> headers;
};

namespace WebSocketProtocol {
// Every condition of an upgrade request; logs the first that fails.
bool CheckConnectionHandshake(const RequestHeader& request);
// The 101 reply with its accept value.
std::string CreateHandshakeReply(const RequestHeader& request);
std::string AcceptValue(std::string_view key);
WebSocketDataFrame CreateDataFrame();
void ParseDataFrameHead(const std::uint8_t* bytes, WebSocketDataFrame& frame);
// Sets length and offset for the 16- and 64-bit forms; returns the full length
// (the 64-bit form keeps only its low 32 bits in length).
std::uint64_t ParseDataFrameLength(const std::uint8_t* bytes, WebSocketDataFrame& frame);
// The unmasked payload as UTF-8 (malformed bytes read as U+FFFD); empty for an
// unmasked or empty frame.
std::string DecodeText(const WebSocketDataFrame& frame);

// The answer to a request head read up to its blank line: the 101 reply, or none
// when a condition fails or a browser's page is not from allowedOrigin (empty:
// not checked); the failure is logged.
std::optional<std::string> AnswerHandshake(std::string_view head, std::string_view allowedOrigin);

// Where a connection's frames come from: appends exactly n more bytes to into,
// false when they never come. A connection reads its socket through one; the
// fuzzing harness reads plain bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual bool readExact(std::vector<std::uint8_t>& into, std::size_t n) = 0;
};
enum class FrameRead { Frame, Lost, TooLarge };
// One frame, read part by part (head, extended length, key, payload); a payload
// over maxFrameBytes is not read (TooLarge).
FrameRead ReadDataFrame(ByteSource& in, std::size_t maxFrameBytes, WebSocketDataFrame& frame);
}  // namespace WebSocketProtocol

// The origin ("scheme://host[:port]") of an absolute URL, lowercased scheme and
// host, default port left out; empty when the text is not such a URL.
std::string OriginOf(std::string_view url);

}  // namespace WebSocketServer
