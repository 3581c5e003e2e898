#pragma once
// The desktop login's socket host: a WebSocket server that, when it wakes, takes
// the first free local port from 8000 for itself.

#include <cstdint>

#include "Utils/WebSocketServer.h"

class SocketServer : public WebSocketServer::WebSocketServer {
 public:
  SocketServer() = default;
  // A copy probes for its own port when it wakes.
  SocketServer(const SocketServer& o) : WebSocketServer(o) {}

  void awake() override;
  void OnOpen(::WebSocketServer::WebSocketConnection& connection) override;
  void OnMessage(const ::WebSocketServer::WebSocketMessage& message) override;
  void OnClose(::WebSocketServer::WebSocketConnection& connection) override;

  // The first port in [startPort, endPort] that a loopback listener can bind,
  // or -1 when none can.
  static std::int32_t FindAvailablePortInRange(std::int32_t startPort, std::int32_t endPort);

  std::int32_t serverPort = -1;

 private:
  // The probe's own walk, keeping the listener of the port it finds.
  static std::shared_ptr<engine::net::TcpListener> Reserve(std::int32_t startPort,
                                                           std::int32_t endPort);
};
