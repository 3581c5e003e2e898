#include "tests/peers/bad_network_peer.h"

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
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
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args = {"python3", RINKSHOT_BAD_NETWORK_PY, caFile_, keyFile_};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  stdin_ = in[1];
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start python3");
  }
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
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
  http.mapHost(kHost, 443, "127.0.0.1", https_);
  http.mapHost(kOtherHost, 443, "127.0.0.1", https_);
}

nlohmann::json BadNetworkPeer::call(const std::string& method) const {
  httplib::SSLClient cli("127.0.0.1", https_);
  cli.set_ca_cert_path(caFile_.c_str());
  cli.enable_server_certificate_verification(true);
  auto res = method == "GET" ? cli.Get("/_seen") : cli.Delete("/_seen");
  if (!res || res->status != 200) throw std::runtime_error("bad-network peer: /_seen failed");
  return nlohmann::json::parse(res->body);
}

nlohmann::json BadNetworkPeer::seen() const { return call("GET"); }
void BadNetworkPeer::clear() const { call("DELETE"); }

}  // namespace peers
