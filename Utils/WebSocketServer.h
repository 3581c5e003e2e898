#pragma once
// A minimal WebSocket server (RFC 6455, server side, receive only) inside the
// game process. A listener thread accepts clients and runs each handshake, one
// handler thread per connection reads its frames; both only fill the event
// queue, which the component drains on the main thread once a frame, so every
// listener runs there.
//
// It listens on the IPv4 loopback address only, refuses browsers' pages from
// any origin but the one it is told to trust, and bounds what a peer can make it
// read (handshake size and time, frame size).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Utils/WebSocketProtocol.h"
#include "engine/concurrent_queue.h"
#include "engine/object.h"
#include "engine/scene_event.h"

namespace engine::net {
class TcpListener;
class TcpStream;
}  // namespace engine::net

namespace WebSocketServer {

enum class WebSocketEventType : std::int32_t { Open = 0, Close = 1, Message = 2 };

class WebSocketConnection;
class WebSocketServer;
struct ServerCore;

struct WebSocketEvent {
  WebSocketEvent(WebSocketEventType type, std::shared_ptr<WebSocketConnection> connection,
                 std::optional<std::string> data = std::nullopt);
  std::string id;
  WebSocketEventType type;
  std::shared_ptr<WebSocketConnection> connection;
  std::optional<std::string> data;
};

struct WebSocketMessage {
  WebSocketMessage(std::shared_ptr<WebSocketConnection> connection, std::string data);
  std::string id;
  std::shared_ptr<WebSocketConnection> connection;
  std::string data;
};

class WebSocketConnection {
 public:
  WebSocketConnection(std::unique_ptr<engine::net::TcpStream> client,
                      std::shared_ptr<ServerCore> server);
  ~WebSocketConnection();
  WebSocketConnection(const WebSocketConnection&) = delete;
  WebSocketConnection& operator=(const WebSocketConnection&) = delete;

  // The handshake; on success the handler thread runs and Open is queued.
  bool Establish(const std::shared_ptr<WebSocketConnection>& self);
  void HandleConnection(const std::shared_ptr<WebSocketConnection>& self);
  using ReadResult = WebSocketProtocol::FrameRead;
  ReadResult ReadDataFrame(WebSocketDataFrame& frame);

  const std::string id;
  const std::unique_ptr<engine::net::TcpStream> client;  // the client's stream
  const std::shared_ptr<ServerCore> server;
  std::thread connectionHandler;

 private:
  friend struct ServerCore;
  bool finished() const;
  mutable std::mutex mutex_;
  bool finished_ = false;
};

class WebSocketServer : public engine::Component {
 public:
  WebSocketServer() = default;
  // A copy (a template instantiated) takes the settings and listeners, not the
  // threads or sockets.
  WebSocketServer(const WebSocketServer& o);
  ~WebSocketServer() override;

  void start() override;
  void update() override;
  void onDestroy() override;

  virtual void OnOpen(WebSocketConnection& /*connection*/) {}
  virtual void OnMessage(const WebSocketMessage& /*message*/) {}
  virtual void OnClose(WebSocketConnection& /*connection*/) {}
  virtual void OnError(WebSocketConnection& /*connection*/) {}

  // Scene-set.
  std::string address = "127.0.0.1";
  std::int32_t port = 0;
  // The one page origin a browser's handshake may come from ("https://host:port");
  // empty leaves the Origin header unchecked (clients that are not browsers).
  std::string allowedOrigin;
  std::size_t maxFrameBytes = 1 << 20;
  std::size_t maxHandshakeBytes = 8192;
  double handshakeSeconds = 10;

  engine::SceneEvent<WebSocketConnection&> onOpen;
  engine::SceneEvent<const WebSocketMessage&> onMessage;
  engine::SceneEvent<WebSocketConnection&> onClose;

  bool IsReady = false;
  // The port actually listened on, once the listener has bound it (0 before).
  int boundPort() const;
  // Events waiting for the next frame.
  std::size_t queuedEvents() const;

 protected:
  void Stop();
  // A listener already bound to port (the socket host's probe keeps the port it
  // found), taken over by the listen loop instead of binding again.
  std::shared_ptr<engine::net::TcpListener> reservedListener;

 private:
  std::shared_ptr<ServerCore> core_;
  std::thread tcpListenerThread;
};

}  // namespace WebSocketServer
