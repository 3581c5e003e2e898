/*
 * Runs a WebSocket server on background threads and hands its events to the thread that calls
 * update(). start() launches a listener thread, which accepts clients and does their handshakes in
 * turn; a connection that passes gets a handler thread that reads its frames. Both push events
 * into the queue of a shared core, which update() drains. Stop() sets the stopping flag, wakes the
 * blocked waits, joins the threads and discards what is still queued.
 */
#include "Utils/WebSocketServer.h"

#include <algorithm>
#include <atomic>
#include <system_error>

#include "engine/crypto.h"
#include "engine/log.h"
#include "engine/net.h"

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

  // Guards listener and connections. Stop() also sets stopping under it, so neither can be
  // registered after Stop() has taken its copies.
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
    // The joins run after the lock is released, so they never keep Stop() waiting for the mutex.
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

// Body of the listener thread: publishes its listener in the core, where Stop() can reach it, then
// accepts clients until add() refuses one or a SocketError ends the loop.
void listenLoop(std::shared_ptr<ServerCore> core, std::string address, int port,
                std::shared_ptr<engine::net::TcpListener> reserved) {
  auto ip = engine::net::parseIPv4(address);
  if (!ip || !engine::net::isLoopback(*ip)) {
    Log::error("SocketException the server listens on an IPv4 loopback address only, not on \"" +
               address + "\"");
    return;
  }
  // A reserved listener already holds its port, so it is used without another start(); if address
  // or port has changed since, a new one is made.
  bool adopt = reserved && reserved->address() == *ip && reserved->port() == port;
  auto listener = adopt ? reserved : std::make_shared<engine::net::TcpListener>(*ip, port);
  reserved.reset();
  {
    // Either Stop() has set the flag already and the thread ends here, or Stop() comes later and
    // finds the listener published below.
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
      // Connection and core hold each other; the cycle ends when reap(), remove() or Stop() takes
      // the connection off the list.
      auto connection = std::make_shared<WebSocketConnection>(std::move(client), core);
      // Added before the handshake, so that Stop() can shut its socket down while the request is
      // still being read.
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

// ---- connection ----

WebSocketConnection::WebSocketConnection(std::unique_ptr<TcpStream> client,
                                         std::shared_ptr<ServerCore> server)
    : id(engine::crypto::randomGuid()), client(std::move(client)), server(std::move(server)) {}

// The handler thread holds a reference too, so the last one may go on that very thread, which
// can't join itself and is detached instead.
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

// Runs on the listener thread, so other clients wait until it returns. A failure before Open
// queues no event, and a refused request gets no HTTP answer, just a shutdown. The events and the
// handler's lambda copy self, which keeps the connection alive.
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
  auto reply = WebSocketProtocol::AnswerHandshake(*head, server->allowedOrigin);
  if (!reply || !client->writeAll(*reply)) {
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
    // Open is already queued, so listeners must get the matching Close.
    server->events.push(WebSocketEvent(WebSocketEventType::Close, self));
    return false;
  }
  return true;
}

namespace {
class StreamSource : public WebSocketProtocol::ByteSource {
 public:
  explicit StreamSource(TcpStream& stream) : stream_(stream) {}
  bool readExact(std::vector<std::uint8_t>& into, std::size_t n) override {
    return stream_.readExact(into, n);
  }

 private:
  TcpStream& stream_;
};
}  // namespace

WebSocketConnection::ReadResult WebSocketConnection::ReadDataFrame(WebSocketDataFrame& frame) {
  StreamSource in(*client);
  return WebSocketProtocol::ReadDataFrame(in, server->maxFrameBytes, frame);
}

// Body of the handler thread. Every way out of the loop, a lost client, a frame over the limit or
// a Close frame, leads to the same ending and one Close event.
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
      // 0x88 is a final frame with opcode 8, 0x02 its payload length, and 0x03F1 is 3 * 256 + 241
      // = 1009.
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
  // Marked only after the last event is queued, so a join by reap() finds the thread with almost
  // nothing left to do.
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

// Copies the settings into the core before the thread exists, so changing the component's fields
// later has no effect on a running server.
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

// Delivers events in queue order on the calling thread; for each, the subscribed listeners run
// before the virtual method.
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

// The order matters: the flag makes add() refuse newcomers, the shutdowns free blocked threads,
// and the listener thread is joined before the handlers because it is the one that starts them. A
// second call finds no core and returns.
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
  // Joined without the mutex, which the listener thread may still need for reap(), add() or
  // remove() before it can end.
  if (tcpListenerThread.joinable()) tcpListenerThread.join();
  {
    std::lock_guard lock(core_->mutex);
    // Moving the list out also breaks the reference cycle between the core and its connections.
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
