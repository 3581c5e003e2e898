// The auth manager's desktop part: the socket host that receives the browser
// login's code, the desktop initialisation and the hand-over of the code.

#include <nlohmann/json.hpp>

#include "SSO/AuthManager.h"
#include "SSO/SSODataManager.h"
#include "SSO/StandAloneAdapter.h"
#include "SSO/safe_reason.h"
#include "Utils/SocketServer.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace Tessra::SSO {

using engine::Log;

engine::Sequence AuthManager::StandaloneSteps(engine::Handle<AuthManager> self,
                                             std::string clientId, std::string ssoBaseUrl) {
  // The host is ready once its listener thread runs (its port is bound from the
  // moment it woke). A frame at a time: GCC 12 frees a capturing condition of a
  // co_await'ed temporary twice.
  for (;;) {
    AuthManager* m = self.get();
    if (!m || !m->socketServer || m->socketServer->IsReady) break;
    co_await engine::nextFrame;
  }
  AuthManager* m = self.get();
  if (!m || !m->socketServer) co_return;
  SocketServer& host = *m->socketServer;
  m->Install(std::make_unique<StandAloneAdapter>(host.port, clientId, ssoBaseUrl, m->_redirectUrl));
  m->UserInit();
  if (SocketServer* h = m->socketServer.get()) m->ListenToSocketHost(*h);
}

bool AuthManager::DesktopAdapterInstalled() const {
  return dynamic_cast<StandAloneAdapter*>(_authService.get()) != nullptr;
}

SocketServer* AuthManager::CreateSocketHost() {
  engine::GameObject* pref = socketServerPref.get();
  if (!pref || !pref->getComponent<SocketServer>()) {
    Log::error("AuthManager: no socket host template (socketServerPref) to start");
    return nullptr;
  }
  engine::GameObject& copy = engine().instantiate(*pref, &gameObject());
  auto* host = copy.getComponent<SocketServer>();
  // Browsers name the page that opens a WebSocket; only the relay page may.
  host->allowedOrigin = ::WebSocketServer::OriginOf(_redirectUrl);
  copy.setActive(true);
  socketServer = host->handle<SocketServer>();
  return host;
}

void AuthManager::ListenToSocketHost(SocketServer& host) {
  host.onMessage.add([self = handle<AuthManager>()](const ::WebSocketServer::WebSocketMessage& m) {
    if (AuthManager* am = self.get()) am->OnMessageFromServer(m);
  });
}

void AuthManager::InitializeStandalone(const std::string& clientId, const std::string& ssoBaseUrl) {
  if (!socketServer) {
    CreateSocketHost();
  } else {
    SocketServer* found = engine().findObjectOfType<SocketServer>(true);
    if (found) {
      socketServer = found->handle<SocketServer>();
      found->gameObject().setActive(true);
    }
  }
  startSequence(StandaloneSteps(handle<AuthManager>(), clientId, ssoBaseUrl));
}

std::string AuthManager::ServerRunningPort() const {
  SocketServer* host = socketServer.get();
  return host && host->IsReady ? std::to_string(host->port) : std::string();
}

bool AuthManager::IsVerifiedInfo(const std::string& dataStr) {
  return !dataStr.empty() && dataStr.find("code") != std::string::npos;
}

void AuthManager::OnMessageFromServer(const ::WebSocketServer::WebSocketMessage& message) {
  if (!IsVerifiedInfo(message.data)) return;
  std::optional<VerificationData> data;
  try {
    data = fromJsonText(message.data, std::type_identity<VerificationData>{});
  } catch (const std::exception& e) {
    Log::info("AuthManager: the relay page's message is not a login result: " +
              SafeReason(e.what()));
    return;
  }
  if (!data) return;
  // Only the answer to this game's own login: its state must come back unchanged.
  const OptString& expected = SSODataManager::StandAloneVerfiData().state;
  if (!expected || expected->empty() || data->state != expected) {
    Log::info("AuthManager: the login result's state does not match the login; refused");
    return;
  }
  SSODataManager::StandAloneVerfiData(*data);
  if (auto* adapter = dynamic_cast<StandAloneAdapter*>(_authService.get())) {
    VerificationData held = SSODataManager::StandAloneVerfiData();
    // The state has been used: a replayed message can't start a second exchange.
    VerificationData spent;
    spent.code = held.code;
    spent.session_state = held.session_state;
    SSODataManager::StandAloneVerfiData(spent);
    adapter->GetAuthToken(held);
  }
  if (SocketServer* host = socketServer.get()) engine().destroy(host->gameObject());
}

}  // namespace Tessra::SSO
