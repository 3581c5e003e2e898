#include "Utils/SocketServer.h"

#include <algorithm>
#include <string>

#include "engine/log.h"
#include "engine/net.h"

using engine::Log;

void SocketServer::awake() {
  serverPort = FindAvailablePortInRange(8000, 65535);
  if (serverPort == -1) {
    Log::info("No available ports found in the specified range.");
    return;
  }
  port = serverPort;
  Log::info("Available port found: " + std::to_string(serverPort));
}

void SocketServer::OnOpen(::WebSocketServer::WebSocketConnection& connection) {
  Log::info(connection.id);
}

void SocketServer::OnMessage(const ::WebSocketServer::WebSocketMessage&) {}

void SocketServer::OnClose(::WebSocketServer::WebSocketConnection& connection) {
  Log::info(connection.id);
}

std::int32_t SocketServer::FindAvailablePortInRange(std::int32_t startPort, std::int32_t endPort) {
  for (std::int32_t p = std::max(startPort, 1); p <= endPort && p <= 65535; ++p) {
    try {
      engine::net::TcpListener probe(engine::net::kLoopback, p);
      probe.start();
      probe.stop();
      return p;
    } catch (const engine::net::SocketError&) {
      // taken: try the next one
    }
  }
  return -1;
}
