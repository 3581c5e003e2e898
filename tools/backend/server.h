#pragma once
// The reference gaming backend: one HTTPS server answering every service of the
// game's backend, told apart by the host name the client asked for.

#include <memory>
#include <string>

#include "GamingApi/BackendSettings.h"

namespace backend {

struct Options {
  std::string bind = "127.0.0.1";
  int port = 8443;  // 0: any free port
  std::string cert, key;
  std::string db = "rinkshot-backend.db";
  std::string gameKey = "rinkshot-dev-key";
  GamingAPI::BackendSettings settings;
  bool testControl = false;  // enables the /_control endpoints tests steer it with
  int threads = 64;
  bool quiet = false;
};

class Server {
 public:
  explicit Server(Options options);
  ~Server();
  // Binds; returns the port, or -1 (with the reason in error()).
  int bind();
  // Serves until stop() (from another thread or a signal).
  bool run();
  void stop();
  const std::string& error() const { return error_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string error_;
};

}  // namespace backend
