#pragma once
// tests/peers/bad_network.py as a peer: servers written by nobody here (Python's
// standard library) that stall, fall silent, redirect badly or cut answers short.
// The certificate is made by the test with openssl and names two hosts, so that
// verification stays on while redirects go from one host to another.

#include <sys/types.h>

#include <string>

#include <nlohmann/json.hpp>

namespace engine {
class Engine;
}

namespace peers {

class BadNetworkPeer {
 public:
  // The two names the certificate carries; both reach the HTTPS server.
  static constexpr const char* kHost = "a.bad-network.test";
  static constexpr const char* kOtherHost = "b.bad-network.test";

  BadNetworkPeer();  // throws when the server does not come up
  ~BadNetworkPeer();
  BadNetworkPeer(const BadNetworkPeer&) = delete;
  BadNetworkPeer& operator=(const BadNetworkPeer&) = delete;

  int httpsPort() const { return https_; }
  int httpPort() const { return http_; }
  int silentPort() const { return silent_; }  // accepts TCP, never says a byte
  int fullPort() const { return full_; }      // never completes a connection
  const std::string& caFile() const { return caFile_; }
  const std::string& keyFile() const { return keyFile_; }

  // "https://a.bad-network.test" + path (port 443, mapped to the server).
  static std::string url(const std::string& path, const char* host = kHost);

  // Trusts the certificate and maps both names to the HTTPS server.
  void connect(engine::Engine& engine) const;

  // {"requests": [{"scheme", "method", "path", "headers", "body"}...],
  //  "accepted": {"https": N, "http": N}}; clear() forgets the requests.
  nlohmann::json seen() const;
  void clear() const;

 private:
  nlohmann::json call(const std::string& method) const;
  std::string dir_, caFile_, keyFile_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int https_ = -1, http_ = -1, silent_ = -1, full_ = -1;
};

// An HTTP/2 server nobody here wrote (nghttpd, from Debian's nghttp2-server) on a
// free loopback port, with the bad-network peer's certificate, answering GET /ok
// with "ok".
class Http2Peer {
 public:
  explicit Http2Peer(const BadNetworkPeer& certificate);  // throws when it does not come up
  ~Http2Peer();
  Http2Peer(const Http2Peer&) = delete;
  Http2Peer& operator=(const Http2Peer&) = delete;
  int port() const { return port_; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = -1;
};

}  // namespace peers
