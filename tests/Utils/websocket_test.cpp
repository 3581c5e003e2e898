// The local callback server: the WebSocket protocol pieces, the server against
// Node's ws client and a raw socket client, and the socket host's port probe.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Utils/SocketServer.h"
#include "Utils/WebSocketServer.h"
#include "engine/engine.h"
#include "engine/net.h"
#include "tests/peers/backend_peer.h"
#include "tests/support/runner.h"

namespace {

using namespace ::WebSocketServer;
namespace net = engine::net;

// Character k is 'a' + (31k + seed) mod 26, so seed 1 starts "bgl" and the letters repeat after
// 26. The Node client's "pattern" step is given the same size and seed and has to build the same
// string, because the tests compare what arrives with this function's result.
std::string pattern(std::size_t size, int seed) {
  std::string s(size, '\0');
  for (std::size_t k = 0; k < size; ++k) s[k] = char('a' + (k * 31 + std::size_t(seed)) % 26);
  return s;
}

// A masked client frame.
std::string clientFrame(int opcode, std::string_view payload, bool fin = true, bool masked = true) {
  std::string f;
  // The top bit is FIN and the low four bits are the opcode; the reserved bits stay zero. A final
  // text frame starts with 0x81, and the same frame with fin false starts with 0x01.
  f += char((fin ? 0x80 : 0) | opcode);
  std::size_t n = payload.size();
  // The mask flag shares its byte with the 7-bit length, so it is combined with whichever length
  // form is chosen below.
  char maskBit = masked ? char(0x80) : 0;
  // Up to 125 the length sits in the second byte itself. The values 126 and 127 there announce a
  // 2-byte or an 8-byte length instead, high byte first: a masked 5000-byte payload gives FE 13
  // 88.
  if (n < 126) {
    f += char(maskBit | char(n));
  } else if (n < 65536) {
    f += char(maskBit | 126);
    f += char(n >> 8);
    f += char(n & 0xFF);
  } else {
    f += char(maskBit | 127);
    // Widening to 64 bits first keeps the shift by 56 defined even where size_t has 32 bits. 70000
    // is 0x11170 and goes out as 00 00 00 00 00 01 11 70.
    for (int i = 7; i >= 0; --i) f += char((std::uint64_t(n) >> (8 * i)) & 0xFF);
  }
  // A fixed key makes the bytes on the wire the same in every run. The key goes between the length
  // and the payload, and only when the mask bit is set.
  const char key[4] = {0x12, 0x34, 0x56, 0x78};
  if (masked) f.append(key, 4);
  // Masking is an XOR with the key byte at i mod 4, counted from the start of the payload, so the
  // receiver undoes it with the same operation.
  for (std::size_t i = 0; i < n; ++i) f += masked ? char(payload[i] ^ key[i % 4]) : payload[i];
  return f;
}

// extra must consist of whole header lines, each with its own "\r\n", since the blank line that
// ends the head is appended directly after it. A version other than 13 makes a request that is
// well formed and still refused.
std::string upgradeRequest(int port, const std::string& extra = "",
                           const std::string& version = "13") {
  return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: " +
         version + "\r\n" + extra + "\r\n";
}

// ---- protocol pieces ----

TEST(WebSocketProtocol, AcceptValueAndReplyFollowTheRfc) {
  // The pair is the protocol's well-known sample key and its answer. Every request from
  // upgradeRequest carries this key, so the same accept value appears in the reply below.
  EXPECT_EQ(WebSocketProtocol::AcceptValue("dGhlIHNhbXBsZSBub25jZQ=="),
            "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  RequestHeader request(upgradeRequest(8000));
  EXPECT_EQ(WebSocketProtocol::CreateHandshakeReply(request),
            "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
}

TEST(WebSocketProtocol, RequestHeaderParsesLinesAndKeepsTheFirstOfARepeatedName) {
  // The extra spaces around "a.test" must be trimmed, and the second X-A line must not replace the
  // first.
  RequestHeader r("GET /chat?x=1 HTTP/1.1\r\nHost:  a.test \r\nX-A: one^two\r\nX-A: second\r\n\r\n");
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.uri, "/chat?x=1");
  EXPECT_EQ(r.version, "1.1");
  EXPECT_EQ(r.headers.at("Host"), "a.test");
  EXPECT_EQ(r.headers.at("X-A"), "one");  // a value ends at "^"
  // A head without a known method and version is not an error at this stage: the request fields
  // just stay empty, and the handshake check can refuse it later.
  RequestHeader none("HELLO\r\n\r\n");
  EXPECT_EQ(none.method, "");
}

// The head is read as the request-line and header-line expressions read it, in
// one pass: the same fields for odd heads and for many random ones made of the
// characters that matter.
TEST(WebSocketProtocol, RequestHeaderReadsWhatTheTwoExpressionsMatch) {
  // The reference reading: both expressions are run over the whole text and their captures
  // trimmed, and RequestHeader must give the same fields for each head.
  auto byRegex = [](const std::string& text) {
    static const std::regex requestLine("^(GET|POST|PUT|DELETE|OPTIONS) (.+) HTTP/([0-9.]+)");
    // The second ^ inside the brackets is a literal character, so a value stops at "^" as well as
    // at a line end. Nothing ties the name to the start of a line: "D:d^e:f" gives D = "d" and
    // then e = "f", and "/a:b HTTP/1.1" in a request line gives a header named a.
    static const std::regex headerLine("([A-Za-z0-9-]+): ?([^\n^\r]+)");
    auto trim = [](std::string s) {
      // isspace is undefined for negative values, which a plain char can hold for bytes above
      // 0x7F; the cast avoids that.
      auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
      while (!s.empty() && space(s.back())) s.pop_back();
      while (!s.empty() && space(s.front())) s.erase(0, 1);
      return s;
    };
    // Method, URI and version, in that order. They stay empty when the request line does not
    // match, as RequestHeader's fields must.
    std::vector<std::string> fields(3);
    std::smatch m;
    if (std::regex_search(text, m, requestLine))
      for (int k = 0; k < 3; ++k) fields[std::size_t(k)] = trim(m.str(k + 1));
    // emplace leaves an existing entry alone, which is what makes the first of a repeated name
    // win.
    std::map<std::string, std::string> headers;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), headerLine); it != std::sregex_iterator(); ++it)
      headers.emplace(trim(it->str(1)), trim(it->str(2)));
    return std::pair(fields, headers);
  };
  // Hand-picked edge cases. The URI part is greedy, so "GET /a HTTP/1.1 HTTP/2 x" has the URI "/a
  // HTTP/1.1" and version 2. "GET  HTTP/1.1" does not match at all: its second space belongs to "
  // HTTP/", which leaves no character for the URI.
  std::vector<std::string> heads = {
      upgradeRequest(8000),
      "GET /a HTTP/1.1 HTTP/2 x\r\n",
      "GET / HTTP/x HTTP/1.1z\r\nA:\r\nB: \r\nC:  c \r\nD:d^e:f\r\n",
      "GET  HTTP/1.1\r\n",
      "GET HTTP/1.1\r\n",
      "OPTIONS * HTTP/.\r\nx-y-z:1:2\r\n",
      "GETS / HTTP/1.1\r\nHost:h",
      " GET / HTTP/1.1\r\n",
      "GET /\r HTTP/1.1\r\n",
      "GET /a:b HTTP/1.1\nHost :x\nHost:\ty\n",
      "DELETE /^ HTTP/9\r\n\t Key:  v  \r\n",
      "",
      ":",
      "a:",
      "a: ",
      "a:  ",
  };
  // A fixed start value gives the same heads in every run, so a failing head can be reproduced.
  std::uint32_t seed = 17;
  // Enough letters to spell GET, POST and HTTP, plus the separators both expressions react to:
  // space, slash, colon, "^", CR, LF and tab.
  const std::string alphabet = "GETPOS /HT1.9:a-Z^ \r\n\t";
  for (int n = 0; n < 3000; ++n) {
    // Random characters rarely spell a method, so every other head starts with "GET " to give the
    // request-line expression something to work on.
    std::string h = n % 2 ? "GET " : "";
    int length = int(seed % 40);
    for (int k = 0; k < length; ++k) {
      // Unsigned arithmetic wraps by definition, so the overflow is harmless. The character is
      // taken from the upper bits because the low bits of such a generator repeat after short
      // cycles.
      seed = seed * 1103515245u + 12345u;
      h += alphabet[(seed >> 16) % alphabet.size()];
    }
    heads.push_back(h);
  }
  for (const auto& h : heads) {
    // PrintToString escapes control characters, so a head full of CR and tab stays readable in a
    // failure message.
    SCOPED_TRACE(testing::PrintToString(h));
    RequestHeader r(h);
    auto [fields, headers] = byRegex(h);
    EXPECT_EQ(r.method, fields[0]);
    EXPECT_EQ(r.uri, fields[1]);
    EXPECT_EQ(r.version, fields[2]);
    EXPECT_EQ(r.headers, headers);
  }
}

TEST(WebSocketProtocol, HandshakeConditionsAreCheckedInOrder) {
  engine::Log::setCapture(true);
  engine::Log::setEcho(false);
  const std::string ok = upgradeRequest(8000);
  // The line must occur in ok exactly as written: find would otherwise return npos and erase would
  // throw. Some cases append a changed line after the result, behind the blank line; RequestHeader
  // looks for headers in the whole text, so the check still sees it.
  auto without = [&](const std::string& line) {
    std::string s = ok;
    s.erase(s.find(line), line.size());
    return s;
  };
  struct Case {
    std::string request;
    const char* log;  // null: accepted
  } cases[] = {
      {ok, nullptr},
      {"GET / HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
       "Sec-WebSocket-Key: k\r\nSec-WebSocket-Version: 13\r\n\r\n",
       nullptr},
      {"POST" + ok.substr(3), "Request does not begin with GET."},
      {without("Host: 127.0.0.1:8000\r\n"), "Request does not have a Host."},
      {without("Upgrade: websocket\r\n") + "upgrade: websocket\r\n",
       "Request does not have Upgrade: websocket."},
      {without("Upgrade: websocket\r\n") + "Upgrade: WebSocket\r\n",
       "Request does not have Upgrade: websocket."},
      {without("Connection: Upgrade\r\n") + "Connection: upgrade\r\n",
       "Request does not have Connection: Upgrade."},
      {without("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"),
       "Request does not have Sec-WebSocket-Key"},
      {upgradeRequest(8000, "", "8"), "Request does not have Sec-WebSocket-Version: 13"},
      {without("Sec-WebSocket-Version: 13\r\n"),
       "Request does not have Sec-WebSocket-Version: 13"},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that the lines counted below come from this request alone.
    engine::Log::clearCaptured();
    bool accepted = WebSocketProtocol::CheckConnectionHandshake(RequestHeader(c.request));
    SCOPED_TRACE(c.request);
    EXPECT_EQ(accepted, c.log == nullptr);
    auto lines = engine::Log::captured();
    if (c.log) {
      // A refusal logs the one condition that failed and nothing else; an accepted request logs
      // nothing.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].text, c.log);
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
  engine::Log::setCapture(false);
}

TEST(WebSocketProtocol, FrameHeadsAndLengths) {
  // fullLength is what ParseDataFrameLength returns, while length and offset are what it leaves in
  // the frame. offset is the number of bytes used by head and length, 2, 4 or 10, which is where
  // the masking key starts in a masked frame.
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool fin, mask;
    int opcode;
    std::uint64_t fullLength;
    int length, offset;
  } cases[] = {
      {{0x81, 0xFD}, true, true, 1, 125, 125, 2},
      {{0x01, 0x05}, false, false, 1, 5, 5, 2},
      {{0xF9, 0x80}, true, true, 9, 0, 0, 2},  // reserved bits ignored
      {{0x81, 0xFE, 0x00, 0x7E}, true, true, 1, 126, 126, 4},
      {{0x82, 0xFE, 0xFF, 0xFF}, true, true, 2, 65535, 65535, 4},
      {{0x81, 0xFF, 0, 0, 0, 0, 0, 1, 0x11, 0x70}, true, true, 1, 70000, 70000, 10},
      // Above 32 bits only the low 32 stay in length; the full value is returned.
      {{0x81, 0xFF, 0, 0, 0, 1, 0, 0, 0, 5}, true, true, 1, (1ull << 32) + 5, 5, 10},
  };
  for (const auto& c : cases) {
    // Both calls work on the same frame: the head goes first, and the fields are compared only
    // after the length step has put in the final length and offset.
    WebSocketDataFrame f = WebSocketProtocol::CreateDataFrame();
    WebSocketProtocol::ParseDataFrameHead(c.bytes.data(), f);
    std::uint64_t full = WebSocketProtocol::ParseDataFrameLength(c.bytes.data(), f);
    SCOPED_TRACE(c.fullLength);
    EXPECT_EQ(f.fin, c.fin);
    EXPECT_EQ(f.mask, c.mask);
    EXPECT_EQ(f.opcode, c.opcode);
    EXPECT_EQ(full, c.fullLength);
    EXPECT_EQ(f.length, c.length);
    EXPECT_EQ(f.offset, c.offset);
  }
}

TEST(WebSocketProtocol, DecodeTextUnmasksAndNeedsAMask) {
  // data receives the complete frame, head and key included, and the two parsing steps run as they
  // would for a received frame. DecodeText therefore has to find the payload through the parsed
  // fields.
  auto frameOf = [](const std::string& wire) {
    WebSocketDataFrame f;
    f.data.assign(wire.begin(), wire.end());
    WebSocketProtocol::ParseDataFrameHead(f.data.data(), f);
    WebSocketProtocol::ParseDataFrameLength(f.data.data(), f);
    return f;
  };
  EXPECT_EQ(WebSocketProtocol::DecodeText(frameOf(clientFrame(1, "h\xC3\xA9llo \xE2\x9C\x93"))),
            "h\xC3\xA9llo \xE2\x9C\x93");
  // An unmasked frame decodes to the empty string, the same result as the masked empty payload on
  // the next line; a caller cannot tell the two apart from the text.
  EXPECT_EQ(WebSocketProtocol::DecodeText(frameOf(clientFrame(1, "plain", true, false))), "");
  EXPECT_EQ(WebSocketProtocol::DecodeText(frameOf(clientFrame(1, ""))), "");
  // What is not UTF-8 reads as U+FFFD: a stray continuation byte, a longer form
  // than needed, a surrogate, a code point past U+10FFFF.
  const std::string bad = "\xEF\xBF\xBD";
  // Each malformed sequence becomes a single U+FFFD and not one per byte: the three bytes ED A0 80
  // give one replacement between "a" and "z". The last pair is U+10FFFF, the highest code point,
  // which passes unchanged.
  for (auto [wire, text] : {std::pair<std::string, std::string>{"a\x80z", "a" + bad + "z"},
                            {"a\xC0\x80z", "a" + bad + "z"},
                            {"a\xED\xA0\x80z", "a" + bad + "z"},
                            {"a\xF4\x90\x80\x80z", "a" + bad + "z"},
                            {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}}) {
    SCOPED_TRACE(wire);
    EXPECT_EQ(WebSocketProtocol::DecodeText(frameOf(clientFrame(1, wire))), text);
  }
}

TEST(WebSocketProtocol, OriginOfAUrl) {
  // Scheme and host come out in lower case, the path is dropped, and the port is kept only when it
  // is not the scheme's default: 8443 stays, 443 for https and 80 for http go. A URL with a user
  // part or without a scheme gives the empty string.
  struct Case {
    const char* url;
    const char* origin;
  } cases[] = {
      {"https://relay.test:8443/login/?port=8001", "https://relay.test:8443"},
      {"HTTPS://Relay.Test/", "https://relay.test"},
      {"https://relay.test:443/", "https://relay.test"},
      {"http://127.0.0.1:80/x", "http://127.0.0.1"},
      {"https://user@relay.test/", ""},
      {"relay.test/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OriginOf(c.url), c.origin) << c.url;
}

// ---- the server ----

class WebSocketServerTest : public testing_support::EngineFixture {
 protected:
  // One entry per event, in the order the callbacks ran. The connection's id is copied, so it can
  // still be compared once the connection is gone.
  struct Seen {
    std::string kind, data, connection;
    bool onMainThread;
  };

  // Builds a scene holding one server, has its three events recorded in seen, and returns once it
  // listens. configure runs right after the component is added, so that settings such as
  // allowedOrigin are in place before a client can connect.
  template <class Server = ::WebSocketServer::WebSocketServer, class Configure = std::nullptr_t>
  Server& makeServer(Configure configure = nullptr) {
    Server* made = nullptr;
    build([&](engine::Engine& e) {
      auto& go = e.createObject("Socket Server");
      auto& s = go.addComponent<Server>();
      // This must be if constexpr: with the default nullptr the call to configure would not even
      // compile.
      if constexpr (!std::is_null_pointer_v<Configure>) configure(s);
      // The thread that builds the scene counts as the main thread; each callback compares its own
      // thread with this one.
      auto main = std::this_thread::get_id();
      s.onOpen.add([this, main](WebSocketConnection& c) {
        seen.push_back({"open", "", c.id, std::this_thread::get_id() == main});
      });
      s.onMessage.add([this, main](const WebSocketMessage& m) {
        seen.push_back({"message", m.data, m.connection->id, std::this_thread::get_id() == main});
      });
      s.onClose.add([this, main](WebSocketConnection& c) {
        seen.push_back({"close", "", c.id, std::this_thread::get_id() == main});
      });
      made = &s;
    });
    // The client helpers connect to the server made last. An earlier server keeps writing into the
    // same seen.
    server = made;
    // The port stays 0 until the listener is bound, and a client needs the number to connect.
    EXPECT_TRUE(pump([&] { return made->boundPort() != 0; })) << "the server never listened";
    return *made;
  }

  bool pump(const std::function<bool()>& condition, double seconds = 30) {
    return peers::pumpUntil(eng(), condition, seconds);
  }
  int count(const std::string& kind) const {
    int n = 0;
    for (auto& s : seen) n += s.kind == kind;
    return n;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (auto& s : seen)
      if (s.kind == "message") out.push_back(s.data);
    return out;
  }
  // Counts lines that equal the text as a whole, so an expected line has to be given completely.
  int logCount(const std::string& text) const {
    int n = 0;
    for (auto& l : engine::Log::captured()) n += l.text == text;
    return n;
  }
  // Polls without running any frames, so it only suits lines written by another thread; a line
  // that the next frame would log never turns up here.
  bool waitForLog(const std::string& text, double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!logged(text)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Runs Node's ws client to the end of its steps; its report.
  nlohmann::json nodeClient(nlohmann::json plan) {
    // A plan may bring its own url to address a particular server; otherwise the client goes to
    // the one made last.
    if (!plan.contains("url")) plan["url"] = "ws://127.0.0.1:" + std::to_string(server->boundPort());
    std::string path = dir.file("client.json");
    // The temporary stream is closed at the end of this statement, so the plan is completely on
    // disk before Node starts.
    std::ofstream(path) << plan.dump();
    std::string out;
    // No frames run while this waits for the client to exit. The server has to answer handshake
    // and messages from its own threads, and the tests pump afterwards to have the events
    // delivered.
    int rc = peers::run(std::string(NODE_EXECUTABLE) + " " + PEERS_DIR + "/ws_client.js " + path,
                        &out);
    EXPECT_EQ(rc, 0) << out;
    try {
      // Output that is not JSON is reported with its text, since that usually says why the client
      // failed.
      return nlohmann::json::parse(out);
    } catch (...) {
      ADD_FAILURE() << "ws client said: " << out;
      return nlohmann::json::object();
    }
  }

  std::unique_ptr<net::TcpStream> rawClient() {
    return net::connect(net::kLoopback, server->boundPort());
  }
  // Sends an upgrade request; true when the 101 reply came back.
  bool upgrade(net::TcpStream& c, const std::string& request) {
    c.writeAll(request);
    // Reading through the blank line consumes the whole reply head, so the next bytes read from
    // the stream are frames.
    auto reply = c.readUntil("\r\n\r\n", 4096, 30);
    return reply && reply->starts_with("HTTP/1.1 101 ");
  }

  ::WebSocketServer::WebSocketServer* server = nullptr;
  // Filled by the callbacks. A test that goes through several connections clears it in between, or
  // waiting for count("close") == 1 would no longer mean the newest connection.
  std::vector<Seen> seen;
  testing_support::TempDir dir;
};

TEST_F(WebSocketServerTest, NodeClientMessagesOfEveryLengthFormArriveExactlyOnTheMainThread) {
  makeServer();
  auto report = nodeClient({{"steps",
                             {{{"pattern", {125, 1}}},
                              {{"pattern", {126, 2}}},
                              {{"pattern", {70000, 3}}},
                              {{"send", "h\u00e9llo \u2713"}},
                              {{"send", ""}},
                              {{"ping", true}},
                              {{"send", "after ping"}},
                              {{"close", true}}}}});
  EXPECT_TRUE(report["opened"]);
  EXPECT_EQ(report["pongs"], 0) << "a ping gets no pong";
  ASSERT_TRUE(pump([&] { return count("close") == 1; }));
  // The ping adds no entry, the empty text arrives as an empty string, and the message after the
  // ping shows that the connection survived it.
  EXPECT_EQ(messages(), (std::vector<std::string>{pattern(125, 1), pattern(126, 2),
                                                  pattern(70000, 3), "h\u00e9llo \u2713", "",
                                                  "after ping"}));
  EXPECT_EQ(count("open"), 1);
  // Open comes before the first message and Close after the last, and all entries carry the id of
  // the one connection.
  EXPECT_EQ(seen.front().kind, "open");
  EXPECT_EQ(seen.back().kind, "close");
  for (auto& s : seen) {
    EXPECT_TRUE(s.onMainThread) << s.kind;
    EXPECT_EQ(s.connection, seen.front().connection);
  }
  EXPECT_EQ(logCount("WebSocket client connected."), 1);
  EXPECT_EQ(logCount("Client closed the connection."), 1);
}

TEST_F(WebSocketServerTest, AFragmentedMessageIsLoggedOnceAndDropped) {
  makeServer();
  nodeClient({{"steps", {{{"fragments", {"first half ", "second half"}}},
                         {{"send", "whole"}},
                         {{"close", true}}}}});
  ASSERT_TRUE(pump([&] { return count("close") == 1; }));
  EXPECT_EQ(messages(), std::vector<std::string>{"whole"});
  EXPECT_EQ(logCount("Framentation encoutered."), 1);
}

TEST_F(WebSocketServerTest, AFrameAboveTheLimitClosesWith1009AndTheServerGoesOn) {
  makeServer();
  // 1048577 bytes, one more than the limit. The client reports 1009, the protocol's status for a
  // message that is too big.
  auto report = nodeClient({{"steps", {{{"pattern", {(1 << 20) + 1, 4}}}}}});
  EXPECT_EQ(report["closeCode"], 1009);
  ASSERT_TRUE(pump([&] { return count("close") == 1; }));
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(logCount("Frame longer than 1048576 bytes; connection closed with status 1009."), 1);

  // Exactly at the limit is still a message; and a 64-bit length far above it
  // is refused before any payload is read.
  seen.clear();
  nodeClient({{"steps", {{{"pattern", {1 << 20, 5}}}, {{"close", true}}}}});
  ASSERT_TRUE(pump([&] { return count("close") == 1; }));
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], pattern(1 << 20, 5));

  auto c = rawClient();
  ASSERT_TRUE(upgrade(*c, upgradeRequest(server->boundPort())));
  // The length bytes spell 2^40. Its low 32 bits are all zero, so a limit check on the shortened
  // length would let this frame pass; the full value has to be checked. The explicit size of 10 is
  // needed because the literal contains zero bytes.
  c->writeAll(std::string("\x81\xFF\x00\x00\x01\x00\x00\x00\x00\x00", 10));
  std::string closeFrame;
  ASSERT_TRUE(c->readExact(closeFrame, 4));
  // A final Close frame (0x88) with two unmasked payload bytes, 0x03F1, which is 1009.
  EXPECT_EQ(closeFrame, std::string("\x88\x02\x03\xF1", 4));
}

TEST_F(WebSocketServerTest, RefusedHandshakesGetNoReplyAndOneLogLine) {
  auto& s = makeServer([](auto& s) {
    s.allowedOrigin = "https://relay.test:8443";
    s.maxHandshakeBytes = 1024;
  });
  int port = s.boundPort();
  // The first request has the right origin and fails on its version alone. The others show that
  // scheme and host both count, that a missing Origin is refused once allowedOrigin is set, and
  // that the size limit gives its own message.
  struct Case {
    std::string request;
    std::string log;
  } cases[] = {
      {upgradeRequest(port, "Origin: https://relay.test:8443\r\n", "8"),
       "Request does not have Sec-WebSocket-Version: 13"},
      {upgradeRequest(port, "Origin: https://evil.test\r\n"),
       "Request does not come from the allowed Origin."},
      {upgradeRequest(port, "Origin: http://relay.test:8443\r\n"),
       "Request does not come from the allowed Origin."},
      {upgradeRequest(port), "Request does not come from the allowed Origin."},
      {"GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(2000, 'p') + "\r\n\r\n",
       "Request header is longer than 1024 bytes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    engine::Log::clearCaptured();
    auto client = rawClient();
    client->writeAll(c.request);
    std::string reply;
    EXPECT_FALSE(client->readExact(reply, 1)) << "got a reply: " << reply;
    // Nothing waits here, so the test relies on the server logging its reason before it ends the
    // connection.
    EXPECT_EQ(logCount(c.log), 1);
  }
  // Node's ws client from another origin is refused the same way; from the
  // relay page's origin it gets in.
  auto refused = nodeClient({{"origin", "https://evil.test"}, {"steps", nlohmann::json::array()}});
  EXPECT_FALSE(refused["opened"]);
  auto let = nodeClient({{"origin", "https://relay.test:8443"}, {"steps", {{{"send", "hi"}}, {{"close", true}}}}});
  EXPECT_TRUE(let["opened"]);
  ASSERT_TRUE(pump([&] { return count("close") == 1; }));
  EXPECT_EQ(messages(), std::vector<std::string>{"hi"});
  // None of the refused attempts, raw or from Node, raised an Open event.
  EXPECT_EQ(count("open"), 1);
}

TEST_F(WebSocketServerTest, AStalledHandshakeIsDroppedAndTheNextClientIsServed) {
  makeServer([](auto& s) { s.handshakeSeconds = 0.3; });
  auto staller = rawClient();
  staller->writeAll("GET / HTTP/1.1\r\n");  // and nothing more
  // This client connects while the first one is still holding its half-sent request. Its reply
  // must come once the 0.3 seconds are over, well within the 30 seconds that upgrade allows.
  auto next = rawClient();
  ASSERT_TRUE(upgrade(*next, upgradeRequest(server->boundPort())));
  EXPECT_EQ(logCount("Request header did not arrive in time."), 1);
}

TEST_F(WebSocketServerTest, RawClientUnmaskedFramesVanishingPeersAndBatches) {
  makeServer();
  // An unmasked text frame is a message with empty data.
  auto a = rawClient();
  ASSERT_TRUE(upgrade(*a, upgradeRequest(server->boundPort())));
  a->writeAll(clientFrame(1, "not masked", true, false));
  // A peer that goes away in the middle of a frame: its thread sees the end of
  // the stream and ends; the server raises Close.
  a->writeAll(clientFrame(1, std::string(5000, 'q')).substr(0, 1000));
  // The whole frame would take 5008 bytes: 2 of head, 2 of length, 4 of key and 5000 of payload.
  // The stream ends after 1000, and the part that arrived must not turn into a message.
  a->shutdown();
  ASSERT_TRUE(pump([&] { return count("close") == 1; }));
  EXPECT_EQ(messages(), std::vector<std::string>{""});
  EXPECT_EQ(logCount("Client connection lost."), 1);

  // Messages that arrive between two frames all come in the next frame, in order.
  seen.clear();
  auto b = rawClient();
  ASSERT_TRUE(upgrade(*b, upgradeRequest(server->boundPort())));
  b->writeAll(clientFrame(1, "one") + clientFrame(1, "two") + clientFrame(2, "binary") +
              clientFrame(1, "three") + clientFrame(8, ""));
  // Open, three text messages and Close, all queued before the frame.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits without running frames, because a frame would empty the queue that is being counted.
  while (server->queuedEvents() < 5 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Exactly five also shows that the binary frame queued nothing.
  ASSERT_EQ(server->queuedEvents(), 5u);
  frames(1);
  EXPECT_EQ(messages(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(count("open"), 1);
  EXPECT_EQ(count("close"), 1);
  // The server ended the connection without a Close frame of its own.
  std::string rest;
  EXPECT_FALSE(b->readExact(rest, 1));
}

TEST_F(WebSocketServerTest, DestroyingTheServerEndsEveryThreadWithoutDeliveringMore) {
  makeServer();
  auto open = rawClient();
  ASSERT_TRUE(upgrade(*open, upgradeRequest(server->boundPort())));
  // The two clients hold the server in different states, one in an open connection and one in a
  // handshake that waits for more bytes; destruction has to end both.
  auto midHandshake = rawClient();
  midHandshake->writeAll("GET / HTTP/1.1\r\n");
  ASSERT_TRUE(pump([&] { return count("open") == 1; }));
  eng().destroy(server->gameObject());
  frames(1);  // destruction at the end of this frame joins the threads
  // server points to a destroyed component from here on, so rawClient and nodeClient must not be
  // used again in this test.
  open->writeAll(clientFrame(1, "late"));
  frames(2);
  EXPECT_EQ(count("message"), 0);
  // Both sockets were shut by the server.
  std::string rest;
  EXPECT_FALSE(open->readExact(rest, 1));
  EXPECT_FALSE(midHandshake->readExact(rest, 1));
}

TEST_F(WebSocketServerTest, OnlyAnIPv4LoopbackAddressIsListenedOn) {
  for (const char* address : {"0.0.0.0", "192.168.1.1", "::1", "not an address"}) {
    engine::Log::clearCaptured();
    ::WebSocketServer::WebSocketServer* s = nullptr;
    build([&](engine::Engine& e) {
      s = &e.createObject("Server").addComponent<::WebSocketServer::WebSocketServer>();
      // Set inside the build step, before the first frame runs, so the server starts with this
      // address and not with its default.
      s->address = address;
    });
    frames(1);
    std::string expected = std::string("SocketException the server listens on an IPv4 loopback "
                                       "address only, not on \"") + address + "\"";
    ASSERT_TRUE(waitForLog(expected)) << address;
    // IsReady does not mean that the server listens: it is true here although no port was bound.
    // boundPort is the value to ask.
    EXPECT_TRUE(s->IsReady);
    EXPECT_EQ(s->boundPort(), 0);
    eng().destroy(s->gameObject());
    frames(1);
  }
}

// ---- the socket host ----

TEST_F(WebSocketServerTest, PortProbeSkipsTakenPorts) {
  // Two neighbouring ports, the first held here.
  std::unique_ptr<net::TcpListener> held;
  int p = 0;
  for (int tries = 0; tries < 50 && !held; ++tries) {
    // Port 0 lets the system pick a free port. The loop then needs the port above it to be free
    // too, and tries up to 50 times to find such a pair.
    auto l = std::make_unique<net::TcpListener>(net::kLoopback, 0);
    l->start();
    p = l->port();
    // 65535 is the highest port, so it has no upper neighbour to test with.
    if (p >= 65535) continue;
    try {
      // Bound only to prove that p + 1 is free. The listener goes away at the end of the try
      // block, which frees the port again for the probe.
      net::TcpListener next(net::kLoopback, p + 1);
      next.start();
    } catch (const net::SocketError&) {
      continue;
    }
    // Only a successful pair is kept; in the other rounds l is destroyed and its port released.
    held = std::move(l);
  }
  ASSERT_TRUE(held);
  // Both ends of the range are included, and -1 means that no port was found: the held p alone
  // gives -1, p to p + 1 gives p + 1, and a reversed range is empty.
  struct Case {
    int from, to, expected;
  } cases[] = {{p, p, -1}, {p, p + 1, p + 1}, {p + 1, p + 1, p + 1}, {p + 1, p, -1}};
  for (auto c : cases)
    EXPECT_EQ(SocketServer::FindAvailablePortInRange(c.from, c.to), c.expected)
        << c.from << ".." << c.to;
}

TEST_F(WebSocketServerTest, SocketHostsTakeTheFirstFreePortFrom8000) {
  auto& first = makeServer<SocketServer>();
  ASSERT_GE(first.serverPort, 8000);
  EXPECT_EQ(first.port, first.serverPort);
  EXPECT_EQ(first.boundPort(), first.serverPort);
  EXPECT_TRUE(logged("Available port found: " + std::to_string(first.serverPort)));
  EXPECT_TRUE(logged("WebSocket server is listening for incoming connections on port." +
                     std::to_string(first.serverPort)));
  // The first host still holds its port, so the second probe passes it by. Ports
  // below it may have been freed meanwhile by other programs, so only "another
  // free port from 8000" holds, not "a higher one".
  auto& second = makeServer<SocketServer>();
  EXPECT_GE(second.serverPort, 8000);
  EXPECT_NE(second.serverPort, first.serverPort);

  // The host logs each connection's id on open and close; its own OnMessage
  // does nothing, the message event still fires.
  auto report = nodeClient({{"url", "ws://127.0.0.1:" + std::to_string(second.serverPort)},
                            {"steps", {{{"send", "{\"code\":\"c\"}"}}, {{"close", true}}}}});
  ASSERT_TRUE(pump([&] { return count("close") == 1; }));
  EXPECT_EQ(messages(), std::vector<std::string>{"{\"code\":\"c\"}"});
  // Once for the open and once for the close.
  EXPECT_EQ(logCount(seen.front().connection), 2);
}

TEST_F(WebSocketServerTest, ATemplateCopyListensOnItsOwnPort) {
  SocketServer* copy = nullptr;
  build([&](engine::Engine& e) {
    auto& tmpl = e.createObject("Socket Server Template");
    // The template stays inactive, so only the activated copy is meant to run a server.
    tmpl.setActive(false);
    auto& s = tmpl.addComponent<SocketServer>();
    s.address = "127.0.0.1";
    s.allowedOrigin = "https://relay.test";
    // Registered on the template, yet the message sent to the copy must reach it: instantiating
    // has to carry the listeners along. Only messages are recorded here, so the test waits for an
    // entry in seen and not for a close.
    s.onMessage.add([this](const WebSocketMessage& m) { seen.push_back({"message", m.data, "", true}); });
    auto& go = e.instantiate(tmpl);
    go.setActive(true);
    copy = go.getComponent<SocketServer>();
  });
  ASSERT_TRUE(copy);
  // makeServer was not used, so the helper that starts the Node client has to be told which server
  // to address.
  server = copy;
  ASSERT_TRUE(pump([&] { return copy->boundPort() != 0; }));
  EXPECT_EQ(copy->boundPort(), copy->serverPort);
  nodeClient({{"origin", "https://relay.test"}, {"steps", {{{"send", "to the copy"}}, {{"close", true}}}}});
  ASSERT_TRUE(pump([&] { return !seen.empty(); }));
  EXPECT_EQ(messages(), std::vector<std::string>{"to the copy"});
}

}  // namespace
