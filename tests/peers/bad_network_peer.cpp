/*
 * Runs two servers as child processes for tests, a Python script and nghttpd. The first peer makes
 * a folder, a certificate and the Python child, then reads the child's port numbers from one line
 * of JSON. connect() points an engine's HTTP facility at that child, while seen() and clear() ask
 * it directly over HTTPS. The HTTP/2 peer uses the first peer's key and certificate files, so that
 * peer must exist when it is built. Each destructor ends its child, waits for it and then removes
 * the folder.
 */
#include "tests/peers/bad_network_peer.h"

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/http.h"
#include "tests/peers/backend_peer.h"

extern char** environ;

namespace peers {

BadNetworkPeer::BadNetworkPeer() {
  char tmpl[] = "/tmp/rinkshot-badnet-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  caFile_ = dir_ + "/cert.pem";
  keyFile_ = dir_ + "/key.pem";
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=bad-network"
                    " -keyout '" + keyFile_ + "' -out '" + caFile_ +
                    "' -addext 'subjectAltName=DNS:" + kHost + ",DNS:" + kOtherHost +
                    ",IP:127.0.0.1' 2>/dev/null";
  if (run(cmd) != 0) throw std::runtime_error("openssl could not make a certificate");

  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // If the child kept a copy of in[1], its standard input would not reach end of file when this
  // process closes its own end.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args = {"python3", RINKSHOT_BAD_NETWORK_PY, caFile_, keyFile_};
  // The pointers lead into the strings of args, so args must not change before the spawn; the null
  // pointer ends the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // With this copy left open, the read loop below would block for ever on a child that died
  // without printing a line.
  close(out[1]);
  stdin_ = in[1];
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start python3");
  }
  std::string line;
  // Reads one byte at a time up to the newline. End of file stops it too, and leaves an empty or
  // partial line for the check below.
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // With exceptions off, bad text gives a discarded value that is no object, so an empty line from
  // a dead child ends in the throw that quotes it.
  auto ports = nlohmann::json::parse(line, nullptr, false);
  if (!ports.is_object()) throw std::runtime_error("bad-network peer did not start: " + line);
  https_ = ports["https"];
  http_ = ports["http"];
  silent_ = ports["silent"];
  full_ = ports["full"];
}

BadNetworkPeer::~BadNetworkPeer() {
  if (stdin_ >= 0) close(stdin_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string BadNetworkPeer::url(const std::string& path, const char* host) {
  return std::string("https://") + host + path;
}

void BadNetworkPeer::connect(engine::Engine& engine) const {
  auto& http = engine::Http::of(engine);
  http.setCaFile(caFile_);
  http.clearHostMap();
  // Both names lead to the same port, so a redirect from one to the other changes the host but not
  // the server.
  http.mapHost(kHost, 443, "127.0.0.1", https_);
  http.mapHost(kOtherHost, 443, "127.0.0.1", https_);
}

nlohmann::json BadNetworkPeer::call(const std::string& method) const {
  httplib::SSLClient cli("127.0.0.1", https_);
  cli.set_ca_cert_path(caFile_.c_str());
  cli.enable_server_certificate_verification(true);
  // Whatever is not "GET" is sent as DELETE. Both must answer 200 with a JSON body, since the body
  // is parsed either way.
  auto res = method == "GET" ? cli.Get("/_seen") : cli.Delete("/_seen");
  if (!res || res->status != 200) throw std::runtime_error("bad-network peer: /_seen failed");
  return nlohmann::json::parse(res->body);
}

nlohmann::json BadNetworkPeer::seen() const { return call("GET"); }
void BadNetworkPeer::clear() const { call("DELETE"); }

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(std::uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A port nothing listens on right now (the kernel's choice).
int freePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 leaves the choice to bind(), and getsockname() then writes the chosen number back into
  // a.
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("no free port");
  close(s);
  return ntohs(a.sin_port);
}

bool listening(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(port);
  bool ok = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (s >= 0) close(s);
  return ok;
}

}  // namespace

Http2Peer::Http2Peer(const BadNetworkPeer& certificate) {
  char tmpl[] = "/tmp/rinkshot-h2-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  std::ofstream(dir_ + "/ok") << "ok";
  // The port is chosen beforehand because it goes to nghttpd as an argument.
  port_ = freePort();
  std::vector<std::string> args = {"nghttpd", "-a", "127.0.0.1", "-d", dir_, std::to_string(port_),
                                   certificate.keyFile(), certificate.caFile()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&pid_, "nghttpd", nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start nghttpd (Debian's nghttp2-server; scripts/setup installs it)");
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!listening(port_)) {
    int status = 0;
    // WNOHANG makes this a glance: it returns pid_ only if the child has already ended, so a
    // failed start is reported at once and not after the 20 seconds.
    if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > end) {
      pid_ = -1;
      throw std::runtime_error("nghttpd did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Http2Peer::~Http2Peer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace peers
