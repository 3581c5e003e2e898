#include "tests/peers/relay_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/peers/backend_peer.h"

extern char** environ;

namespace peers {

RelayPeer::RelayPeer() {
  char tmpl[] = "/tmp/rinkshot-relay-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  std::string cert = dir_ + "/cert.pem", key = dir_ + "/key.pem", log = dir_ + "/relay.log";
  if (run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=rinkshot-relay-test -keyout '" +
          key + "' -out '" + cert + "' 2>/dev/null") != 0)
    throw std::runtime_error("openssl could not make a certificate");

  int pipefd[2];
  if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = {"python3", RINKSHOT_RELAY_SERVER, "--port", "0",
                                   "--cert",  cert,                  "--key",  key};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipefd[1]);
  if (rc != 0) {
    close(pipefd[0]);
    throw std::runtime_error("cannot start python3 (scripts/setup installs it)");
  }
  // "relay listening on https://127.0.0.1:PORT/" once bound; end of file if it died.
  std::string line;
  char c;
  while (read(pipefd[0], &c, 1) == 1 && c != '\n') line += c;
  close(pipefd[0]);
  auto colon = line.rfind(':');
  if (line.find("relay listening on") == std::string::npos || colon == std::string::npos) {
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    throw std::runtime_error("relay page server did not start: " + line + "\n" + text.str());
  }
  port_ = std::stoi(line.substr(colon + 1));
}

RelayPeer::~RelayPeer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace peers
