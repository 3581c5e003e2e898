#pragma once
// The desktop login's socket host: a WebSocket server that, when it wakes, takes
// the first free local port from 8000 for itself.

#include <cstdint>

#include "Utils/WebSocketServer.h"

class SocketServer : public WebSocketServer::WebSocketServer {
 public:
  SocketServer() = default;
  SocketServer(const SocketServer& o) = default;

  void awake() override;
  void OnOpen(::WebSocketServer::WebSocketConnection& connection) override;
  void OnMessage(const ::WebSocketServer::WebSocketMessage& message) override;
  void OnClose(::WebSocketServer::WebSocketConnection& connection) override;

  // The first port in [startPort, endPort] that a loopback listener can bind,
  // or -1 when none can.
  static std::int32_t FindAvailablePortInRange(std::int32_t startPort, std::int32_t endPort);

  std::int32_t serverPort = -1;
};
