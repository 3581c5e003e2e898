#include "Utils/WebSocketServer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <regex>
#include <system_error>

#include "engine/crypto.h"
#include "engine/log.h"
#include "engine/net.h"
#include "engine/utf8.h"

namespace WebSocketServer {

using engine::Log;
using engine::net::TcpStream;

// What the listener, the handler threads and the component share. The
// component keeps it alive until every thread has been joined.
struct ServerCore {
  engine::ConcurrentQueue<WebSocketEvent> events;
  std::string allowedOrigin;
  std::size_t maxFrameBytes = 0;
  std::size_t maxHandshakeBytes = 0;
  double handshakeSeconds = 0;
  std::atomic<int> boundPort{0};
  std::atomic<bool> stopping{false};

  std::mutex mutex;
  std::shared_ptr<engine::net::TcpListener> listener;
  std::vector<std::shared_ptr<WebSocketConnection>> connections;

  // False once the server stops: the client is then dropped.
  bool add(const std::shared_ptr<WebSocketConnection>& c) {
    std::lock_guard lock(mutex);
    if (stopping) return false;
    connections.push_back(c);
    return true;
  }
  void remove(const std::shared_ptr<WebSocketConnection>& c) {
    std::lock_guard lock(mutex);
    std::erase(connections, c);
  }
  // Joins the handler threads that have ended (listener thread only).
  void reap() {
    std::vector<std::shared_ptr<WebSocketConnection>> done;
    {
      std::lock_guard lock(mutex);
      for (auto& c : connections)
        if (c->finished()) done.push_back(c);
      std::erase_if(connections, [](auto& c) { return c->finished(); });
    }
    for (auto& c : done)
      if (c->connectionHandler.joinable()) c->connectionHandler.join();
  }
};

namespace {

const char* kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string trim(std::string_view s) {
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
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
  for (std::size_t i = 0; i < text.size();) appendUtf8(out, engine::utf8::next(text, i));
  return out;
}

void listenLoop(std::shared_ptr<ServerCore> core, std::string address, int port,
                std::shared_ptr<engine::net::TcpListener> reserved) {
  auto ip = engine::net::parseIPv4(address);
  if (!ip || !engine::net::isLoopback(*ip)) {
    Log::error("SocketException the server listens on an IPv4 loopback address only, not on \"" +
               address + "\"");
    return;
  }
  bool adopt = reserved && reserved->address() == *ip && reserved->port() == port;
  auto listener = adopt ? reserved : std::make_shared<engine::net::TcpListener>(*ip, port);
  reserved.reset();
  {
    std::lock_guard lock(core->mutex);
    if (core->stopping) return;
    core->listener = listener;
  }
  try {
    if (!adopt) listener->start();
    Log::info("WebSocket server is listening for incoming connections on port." +
              std::to_string(listener->port()));
    core->boundPort = listener->port();
    for (;;) {
      auto client = listener->accept();
      core->reap();
      auto connection = std::make_shared<WebSocketConnection>(std::move(client), core);
      if (!core->add(connection)) break;
      if (!connection->Establish(connection)) core->remove(connection);
    }
  } catch (const engine::net::SocketError& e) {
    // Stopping the listener ends a blocked accept this way too.
    Log::write(core->stopping ? engine::LogLevel::Info : engine::LogLevel::Error,
               std::string("SocketException ") + e.what());
  }
}

}  // namespace

// ---- records ----

WebSocketEvent::WebSocketEvent(WebSocketEventType type,
                               std::shared_ptr<WebSocketConnection> connection,
                               std::optional<std::string> data)
    : id(engine::crypto::randomGuid()),
      type(type),
      connection(std::move(connection)),
      data(std::move(data)) {}

WebSocketMessage::WebSocketMessage(std::shared_ptr<WebSocketConnection> connection,
                                   std::string data)
    : id(engine::crypto::randomGuid()), connection(std::move(connection)), data(std::move(data)) {}

RequestHeader::RequestHeader(std::string_view data) {
  static const std::regex requestLine("^(GET|POST|PUT|DELETE|OPTIONS) (.+) HTTP/([0-9.]+)");
  static const std::regex headerLine("([A-Za-z0-9-]+): ?([^\n^\r]+)");
  std::string text(data);
  std::smatch m;
  if (std::regex_search(text, m, requestLine)) {
    method = trim(m.str(1));
    uri = trim(m.str(2));
    version = trim(m.str(3));
  }
  for (auto it = std::sregex_iterator(text.begin(), text.end(), headerLine);
       it != std::sregex_iterator(); ++it)
    headers.emplace(trim((*it).str(1)), trim((*it).str(2)));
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

// ---- protocol ----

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

WebSocketDataFrame CreateDataFrame() { return {}; }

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

}  // namespace WebSocketProtocol

// ---- connection ----

WebSocketConnection::WebSocketConnection(std::unique_ptr<TcpStream> client,
                                         std::shared_ptr<ServerCore> server)
    : id(engine::crypto::randomGuid()), client(std::move(client)), server(std::move(server)) {}

WebSocketConnection::~WebSocketConnection() {
  if (connectionHandler.joinable()) {
    if (connectionHandler.get_id() == std::this_thread::get_id())
      connectionHandler.detach();
    else
      connectionHandler.join();
  }
}

bool WebSocketConnection::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool WebSocketConnection::Establish(const std::shared_ptr<WebSocketConnection>& self) {
  using ReadEnd = TcpStream::ReadEnd;
  ReadEnd why = ReadEnd::Done;
  auto head = client->readUntil("\r\n\r\n", server->maxHandshakeBytes, server->handshakeSeconds,
                                &why);
  if (!head) {
    if (why == ReadEnd::TooLong)
      Log::info("Request header is longer than " + std::to_string(server->maxHandshakeBytes) +
                " bytes.");
    else if (why == ReadEnd::TimedOut)
      Log::info("Request header did not arrive in time.");
    else if (!server->stopping)
      Log::info("Client left before its request arrived.");
    client->shutdown();
    return false;
  }
  RequestHeader request(*head);
  if (!WebSocketProtocol::CheckConnectionHandshake(request)) {
    client->shutdown();
    return false;
  }
  if (!server->allowedOrigin.empty()) {
    auto it = request.headers.find("Origin");
    if (it == request.headers.end() || OriginOf(it->second) != server->allowedOrigin) {
      Log::info("Request does not come from the allowed Origin.");
      client->shutdown();
      return false;
    }
  }
  if (!client->writeAll(WebSocketProtocol::CreateHandshakeReply(request))) {
    client->shutdown();
    return false;
  }
  Log::info("WebSocket client connected.");
  // Open goes first: once the handler thread runs, a message may follow at once.
  server->events.push(WebSocketEvent(WebSocketEventType::Open, self));
  try {
    connectionHandler = std::thread([self] { self->HandleConnection(self); });
  } catch (const std::system_error& e) {
    Log::error(std::string("SocketException no thread for the connection: ") + e.what());
    client->shutdown();
    server->events.push(WebSocketEvent(WebSocketEventType::Close, self));
    return false;
  }
  return true;
}

WebSocketConnection::ReadResult WebSocketConnection::ReadDataFrame(WebSocketDataFrame& frame) {
  frame = WebSocketProtocol::CreateDataFrame();
  auto& d = frame.data;
  d.reserve(14);
  if (!client->readExact(d, 2)) return ReadResult::Lost;
  WebSocketProtocol::ParseDataFrameHead(d.data(), frame);
  if (frame.length == 126 && !client->readExact(d, 2)) return ReadResult::Lost;
  if (frame.length == 127 && !client->readExact(d, 8)) return ReadResult::Lost;
  std::uint64_t length = WebSocketProtocol::ParseDataFrameLength(d.data(), frame);
  if (length > server->maxFrameBytes) return ReadResult::TooLarge;
  if (frame.mask && !client->readExact(d, 4)) return ReadResult::Lost;
  if (length > 0) {
    d.reserve(d.size() + length);
    if (!client->readExact(d, length)) return ReadResult::Lost;
  }
  return ReadResult::Frame;
}

void WebSocketConnection::HandleConnection(const std::shared_ptr<WebSocketConnection>& self) {
  WebSocketDataFrame frame;
  for (;;) {
    auto r = ReadDataFrame(frame);
    if (r == ReadResult::Lost) {
      if (!server->stopping) Log::info("Client connection lost.");
      break;
    }
    if (r == ReadResult::TooLarge) {
      // Close with status 1009 (message too big), then drop the connection.
      static const char close1009[] = {char(0x88), 0x02, char(0x03), char(0xF1)};
      client->writeAll(std::string_view(close1009, sizeof close1009));
      client->closeGracefully(5);
      Log::info("Frame longer than " + std::to_string(server->maxFrameBytes) +
                " bytes; connection closed with status 1009.");
      break;
    }
    if (!frame.fin) {
      Log::info("Framentation encoutered.");
      continue;
    }
    if (frame.opcode == int(WebSocketOpCode::Text)) {
      server->events.push(WebSocketEvent(WebSocketEventType::Message, self,
                                         WebSocketProtocol::DecodeText(frame)));
    } else if (frame.opcode == int(WebSocketOpCode::Close)) {
      Log::info("Client closed the connection.");
      break;
    }
  }
  client->shutdown();
  server->events.push(WebSocketEvent(WebSocketEventType::Close, self));
  std::lock_guard lock(mutex_);
  finished_ = true;
}

// ---- server ----

WebSocketServer::WebSocketServer(const WebSocketServer& o)
    : engine::Component(o),
      address(o.address),
      port(o.port),
      allowedOrigin(o.allowedOrigin),
      maxFrameBytes(o.maxFrameBytes),
      maxHandshakeBytes(o.maxHandshakeBytes),
      handshakeSeconds(o.handshakeSeconds),
      onOpen(o.onOpen),
      onMessage(o.onMessage),
      onClose(o.onClose) {}

WebSocketServer::~WebSocketServer() { Stop(); }

void WebSocketServer::start() {
  core_ = std::make_shared<ServerCore>();
  core_->allowedOrigin = allowedOrigin;
  core_->maxFrameBytes = maxFrameBytes;
  core_->maxHandshakeBytes = maxHandshakeBytes;
  core_->handshakeSeconds = handshakeSeconds;
  try {
    tcpListenerThread =
        std::thread(listenLoop, core_, address, int(port), std::move(reservedListener));
  } catch (const std::system_error& e) {
    Log::error(std::string("SocketException no listener thread: ") + e.what());
  }
  IsReady = true;
}

int WebSocketServer::boundPort() const { return core_ ? core_->boundPort.load() : 0; }

std::size_t WebSocketServer::queuedEvents() const { return core_ ? core_->events.size() : 0; }

void WebSocketServer::update() {
  if (!core_) return;
  while (auto e = core_->events.tryPop()) {
    switch (e->type) {
      case WebSocketEventType::Message: {
        WebSocketMessage message(e->connection, e->data ? std::move(*e->data) : std::string());
        onMessage.invoke(message);
        OnMessage(message);
        break;
      }
      case WebSocketEventType::Close:
        onClose.invoke(*e->connection);
        OnClose(*e->connection);
        break;
      case WebSocketEventType::Open:
        onOpen.invoke(*e->connection);
        OnOpen(*e->connection);
        break;
    }
  }
}

void WebSocketServer::onDestroy() { Stop(); }

void WebSocketServer::Stop() {
  if (!core_) return;
  std::shared_ptr<engine::net::TcpListener> listener;
  std::vector<std::shared_ptr<WebSocketConnection>> connections;
  {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
    listener = core_->listener;
    connections = core_->connections;
  }
  // Wake every blocked wait: the accept, a handshake being read, frame reads.
  if (listener) listener->stop();
  for (auto& c : connections) c->client->shutdown();
  if (tcpListenerThread.joinable()) tcpListenerThread.join();
  {
    std::lock_guard lock(core_->mutex);
    connections = std::move(core_->connections);
  }
  for (auto& c : connections) {
    c->client->shutdown();
    if (c->connectionHandler.joinable()) c->connectionHandler.join();
  }
  // Queued events are never delivered now.
  while (core_->events.tryPop()) {
  }
  core_.reset();
}

}  // namespace WebSocketServer
