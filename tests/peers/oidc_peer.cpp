/*
 * Runs a Node identity server as a child process under a certificate made for the purpose, and
 * points clients at it. The constructor settles the host name first, since the certificate, the
 * issuer and the later host mapping must all agree on it. An engine in this process is set up by
 * connect(), a separate game process by the files of writeGameSettings(). requests() and
 * clearRequests() reach the server directly through its control path.
 */
#include "tests/peers/oidc_peer.h"

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "GamingApi/GamingAPIConfig.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "tests/peers/backend_peer.h"

extern char** environ;

namespace peers {

nlohmann::json OidcPeer::defaultUsers() {
  return nlohmann::json::array({{{"id", "6a1c4c0e-0000-4000-8000-000000000001"},
                                 {"username", "ada"},
                                 {"password", "correct horse battery"},
                                 {"email", "ada@rinkshot.test"},
                                 {"name", "Ada Lovelace"},
                                 {"picture", "https://dashboard.rinkshot-prod.test/pictures/ada.png"}}});
}

GamingAPI::BackendSettings OidcPeer::defaultSettings() { return BackendPeer::settings("test-game-key"); }

OidcPeer::OidcPeer() : OidcPeer(Options{}) {}

OidcPeer::OidcPeer(Options options) : options_(std::move(options)) {
  if (options_.users.empty()) options_.users = defaultUsers();
  const auto& s = options_.settings;
  // No dot is added before topLevelDomain, so it must bring its own: "sso", "rinkshot-prod" and
  // ".test" give sso.rinkshot-prod.test.
  host_ = s.identityHost + "." + s.prodDomain + s.topLevelDomain;
  char tmpl[] = "/tmp/rinkshot-oidc-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  caFile_ = dir_ + "/cert.pem";
  keyFile_ = dir_ + "/key.pem";
  {
    // The block closes the file, so the users are fully written before the server starts.
    std::ofstream out(dir_ + "/users.json");
    out << options_.users.dump(2);
  }
  std::string san = "IP:127.0.0.1,DNS:" + host_ + ",DNS:" + s.identityHost + "." + s.stagingDomain +
                    s.topLevelDomain;
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=rinkshot-oidc-test"
                    " -keyout '" + keyFile_ + "' -out '" + caFile_ + "' -addext 'subjectAltName=" + san +
                    "' 2>/dev/null";
  if (run(cmd) != 0) throw std::runtime_error("openssl could not make a certificate");

  std::string log = logFile();
  // Port 0 lets the system choose, and startServer() returns the port in use. The issuer carries
  // no port, because clients use 443 and the host map leads them to port_.
  std::vector<std::string> args = {"node", RINKSHOT_OIDC_SERVER, "--port", "0", "--cert", caFile_,
                                   "--key", keyFile_, "--issuer", baseUrl() + "/realms/tessra",
                                   "--users", dir_ + "/users.json", "--client-id", options_.clientId,
                                   "--redirect", options_.redirectUrl, "--access-ttl",
                                   std::to_string(options_.accessTokenSeconds), "--refresh-ttl",
                                   std::to_string(options_.refreshTokenSeconds)};
  port_ = startServer(args, log, "oidc listening on", &pid_);
}

OidcPeer::~OidcPeer() {
  // The server goes first, as its log and key files lie in the folder removed next.
  stopServer(pid_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string OidcPeer::baseUrl() const { return "https://" + host_; }

void OidcPeer::connect(engine::Engine& engine, const std::vector<std::string>& alsoTrust) const {
  auto& http = engine::Http::of(engine);
  // setCaFile() is given a single path, so the certificates are joined into one PEM file, written
  // anew on each call.
  std::string bundle = dir_ + "/trust.pem";
  {
    std::ofstream out(bundle);
    out << std::ifstream(caFile_).rdbuf();
    // Each file must exist and hold something: inserting from an empty stream sets failbit on out,
    // and the files after it would not be written.
    for (const auto& file : alsoTrust) out << std::ifstream(file).rdbuf();
  }
  http.setCaFile(bundle);
  http.mapHost(host_, 443, "127.0.0.1", port_);
  GamingAPI::GamingAPIConfig::Configure(options_.settings);
}

std::string OidcPeer::writeGameSettings(const std::string& dir, const std::string& username,
                                        const std::string& password,
                                        const BackendPeer* backend) const {
  std::string login = dir + "/developer-login.json";
  {
    std::ofstream out(login);
    out << nlohmann::json{{"username", username}, {"password", password}}.dump();
  }
  chmod(login.c_str(), 0600);
  std::string trust = dir + "/trust.pem";
  {
    std::ofstream out(trust);
    out << std::ifstream(caFile_).rdbuf();
    if (backend) out << std::ifstream(backend->caFile()).rdbuf();
  }
  auto hostMap = nlohmann::json::array(
      {{{"host", host_}, {"port", 443}, {"address", "127.0.0.1"}, {"toPort", port_}}});
  // This is a copy, so the backend's game key goes into the written file only and options_ keeps
  // its own.
  auto labels = options_.settings;
  if (backend) {
    hostMap.push_back({{"host", ""}, {"port", 443}, {"address", "127.0.0.1"}, {"toPort", backend->port()}});
    labels.gameKey = backend->gameKey();
  }
  // developerLogin is a bare file name beside settings.json, while caFile carries dir in front.
  nlohmann::json settings = {
      {"backend", labels.toJson()},
      {"http", {{"caFile", trust}, {"hostMap", hostMap}}},
      {"sso", {{"clientId", options_.clientId}, {"developerLogin", "developer-login.json"}}}};
  std::string path = dir + "/settings.json";
  // The temporary stream closes at the end of the statement, so the file is complete when its path
  // is returned.
  std::ofstream(path) << settings.dump(2);
  return path;
}

nlohmann::json OidcPeer::call(const std::string& method, const std::string& path) const {
  httplib::SSLClient cli("127.0.0.1", port_);
  cli.set_ca_cert_path(caFile_.c_str());
  cli.enable_server_certificate_verification(true);
  // Whatever is not "DELETE" is sent as GET. The body is parsed in both cases, so the server must
  // answer a DELETE with JSON too.
  httplib::Result res = method == "DELETE" ? cli.Delete(path.c_str()) : cli.Get(path.c_str());
  if (!res || res->status != 200)
    throw std::runtime_error("identity server control " + path + " failed");
  return nlohmann::json::parse(res->body);
}

nlohmann::json OidcPeer::requests() const { return call("GET", "/_test/requests"); }
void OidcPeer::clearRequests() const { call("DELETE", "/_test/requests"); }

}  // namespace peers
