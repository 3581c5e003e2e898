#pragma once
// The redirect relay page (tools/relay/index.html) served over HTTPS by its
// reference server (tools/relay/serve.py, Python's standard library) on a free
// loopback port, with a throw-away certificate.

#include <sys/types.h>

#include <string>

namespace peers {

class RelayPeer {
 public:
  // Starts the server; throws when it does not come up.
  RelayPeer();
  ~RelayPeer();
  RelayPeer(const RelayPeer&) = delete;
  RelayPeer& operator=(const RelayPeer&) = delete;

  int port() const { return port_; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = -1;
};

}  // namespace peers
