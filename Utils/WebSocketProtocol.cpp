#include "Utils/WebSocketProtocol.h"

#include <cctype>
#include <cstring>

#include "engine/crypto.h"
#include "engine/log.h"
#include "engine/utf8.h"

namespace WebSocketServer {

using engine::Log;

namespace {

const char* kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string trim(std::string_view s) {
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::size_t encodedLength(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Malformed sequences become U+FFFD, so listeners always get valid UTF-8 (text
// that is not plain ASCII only).
std::string sanitizeUtf8(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t from = i;
    char32_t c = engine::utf8::next(text, i);
    // next() also takes longer forms than needed, surrogates and code points past
    // U+10FFFF, none of which is UTF-8.
    if (i - from != encodedLength(c) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = U'\uFFFD';
    appendUtf8(out, c);
  }
  return out;
}

}  // namespace

// The request head is read with the two expressions
//   request line  ^(GET|POST|PUT|DELETE|OPTIONS) (.+) HTTP/([0-9.]+)
//   header line   ([A-Za-z0-9-]+): ?([^\n^\r]+)   (every match over the whole text)
// matched by hand in one pass: std::regex's search for header lines takes time
// quadratic in the length of a run of name characters without a colon (1.6 s for
// an 8 KiB head), and the listener serves one handshake at a time.
RequestHeader::RequestHeader(std::string_view text) {
  constexpr auto npos = std::string_view::npos;
  for (std::string_view m : {"GET", "POST", "PUT", "DELETE", "OPTIONS"}) {
    if (text.size() <= m.size() || !text.starts_with(m) || text[m.size()] != ' ') continue;
    // "." stops at a line end; the greedy target takes the last " HTTP/" that a
    // version follows.
    std::string_view line = text.substr(m.size() + 1);
    line = line.substr(0, line.find_first_of("\r\n"));
    for (std::size_t at = line.rfind(" HTTP/"); at != npos && at > 0;
         at = line.rfind(" HTTP/", at - 1)) {
      std::size_t from = at + 6, end = from;
      while (end < line.size() && ((line[end] >= '0' && line[end] <= '9') || line[end] == '.'))
        ++end;
      if (end == from) continue;
      method = std::string(m);
      uri = trim(line.substr(0, at));
      version = trim(line.substr(from, end - from));
      break;
    }
    break;
  }

  auto isName = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  };
  auto valueEnd = [&](std::size_t from) {
    while (from < text.size() && text[from] != '\n' && text[from] != '\r' && text[from] != '^')
      ++from;
    return from;
  };
  // A match ends at a line end, a "^" or the end, none of them a name character, so
  // each search starts outside a run of name characters; a run matches only when a
  // colon and a value follow it whole.
  for (std::size_t at = 0; at < text.size();) {
    while (at < text.size() && !isName(text[at])) ++at;
    const std::size_t name = at;
    std::size_t nameEnd = at;
    while (nameEnd < text.size() && isName(text[nameEnd])) ++nameEnd;
    if (nameEnd == at) break;
    at = nameEnd;
    if (nameEnd == text.size() || text[nameEnd] != ':') continue;
    std::size_t from = nameEnd + 1, end = from;
    // " ?" takes the blank when a value follows it, else the blank is the value.
    if (from < text.size() && text[from] == ' ' && valueEnd(from + 1) > from + 1)
      end = valueEnd(++from);
    else
      end = valueEnd(from);
    if (end == from) continue;
    headers.emplace(std::string(text.substr(name, nameEnd - name)),
                    trim(text.substr(from, end - from)));
    at = end;
  }
}

std::string OriginOf(std::string_view url) {
  auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return {};
  std::string host(authority);
  std::string lower;
  for (char c : scheme + "://" + host) lower += char(std::tolower(static_cast<unsigned char>(c)));
  // The default port is not part of a browser's Origin header.
  for (auto [s, p] : {std::pair{"https://", ":443"}, std::pair{"http://", ":80"}})
    if (lower.starts_with(s) && lower.ends_with(p)) lower.resize(lower.size() - std::strlen(p));
  return lower;
}

namespace WebSocketProtocol {

bool CheckConnectionHandshake(const RequestHeader& request) {
  auto header = [&](const char* name) -> const std::string* {
    auto it = request.headers.find(name);
    return it == request.headers.end() ? nullptr : &it->second;
  };
  auto fail = [](const char* message) {
    Log::info(message);
    return false;
  };
  if (request.method != "GET") return fail("Request does not begin with GET.");
  if (!header("Host")) return fail("Request does not have a Host.");
  if (auto* v = header("Upgrade"); !v || *v != "websocket")
    return fail("Request does not have Upgrade: websocket.");
  if (auto* v = header("Connection"); !v || v->find("Upgrade") == std::string::npos)
    return fail("Request does not have Connection: Upgrade.");
  if (!header("Sec-WebSocket-Key")) return fail("Request does not have Sec-WebSocket-Key");
  if (auto* v = header("Sec-WebSocket-Version"); !v || *v != "13")
    return fail("Request does not have Sec-WebSocket-Version: 13");
  return true;
}

std::string AcceptValue(std::string_view key) {
  return engine::crypto::base64(engine::crypto::sha1(std::string(key) + kAcceptGuid));
}

std::string CreateHandshakeReply(const RequestHeader& request) {
  auto it = request.headers.find("Sec-WebSocket-Key");
  std::string key = it == request.headers.end() ? std::string() : it->second;
  return "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
         "Sec-WebSocket-Accept: " +
         AcceptValue(key) + "\r\n\r\n";
}

WebSocketDataFrame CreateDataFrame() {
  return {};
}

void ParseDataFrameHead(const std::uint8_t* bytes, WebSocketDataFrame& frame) {
  frame.fin = (bytes[0] & 0x80) != 0;
  frame.opcode = bytes[0] & 0x0F;
  frame.mask = (bytes[1] & 0x80) != 0;
  frame.length = bytes[1] & 0x7F;
  frame.offset = 2;
}

std::uint64_t ParseDataFrameLength(const std::uint8_t* bytes, WebSocketDataFrame& frame) {
  if (frame.length == 127) {
    std::uint64_t n = 0;
    for (int i = 2; i < 10; ++i) n = (n << 8) | bytes[i];
    frame.length = static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
    frame.offset = 10;
    return n;
  }
  if (frame.length == 126) {
    frame.length = (bytes[2] << 8) | bytes[3];
    frame.offset = 4;
  }
  return std::uint64_t(frame.length);
}

std::string DecodeText(const WebSocketDataFrame& frame) {
  if (frame.length <= 0 || !frame.mask) return {};
  std::size_t start = std::size_t(frame.offset) + 4, n = std::size_t(frame.length);
  if (frame.data.size() < start + n) return {};
  const std::uint8_t* key = frame.data.data() + frame.offset;
  const std::uint8_t* in = frame.data.data() + start;
  std::string text(reinterpret_cast<const char*>(in), n);
  // Eight bytes at a time: the key repeated twice.
  std::uint32_t k4;
  std::memcpy(&k4, key, 4);
  std::uint64_t k8 = (std::uint64_t(k4) << 32) | k4;
  std::uint64_t high = 0;  // any byte of 0x80 or above: not plain ASCII
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    w ^= k8;
    high |= w;
    std::memcpy(text.data() + i, &w, 8);
  }
  for (; i < n; ++i) {
    text[i] = char(text[i] ^ key[i & 3]);
    high |= static_cast<unsigned char>(text[i]);
  }
  if ((high & 0x8080808080808080ull) == 0) return text;
  return sanitizeUtf8(std::move(text));
}

std::optional<std::string> AnswerHandshake(std::string_view head, std::string_view allowedOrigin) {
  RequestHeader request(head);
  if (!CheckConnectionHandshake(request)) return std::nullopt;
  if (!allowedOrigin.empty()) {
    auto it = request.headers.find("Origin");
    if (it == request.headers.end() || OriginOf(it->second) != allowedOrigin) {
      Log::info("Request does not come from the allowed Origin.");
      return std::nullopt;
    }
  }
  return CreateHandshakeReply(request);
}

FrameRead ReadDataFrame(ByteSource& in, std::size_t maxFrameBytes, WebSocketDataFrame& frame) {
  frame = CreateDataFrame();
  auto& d = frame.data;
  d.reserve(14);
  if (!in.readExact(d, 2)) return FrameRead::Lost;
  ParseDataFrameHead(d.data(), frame);
  if (frame.length == 126 && !in.readExact(d, 2)) return FrameRead::Lost;
  if (frame.length == 127 && !in.readExact(d, 8)) return FrameRead::Lost;
  std::uint64_t length = ParseDataFrameLength(d.data(), frame);
  if (length > maxFrameBytes) return FrameRead::TooLarge;
  if (frame.mask && !in.readExact(d, 4)) return FrameRead::Lost;
  if (length > 0) {
    d.reserve(d.size() + length);
    if (!in.readExact(d, length)) return FrameRead::Lost;
  }
  return FrameRead::Frame;
}

}  // namespace WebSocketProtocol

}  // namespace WebSocketServer
