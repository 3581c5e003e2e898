#pragma once
// The reference gaming backend as a real peer for tests: a throw-away certificate
// made with the openssl command, the server started on a free loopback port with
// its test controls on, and the engine's HTTP facility pointed at it with
// certificate verification left on.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GamingApi/BackendSettings.h"
#include "Utils/Base64.h"

namespace engine {
class Engine;
}

namespace peers {

class BackendPeer {
 public:
  // Starts the server; throws when it does not come up.
  explicit BackendPeer(std::string gameKey = "test-game-key");
  ~BackendPeer();
  BackendPeer(const BackendPeer&) = delete;
  BackendPeer& operator=(const BackendPeer&) = delete;

  // Deployment labels the server and the client share (".test" names, all on loopback).
  static GamingAPI::BackendSettings settings(const std::string& gameKey);

  int port() const { return port_; }
  const std::string& caFile() const { return caFile_; }
  const std::string& dir() const { return dir_; }
  const std::string& gameKey() const { return gameKey_; }

  // Points the engine's HTTP facility and the backend addresses at this server.
  void connect(engine::Engine& engine) const;

  // ---- test controls ----
  // Queues a fault for the next request (optionally only one with that path):
  // {"kind": "status", "status": 401, "body": "..."} (or "body_base64" and
  // "content_type" for other bytes), {"kind": "wait", "ms": 300},
  // {"kind": "close"}, {"kind": "garbage"}, {"kind": "malformed"},
  // {"kind": "bad-encoding"}, {"kind": "oversize", "bytes": N}.
  void fault(const nlohmann::json& fault) const;
  nlohmann::json requests() const;  // every request received, oldest first
  void clearRequests() const;
  nlohmann::json events() const;  // every stored event, with its raw bytes in Base64
  // Stores rewards for the player of that token: [{"tournament_id", "claimed", "reward"}].
  void addRewards(const std::string& token, const nlohmann::json& rewards) const;
  std::string playerOf(const std::string& token) const;

 private:
  nlohmann::json call(const std::string& method, const std::string& path,
                      const nlohmann::json& body = nullptr) const;

  std::string dir_, caFile_, keyFile_, gameKey_;
  pid_t pid_ = -1;
  int port_ = -1;
};

// Steps the engine one frame at a time, in real time, until the condition holds;
// false when it did not within the time allowed.
bool pumpUntil(engine::Engine& engine, const std::function<bool()>& condition,
               double seconds = 10);

// Runs a command through the shell; its exit status, with standard output in *out.
int run(const std::string& command, std::string* out = nullptr);

// Starts a server process (args[0] looked up on PATH, standard error into logFile) and
// reads its first line, which must hold `ready` and end in ":PORT" (a trailing "/"
// allowed); throws with the log when it does not. Sets *pid and answers the port.
int startServer(const std::vector<std::string>& args, const std::string& logFile, const std::string& ready,
                pid_t* pid);
// Ends a server startServer began (SIGTERM, then waits for it).
void stopServer(pid_t pid);

// Standard Base64 with "=" padding, as the server's controls and event records use.
inline std::string base64(const std::string& bytes) { return rinkshot::base64Encode(bytes); }

}  // namespace peers
