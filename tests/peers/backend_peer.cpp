/*
 * Runs servers as child processes for tests and steers the reference backend over HTTPS. The
 * BackendPeer constructor writes the settings and a certificate into a temporary directory, spawns
 * the server and takes the port from its first output line. After that, connect points an engine
 * at that port, and the control methods all go through call, which trusts the same certificate.
 * The destructor ends the process before it deletes the directory. startServer and stopServer do
 * the same spawning and stopping for other programs, and pumpUntil steps an engine while a test
 * waits for a result.
 */
#include "tests/peers/backend_peer.h"

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "GamingApi/GamingAPIConfig.h"
#include "engine/engine.h"
#include "engine/http.h"

extern char** environ;

namespace peers {
namespace {

std::string hostsOf(const GamingAPI::BackendSettings& s) {
  std::string san = "IP:127.0.0.1";
  for (const auto* env : {&s.prodDomain, &s.stagingDomain})
    for (const auto* host : {&s.identityHost, &s.gamingApiHost, &s.dashboardApiHost,
                             &s.profileApiHost, &s.dashboardPortalHost, &s.ledgerHost})
      san += ",DNS:" + *host + "." + *env + s.topLevelDomain;
  return san;
}

}  // namespace

int run(const std::string& command, std::string* out) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return -1;
  char buf[4096];
  std::string text;
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) text.append(buf, n);
  // release() takes the stream from the unique_ptr, so it is closed once, here, where the exit
  // status can be read. The deleter only matters if reading throws.
  int status = pclose(pipe.release());
  if (out) *out = std::move(text);
  // A command that exits with 3 gives 3; one ended by a signal gives -1, the same as a failed
  // popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

GamingAPI::BackendSettings BackendPeer::settings(const std::string& gameKey) {
  GamingAPI::BackendSettings s;
  s.prodDomain = "rinkshot-prod";
  s.stagingDomain = "rinkshot-staging";
  s.topLevelDomain = ".test";
  s.gameKey = gameKey;
  return s;
}

BackendPeer::BackendPeer(std::string gameKey) : gameKey_(std::move(gameKey)) {
  // mkdtemp overwrites the X's in place, so this has to be a writable array and not a string
  // literal.
  char tmpl[] = "/tmp/rinkshot-backend-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  caFile_ = dir_ + "/cert.pem";
  keyFile_ = dir_ + "/key.pem";
  auto s = settings(gameKey_);
  {
    // The enclosing block closes the stream, so the settings are flushed to disk before the server
    // is started with that path.
    std::ofstream out(dir_ + "/settings.json");
    out << nlohmann::json{{"backend", s.toJson()}}.dump(2);
  }
  // A self-signed certificate naming every service host: it is its own CA.
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=rinkshot-test"
                    " -keyout '" + keyFile_ + "' -out '" + caFile_ +
                    "' -addext 'subjectAltName=" + hostsOf(s) + "' 2>/dev/null";
  if (run(cmd) != 0) throw std::runtime_error("openssl could not make a certificate");

  int pipefd[2];
  if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  std::string log = dir_ + "/backend.log";
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Port 0 lets the system pick a free port, which is then read back from the server's output. The
  // strings must outlive the spawn call, since argv only points into them.
  std::vector<std::string> args = {RINKSHOT_BACKEND_PATH, "--port", "0", "--cert", caFile_,
                                   "--key", keyFile_, "--db", dir_ + "/backend.db",
                                   "--game-key", gameKey_, "--settings", dir_ + "/settings.json",
                                   "--test-control", "--threads", "256"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end; otherwise the read loop below would never see
  // end of file if the server died before printing a line.
  close(pipefd[1]);
  if (rc != 0) {
    close(pipefd[0]);
    throw std::runtime_error("cannot start " + std::string(RINKSHOT_BACKEND_PATH));
  }
  // The server prints "... listening on https://127.0.0.1:PORT" once it is bound.
  std::string line;
  char c;
  while (read(pipefd[0], &c, 1) == 1 && c != '\n') line += c;
  close(pipefd[0]);
  auto colon = line.rfind(':');
  if (line.find("listening on") == std::string::npos || colon == std::string::npos)
    throw std::runtime_error("backend did not start: " + line);
  port_ = std::stoi(line.substr(colon + 1));
}

BackendPeer::~BackendPeer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child and makes sure it has stopped using its database and log before the
    // directory goes.
    waitpid(pid_, &status, 0);
  }
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void BackendPeer::connect(engine::Engine& engine) const {
  auto& http = engine::Http::of(engine);
  http.setCaFile(caFile_);
  http.clearHostMap();
  http.mapHost("", 443, "127.0.0.1", port_);
  GamingAPI::GamingAPIConfig::Configure(settings(gameKey_));
}

// Any method other than GET or DELETE is sent as a POST, and only a POST carries the body. No
// response, or any status but 200, throws, so the control methods need no checks of their own.
nlohmann::json BackendPeer::call(const std::string& method, const std::string& path,
                                 const nlohmann::json& body) const {
  httplib::SSLClient cli("127.0.0.1", port_);
  cli.set_ca_cert_path(caFile_.c_str());
  cli.enable_server_certificate_verification(true);
  httplib::Result res = method == "GET"      ? cli.Get(path.c_str())
                        : method == "DELETE" ? cli.Delete(path.c_str())
                                             : cli.Post(path.c_str(), body.dump(), "application/json");
  if (!res || res->status != 200)
    throw std::runtime_error("backend control " + path + " failed" +
                             (res ? ": " + res->body : std::string()));
  return nlohmann::json::parse(res->body);
}

void BackendPeer::fault(const nlohmann::json& f) const { call("POST", "/_control/faults", f); }
nlohmann::json BackendPeer::requests() const { return call("GET", "/_control/requests"); }
void BackendPeer::clearRequests() const { call("DELETE", "/_control/requests"); }
nlohmann::json BackendPeer::events() const { return call("GET", "/_control/events"); }
void BackendPeer::addRewards(const std::string& token, const nlohmann::json& rewards) const {
  call("POST", "/_control/rewards", {{"token", token}, {"rewards", rewards}});
}
std::string BackendPeer::playerOf(const std::string& token) const {
  // The token is escaped because characters such as "+" or "&" would change meaning inside a query
  // string.
  return call("GET", "/_control/player?token=" + httplib::detail::encode_query_param(token))["player"];
}

int startServer(const std::vector<std::string>& args, const std::string& logFile, const std::string& ready,
                pid_t* pid) {
  int pipefd[2];
  if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // argv needs writable char pointers and args is const, so the pointers refer to this copy.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipefd[1]);
  if (rc != 0) {
    close(pipefd[0]);
    throw std::runtime_error("cannot start " + args[0] + " (scripts/setup installs it)");
  }
  // The ready line once the server is bound; end of file if it died.
  std::string line;
  char c;
  while (read(pipefd[0], &c, 1) == 1 && c != '\n') line += c;
  close(pipefd[0]);
  std::string address = line;
  while (!address.empty() && address.back() == '/') address.pop_back();
  auto colon = address.rfind(':');
  if (line.find(ready) == std::string::npos || colon == std::string::npos) {
    std::stringstream text;
    text << std::ifstream(logFile).rdbuf();
    throw std::runtime_error(args[0] + " server did not start: " + line + "\n" + text.str());
  }
  return std::stoi(address.substr(colon + 1));
}

void stopServer(pid_t pid) {
  // kill treats zero and negative ids as process groups or every reachable process, so an unset
  // pid must not get that far.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The condition is tested before the first step, so one that already holds returns true without
// moving the engine. The limit is wall-clock time checked between steps, while each pass adds 1/60
// s of engine time after a sleep of about 1 ms, so engine time can run ahead of it.
bool pumpUntil(engine::Engine& engine, const std::function<bool()>& condition, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    engine.step(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace peers
