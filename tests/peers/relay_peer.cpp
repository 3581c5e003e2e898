/*
 * Runs the redirect relay as a child process that lives as long as the object. The constructor
 * makes a temporary directory, has openssl write a key and certificate there, and starts the
 * server with both. The destructor stops the server first, then deletes the directory that holds
 * its files and log.
 */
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

  // Port 0 asks the system for a free port, so the number in use comes from the return value.
  port_ = startServer({"python3", RINKSHOT_RELAY_SERVER, "--port", "0", "--cert", cert, "--key", key}, log,
                      "relay listening on", &pid_);
}

RelayPeer::~RelayPeer() {
  stopServer(pid_);
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace peers
