/*
 * Finds a free loopback port by binding listeners one after another and keeps the first that
 * binds. awake() has to run before start(), which moves the kept listener into the listener
 * thread. Opened and closed connections are logged by id, and messages are ignored.
 */
#include "Utils/SocketServer.h"

#include <algorithm>
#include <string>

#include "engine/log.h"
#include "engine/net.h"

using engine::Log;

void SocketServer::awake() {
  // The found port stays bound until the server listens on it, so nothing else
  // can take it in between.
  reservedListener = Reserve(8000, 65535);
  serverPort = reservedListener ? reservedListener->port() : -1;
  if (serverPort == -1) {
    Log::info("No available ports found in the specified range.");
    return;
  }
  // The listener thread adopts the reserved listener only if its port equals this one.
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

std::shared_ptr<engine::net::TcpListener> SocketServer::Reserve(std::int32_t startPort,
                                                               std::int32_t endPort) {
  // With 8000 and 8001 taken, start() throws twice and the listener on 8002 is returned.
  for (std::int32_t p = std::max(startPort, 1); p <= endPort && p <= 65535; ++p) {
    try {
      auto probe = std::make_shared<engine::net::TcpListener>(engine::net::kLoopback, p);
      probe->start();
      return probe;
    } catch (const engine::net::SocketError&) {
      // taken: try the next one
    }
  }
  return nullptr;
}

std::int32_t SocketServer::FindAvailablePortInRange(std::int32_t startPort, std::int32_t endPort) {
  auto probe = Reserve(startPort, endPort);
  return probe ? probe->port() : -1;
}
