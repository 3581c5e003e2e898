/*
 * Answers the game's HTTPS calls from one process, picking the service by the Host header and
 * keeping players' data in a Store. The Server constructor hooks one handler to httplib, and
 * Impl::handle takes each request through the UTF-8 check, the control endpoints, the request log
 * and queued faults, and then the service named by route(). Players have no sign-up: their ids are
 * hashes computed from the token sent. Handlers run side by side on pool threads, so the fault
 * queue and request log are used under Impl's mutex. bind() must succeed before run(), which
 * blocks until stop() is called from another thread.
 */
#include "server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include <stb_image_write.h>

#include <nlohmann/json.hpp>

#include "Utils/Base64.h"
#include "eventuid.pb.h"
#include "store.h"

namespace backend {
namespace {

using nlohmann::json;

// What a host label can select in route(). Identity is recognised but ends in the 404 of
// handle()'s switch, and Portal has its few pages answered before that switch.
enum class Service { GamingApi, DashboardApi, ProfileApi, Ledger, Identity, Portal };

// One misbehaviour queued by a test and carried out by apply(). The kind decides which fields
// count: status reads status, body and contentType, malformed reads body, wait reads ms, and
// oversize reads bytes.
struct Fault {
  std::string kind;  // status, wait, close, garbage, malformed, bad-encoding, oversize
  int status = 500;
  std::optional<std::string> body;
  std::string contentType = "application/json";
  int ms = 0;
  std::size_t bytes = 0;
  std::string path;  // empty: the next request, whatever its path
  // Matching requests still to be hit. takeFault() lowers it before testing it, so 0 acts like 1.
  int count = 1;
};

// Gives 64 lower-case digits, high half of each byte first, so the byte 0xaf becomes "af". Callers
// cut ids and colours out of fixed positions in this text.
std::string sha256Hex(const std::string& s) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(s.data(), s.size(), md, &n, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// Outcome of reading the Authorization header.
struct Auth {
  // None means that no header came, which some calls accept as anonymous; Invalid means that one
  // came in a form not understood. The token is filled only for Token.
  enum Kind { None, Token, Invalid, Expired } kind = None;
  std::string token;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length. A continuation byte (0x80 to 0xbf) in this
    // place gives 0 and is refused, as is a sequence that runs past the end.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (len == 0 || i + std::size_t(len) > s.size()) return false;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
      auto d = static_cast<unsigned char>(s[i + std::size_t(k)]);
      if ((d >> 6) != 0x2) return false;
      // Each following byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
      cp = (cp << 6) | (d & 0x3f);
    }
    // The smallest code point that needs each length, indexed by length. C0 AF decodes to 0x2F,
    // which is below 0x80 and so is an overlong form.
    static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += std::size_t(len);
  }
  return true;
}

// The longest wait a test may ask for (ten minutes).
constexpr std::int64_t kMaxWaitMs = 600000;

// The claims of a JWT (the signature is not checked: the reference backend trusts
// whoever holds a token); none for a token that is not one.
std::optional<nlohmann::json> jwtClaims(const std::string& token) {
  auto first = token.find('.');
  // When the first dot is missing, second becomes npos as well, so the one test below covers
  // tokens with no dot and with a single dot.
  auto second = first == std::string::npos ? first : token.find('.', first + 1);
  if (second == std::string::npos) return std::nullopt;
  std::string part = token.substr(first + 1, second - first - 1);
  // JWT parts use the URL-safe Base64 alphabet without padding. This maps them back to the
  // standard one, and the next line pads: 22 characters get two "=".
  for (auto& c : part) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (part.size() % 4) part += '=';
  auto bytes = rinkshot::base64Decode(part);
  if (!bytes) return std::nullopt;
  // With exceptions switched off, bad JSON gives a discarded value, which is not an object and so
  // leads to nullopt like the other failures.
  auto claims = nlohmann::json::parse(*bytes, nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  return claims;
}

// True for a JWT whose "exp" claim has passed: like a real backend, this one
// refuses a token that has run out.
bool expiredJwt(const std::string& token) {
  auto claims = jwtClaims(token);
  // A token that is no JWT, or has no numeric "exp", does not run out.
  if (!claims || !claims->contains("exp") || !(*claims)["exp"].is_number()) return false;
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  // Compared as doubles because "exp" may carry a fraction. The second named by "exp" already
  // counts as expired.
  return (*claims)["exp"].get<double>() <= double(now);
}

// A player's profile picture: a 128 x 128 PNG drawn from the name (a ground of the
// name's colour, a light head and shoulders), so each name has its own picture.
std::string profilePicture(const std::string& name) {
  constexpr int kSize = 128;
  // Hashing makes the picture repeatable: the same name gives the same colour after a restart,
  // with nothing stored.
  std::string digest = sha256Hex("picture:" + name);
  auto byte = [&](int i) { return std::stoi(digest.substr(std::size_t(i) * 2, 2), nullptr, 16); };
  // A saturated ground of the name's hue.
  const float hue = float(byte(0)) / 256.0f * 6.0f, f = hue - std::floor(hue);
  // The hue runs from 0 to below 6: its whole part picks a row of rgb and its fraction f blends
  // the channel that changes there. A first byte of 64 gives hue 1.5, so row 1 with f = 0.5: red
  // about 135, green 200, blue about 70.
  const float v = 200.0f, lo = v * 0.35f, down = v * (1 - 0.65f * f), up = v * (1 - 0.65f * (1 - f));
  const float rgb[6][3] = {{v, up, lo}, {down, v, lo}, {lo, v, up}, {lo, down, v}, {up, lo, v}, {v, lo, down}};
  const int sector = int(hue) % 6;
  const int ground[3] = {int(rgb[sector][0]), int(rgb[sector][1]), int(rgb[sector][2])};
  std::vector<unsigned char> rgba(std::size_t(kSize) * kSize * 4);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Distances are taken from pixel centres, hence the 0.5. The head is a circle of radius 25
      // around row 50, and the shoulders are an ellipse centred on the bottom edge, stretched 1.4
      // times sideways and 44 rows high.
      float fx = float(x) + 0.5f - kSize / 2.0f;
      float head = std::hypot(fx, float(y) + 0.5f - 50.0f);
      float body = std::hypot(fx / 1.4f, float(y) + 0.5f - 128.0f);
      bool figure = head < 25.0f || (body < 44.0f && y > 78);
      unsigned char* p = &rgba[(std::size_t(y) * kSize + std::size_t(x)) * 4];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(figure ? 235 : ground[c]);
      p[3] = 255;
    }
  std::string png;
  // stb hands the PNG over in pieces through a plain C callback, so the lambda captures nothing
  // and gets the string through its void pointer. The last argument is the row length in bytes.
  stbi_write_png_to_func(
      [](void* out, void* data, int n) { static_cast<std::string*>(out)->append(static_cast<char*>(data), std::size_t(n)); },
      &png, kSize, kSize, 4, rgba.data(), kSize * 4);
  return png;
}

}  // namespace

// All of the server's state, shared by the handlers on every pool thread. Members are initialised
// in the order declared, so opt must stay ahead of http and store, whose constructors read it.
struct Server::Impl {
  Options opt;
  httplib::SSLServer http;
  Store store;
  std::mutex mutex;  // faults and the request log
  // Kept in the order queued; takeFault() searches from the front.
  std::deque<Fault> faults;
  json requests = json::array();
  // The one game served. The leaderboard path has to end in this id, and gameInfo() reports it.
  std::string gameId = "rinkshot-game";
  int port = -1;
  // Set by Server::stop() on another thread and polled by held requests in apply(), hence atomic.
  std::atomic<bool> stopping{false};

  explicit Impl(Options o)
      : opt(std::move(o)), http(opt.cert.c_str(), opt.key.c_str()), store(opt.db) {}

  // ---- helpers ----
  static void answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // Bytes that are not UTF-8 (a stored body, say) come out replaced, never as a 500.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
  }
  // The body repeats the HTTP status. It returns void so that handlers can write "return
  // fail(...)" and leave in one statement.
  static void fail(httplib::Response& res, int status, const std::string& message) {
    answer(res, status, {{"status", status}, {"message", message}});
  }

  // A JWT names its player in "sub", so a refreshed token is the same player;
  // any other token is a player of its own.
  static std::string playerOf(const std::string& token) {
    // The result is "p" and 15 hex digits. A "sub" that is missing or not a string falls through
    // to hashing the whole token.
    if (auto claims = jwtClaims(token); claims && claims->contains("sub") && (*claims)["sub"].is_string())
      return "p" + sha256Hex("sub:" + (*claims)["sub"].get<std::string>()).substr(0, 15);
    return "p" + sha256Hex(token).substr(0, 15);
  }
  // Uses the six digits after the "p", so an id starting "p3fa9c1" is shown as "Player 3fa9c1".
  // The id must not be empty, as substr would throw.
  static std::string nameOf(const std::string& player) { return "Player " + player.substr(1, 6); }

  // rawAllowed: the leaderboards take the token itself, without the "Bearer " scheme.
  static Auth auth(const httplib::Request& req, bool rawAllowed) {
    // Only a missing header counts as anonymous; one that is present but empty ends as Invalid
    // below.
    if (!req.has_header("Authorization")) return {};
    std::string v = req.get_header_value("Authorization");
    static const std::string scheme = "Bearer ";
    // A case-sensitive prefix test. "bearer abc" fails it, and because of its space it fails the
    // raw form as well.
    if (v.rfind(scheme, 0) == 0) {
      std::string t = v.substr(scheme.size());
      if (t.empty()) return {Auth::Invalid, {}};
      if (expiredJwt(t)) return {Auth::Expired, {}};
      return {Auth::Token, t};
    }
    // A space means that some scheme was sent, so "Basic abc" is refused here and not read as a
    // token.
    if (rawAllowed && !v.empty() && v.find(' ') == std::string::npos) {
      if (expiredJwt(v)) return {Auth::Expired, {}};
      return {Auth::Token, v};
    }
    return {Auth::Invalid, {}};
  }

  // A bearer token is required: 401 when it is missing or malformed.
  std::optional<std::string> requirePlayer(const httplib::Request& req, httplib::Response& res) {
    // Accepts the "Bearer " form only. When the result is empty the 401 is already written, so
    // callers just return, or replace the body as dashboard() does.
    Auth a = auth(req, false);
    if (a.kind == Auth::Expired) {
      fail(res, 401, "the token has expired");
      return std::nullopt;
    }
    if (a.kind != Auth::Token) {
      fail(res, 401, "a bearer token is required");
      return std::nullopt;
    }
    return playerOf(a.token);
  }
  // An optional token: "" for anonymous, none after answering 401 for a bad header.
  std::optional<std::string> optionalPlayer(const httplib::Request& req, httplib::Response& res,
                                            bool rawAllowed) {
    // Callers must tell two empty results apart: nullopt means that the 401 is written and they
    // must stop, while an empty string is an anonymous player and they go on.
    Auth a = auth(req, rawAllowed);
    if (a.kind == Auth::Invalid || a.kind == Auth::Expired) {
      fail(res, 401, a.kind == Auth::Expired ? "the token has expired" : "malformed authorization");
      return std::nullopt;
    }
    return a.kind == Auth::Token ? playerOf(a.token) : std::string();
  }
  bool requireHeaders(const httplib::Request& req, httplib::Response& res,
                      std::initializer_list<const char*> names) {
    // Checks in the order given and answers for the first failure. The value tests below apply
    // only to names in the list; for others, such as "platform", being present is enough.
    for (const char* n : names) {
      if (!req.has_header(n)) {
        fail(res, 400, std::string("missing header ") + n);
        return false;
      }
      // A wrong key gives 403 while a missing one gives 400, so a client can tell the two apart.
      if (std::string(n) == "key" && req.get_header_value("key") != opt.gameKey) {
        fail(res, 403, "unknown game key");
        return false;
      }
      if (std::string(n) == "device_id" && req.get_header_value(n).empty()) {
        fail(res, 400, "empty device_id");
        return false;
      }
    }
    return true;
  }
  static std::optional<json> jsonBody(const httplib::Request& req, httplib::Response& res) {
    try {
      auto j = json::parse(req.body);
      // Valid JSON of another type, such as [1], falls out of the try to the same 400 as text that
      // doesn't parse.
      if (j.is_object()) return j;
    } catch (const json::exception&) {
    }
    fail(res, 400, "body must be a JSON object");
    return std::nullopt;
  }
  static std::optional<std::string> textMember(const json& j, const char* key) {
    auto it = j.find(key);
    // A member that is missing, not a string or empty gives the same nullopt, so callers need a
    // single test for "required".
    if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
  }

  // Which service and environment the host name addresses.
  std::optional<std::pair<Service, std::string>> route(const httplib::Request& req) const {
    std::string host = req.get_header_value("Host");
    // Clients add the port to Host when it isn't the standard one, so it is cut off before the
    // labels are compared.
    if (auto colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
    auto dot = host.find('.');
    if (dot == std::string::npos) return std::nullopt;
    // Splits at the first dot: the label before it picks the service, and all the rest must equal
    // one of the two domains.
    std::string label = host.substr(0, dot), domain = host.substr(dot + 1);
    const auto& s = opt.settings;
    std::string env;
    // The two settings are joined with nothing between them, so the dot has to be part of the
    // settings themselves.
    if (domain == s.prodDomain + s.topLevelDomain)
      env = "prod";
    else if (domain == s.stagingDomain + s.topLevelDomain)
      env = "staging";
    else
      return std::nullopt;
    const std::pair<const std::string*, Service> hosts[] = {
        {&s.gamingApiHost, Service::GamingApi},   {&s.dashboardApiHost, Service::DashboardApi},
        {&s.profileApiHost, Service::ProfileApi}, {&s.ledgerHost, Service::Ledger},
        {&s.identityHost, Service::Identity},     {&s.dashboardPortalHost, Service::Portal}};
    // Labels must match exactly, letter case included. If two services are given the same label,
    // the earlier entry wins.
    for (auto& [name, service] : hosts)
      if (*name == label) return std::make_pair(service, env);
    return std::nullopt;
  }

  // ---- the request log and faults (test control) ----
  void record(const httplib::Request& req) {
    json headers = json::object();
    for (auto& [k, v] : req.headers) {
      std::string key = k;
      // Header names ignore case in HTTP, so the log keeps them in lower case for a test to look
      // up. A header sent twice leaves only its later value.
      for (auto& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
      headers[key] = v;
    }
    json query = json::object();
    // The query is parsed again from the raw target because httplib also puts the fields of a form
    // body into req.params, and the log keeps the two apart.
    if (auto q = req.target.find('?'); q != std::string::npos) {
      httplib::Params params;
      httplib::detail::parse_query_text(req.target.substr(q + 1), params);
      for (auto& [k, v] : params) query[k] = v;
    }
    json form = json::object();
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
      httplib::Params params;
      httplib::detail::parse_query_text(req.body, params);
      for (auto& [k, v] : params) form[k] = v;
    }
    // The work above touches only locals, so the lock is held just while the entry is added.
    std::lock_guard lock(mutex);
    requests.push_back({{"method", req.method},
                        {"host", req.get_header_value("Host")},
                        {"path", req.path},
                        {"target", req.target},
                        {"query", query},
                        {"headers", headers},
                        {"form", form},
                        {"body", req.body}});
  }

  std::optional<Fault> takeFault(const std::string& path) {
    std::lock_guard lock(mutex);
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      // A fault meant for another path is passed over and stays queued, so it doesn't hold up
      // later ones. The path is compared without the query.
      if (!it->path.empty() && it->path != path) continue;
      // Copied before the erase, which would leave the iterator dangling. With a count of 2, the
      // first match leaves 1 and the second removes the fault.
      Fault f = *it;
      if (--it->count <= 0) faults.erase(it);
      return f;
    }
    return std::nullopt;
  }

  // True when the fault answered (or broke) the request.
  bool apply(const Fault& f, const httplib::Request& req, httplib::Response& res) {
    if (f.kind == "wait") {
      // In small steps, so that stopping the server doesn't wait for held requests.
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(f.ms);
      while (!stopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // False lets handle() carry on to the real answer, so this kind only delays the request.
      return false;
    }
    if (f.kind == "status") {
      res.status = f.status;
      // Without a body of its own, the fault sends the same two members as fail(), with "injected"
      // as the message.
      res.set_content(f.body ? *f.body : json{{"status", f.status}, {"message", "injected"}}.dump(),
                      f.contentType);
      return true;
    }
    if (f.kind == "malformed") {
      res.status = 200;
      // The default text stops in the middle of an object under a 200, so it is the client's JSON
      // parser that fails and not its status check.
      res.set_content(f.body ? *f.body : R"({"status": 200, "message": )", "application/json");
      return true;
    }
    if (f.kind == "bad-encoding") {
      res.status = 200;
      // The header promises gzip over plain text, which makes the client's decompression fail.
      res.set_header("Content-Encoding", "gzip");
      res.set_content("this is not gzip data", "application/json");
      return true;
    }
    if (f.kind == "oversize") {
      res.status = 200;
      // The wrapper adds 10 characters, so bytes = 1000 gives a body of 1010.
      res.set_content(R"({"pad":")" + std::string(f.bytes, 'x') + R"("})", "application/json");
      return true;
    }
    if (f.kind == "close" || f.kind == "garbage") {
      // These kinds write to the TLS connection directly, past httplib, which would otherwise send
      // a complete answer.
      if (req.ssl) {
        auto* ssl = const_cast<SSL*>(req.ssl);
        // "close" breaks off in the middle of a well-formed answer (so a client can't
        // take it for a dead idle connection and quietly retry); "garbage" isn't HTTP.
        static const char partial[] =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"st";
        static const char junk[] = "\x16\x03 not an HTTP answer at all \x7f\r\n\r\n";
        // The "- 1" leaves out the string's closing zero byte. The partial answer announces 100
        // bytes and sends four.
        if (f.kind == "garbage")
          SSL_write(ssl, junk, int(sizeof junk - 1));
        else
          SSL_write(ssl, partial, int(sizeof partial - 1));
        ::shutdown(SSL_get_fd(ssl), SHUT_RDWR);
      }
      res.status = 500;
      return true;
    }
    // An unknown kind changes nothing and the request is answered as usual, though it has used up
    // one of the fault's counts.
    return false;
  }

  // Reached only with testControl on. handle() calls it ahead of the host and Content-Type checks,
  // so a test can use any host name.
  void control(const httplib::Request& req, httplib::Response& res) {
    const std::string& p = req.path;
    if (p == "/_control/faults" && req.method == "POST") {
      auto body = jsonBody(req, res);
      if (!body) return;
      json list = body->is_array() ? *body : json::array({*body});
      std::lock_guard lock(mutex);
      for (auto& j : list) {
        Fault f;
        // Every member is optional: an empty object queues one 500 for the next request on any
        // path. A member of the wrong type throws, which the handler in the Server constructor
        // answers with a 500.
        f.kind = j.value("kind", "status");
        f.status = j.value("status", 500);
        if (j.contains("body")) f.body = j["body"].get<std::string>();
        // Base64 lets a test send bytes that JSON text can't hold; it wins over "body" when both
        // are given.
        if (j.contains("body_base64")) {
          f.body = rinkshot::base64Decode(j["body_base64"].get<std::string>());
          if (!f.body) return fail(res, 400, "body_base64 is not Base64");
        }
        f.contentType = j.value("content_type", f.contentType);
        if (j.contains("ms")) {
          const json& ms = j["ms"];
          // The range is checked in 64 bits before the value is narrowed to int: 600000 passes,
          // while 600001 and 1.5 are refused.
          if (!ms.is_number_integer() || ms.get<std::int64_t>() < 0 || ms.get<std::int64_t>() > kMaxWaitMs)
            return fail(res, 400, "ms must be a whole number from 0 to " + std::to_string(kMaxWaitMs));
          f.ms = ms.get<int>();
        }
        f.bytes = j.value("bytes", std::size_t(0));
        f.path = j.value("path", "");
        f.count = j.value("count", 1);
        faults.push_back(std::move(f));
      }
      answer(res, 200, {{"queued", list.size()}});
    } else if (p == "/_control/faults" && req.method == "DELETE") {
      std::lock_guard lock(mutex);
      faults.clear();
      answer(res, 200, json::object());
    } else if (p == "/_control/requests" && req.method == "GET") {
      // Held until the log has been turned into text, since other threads may be adding to it.
      std::lock_guard lock(mutex);
      answer(res, 200, requests);
    } else if (p == "/_control/requests" && req.method == "DELETE") {
      std::lock_guard lock(mutex);
      requests = json::array();
      answer(res, 200, json::object());
    } else if (p == "/_control/events" && req.method == "GET") {
      // The decoded fields are listed for easy comparison, and "raw" gives the message's exact
      // bytes, in Base64 because protobuf data is not text.
      json out = json::array();
      for (auto& e : store.events()) {
        json attrs = json::object();
        for (auto& [k, v] : e.attrData) attrs[k] = v;
        out.push_back({{"id", e.id},
                       {"player", e.player},
                       {"device_id", e.deviceId},
                       {"event_type", e.eventType},
                       {"score", e.score},
                       {"trans_id", e.transId},
                       {"attr_data", attrs},
                       {"raw", rinkshot::base64Encode(e.raw)}});
      }
      answer(res, 200, out);
    } else if (p == "/_control/rewards" && req.method == "POST") {
      auto body = jsonBody(req, res);
      if (!body) return;
      auto token = textMember(*body, "token");
      if (!token || !body->contains("rewards")) return fail(res, 400, "token and rewards needed");
      // The player comes from the token just as in a real call, so a test names the token it will
      // send later. The reward is stored as JSON text, which dashboard() parses again.
      for (auto& r : (*body)["rewards"])
        store.addReward(playerOf(*token), {0, r.value("tournament_id", ""), r.value("claimed", true),
                                           r.value("reward", json::object()).dump()});
      answer(res, 200, {{"player", playerOf(*token)}});
    } else if (p == "/_control/player" && req.method == "GET") {
      // Tells a test which id a token leads to, without repeating the hashing.
      answer(res, 200, {{"player", playerOf(req.get_param_value("token"))}});
    } else {
      fail(res, 404, "no such control endpoint");
    }
  }

  // ---- the services ----
  json gameInfo() const {
    // The thumbnail address is built with the production domain, whichever environment asked.
    return {{"status", 200},
            {"message", "ok"},
            {"payload",
             {{"id", gameId},
              {"name", "Rinkshot"},
              {"thumbnail", "https://" + opt.settings.dashboardPortalHost + "." +
                                opt.settings.prodDomain + opt.settings.topLevelDomain +
                                "/thumbnails/rinkshot.png"},
              {"description", "Five spots, one goal."},
              {"xp_generated_type", "xp"},
              {"default_leaderboard_type", "score"},
              {"platform", "Android"}}}};
  }

  // The order of checks decides which error a client sees. The first calls test the headers before
  // the token, while resource-bucket and player-info test the token first.
  void gaming(const httplib::Request& req, httplib::Response& res) {
    const std::string& p = req.path;
    const bool get = req.method == "GET", post = req.method == "POST";
    if (post && p == "/api/initial-call") {
      if (!requireHeaders(req, res, {"key", "device_id", "platform", "version"})) return;
      auto player = optionalPlayer(req, res, false);
      if (!player) return;
      // An anonymous install is recorded too, with an empty player id.
      store.recordInstall(req.get_header_value("device_id"), req.get_header_value("platform"),
                          req.get_header_value("version"), *player);
      return answer(res, 200, {{"status", 200}, {"message", "Initialized"}});
    }
    if (get && p == "/api/info") {
      if (!requireHeaders(req, res, {"key"})) return;
      return answer(res, 200, gameInfo());
    }
    if (post && p == "/api/v3/events") {
      if (!requireHeaders(req, res, {"key", "device_id", "platform", "version"})) return;
      auto player = optionalPlayer(req, res, false);
      if (!player) return;
      auto body = jsonBody(req, res);
      if (!body) return;
      auto data = textMember(*body, "data");
      // Missing data and bad Base64 both leave bytes empty, so one test and one 400 cover them and
      // a message that doesn't parse.
      auto bytes = data ? rinkshot::base64Decode(*data) : std::nullopt;
      EventData event;
      if (!bytes || !event.ParseFromString(*bytes))
        return fail(res, 400, "data must be the Base64 of one EventData message");
      StoredEvent e;
      // The player comes from the token and the device from the header, not from the message
      // itself.
      e.player = *player;
      e.deviceId = req.get_header_value("device_id");
      e.eventType = event.event_type();
      e.score = event.score();
      e.transId = event.trans_id();
      for (auto& [k, v] : event.attr_data()) e.attrData.emplace_back(k, v);
      // The undecoded bytes are kept beside the fields, for /_control/events to give back as sent.
      e.raw = *bytes;
      auto id = store.addEvent(e);
      return answer(res, 200, {{"status", 200}, {"message", "Event recorded"}, {"id", id}});
    }
    static const std::string ranking = "/api/gaming-leaderboard/";
    if (get && p.rfind(ranking, 0) == 0) {
      // Here the token may come without its scheme. It is checked before the game id, so a bad
      // token gets 401 even for an unknown game.
      auto player = optionalPlayer(req, res, true);
      if (!player) return;
      if (p.substr(ranking.size()) != gameId) return fail(res, 404, "no such game");
      json data = json::array();
      json mine;
      int rank = 0;
      for (auto& s : store.standings("score", false)) {
        // The rank is just the place in the store's order, counted from 1, so players with equal
        // scores still get different ranks.
        ++rank;
        // The key names, "highes_score" included, are what clients receive, so respelling one
        // changes the answer's format.
        data.push_back({{"rank", rank},
                        {"highes_score", s.highest},
                        {"player_name", nameOf(s.player)},
                        {"player_id", s.player},
                        {"total_score", s.total}});
        if (s.player == *player)
          mine = {{"rank", rank},          {"highes_score", s.highest},
                  {"player_name", nameOf(s.player)}, {"player_id", s.player},
                  {"total_score", s.total}, {"image_url", ""}};
      }
      json payload = {{"id", gameId + "-score"}, {"name", "Rinkshot"}, {"type", "score"},
                      {"data", data}};
      // mine stays null when the caller has no row in the standings, and "myRanking" is then left
      // out.
      if (!mine.is_null()) payload["myRanking"] = mine;
      return answer(res, 200, {{"status", 200}, {"message", "ok"}, {"payload", payload}});
    }
    if (p == "/api/resource-bucket" && (get || post)) {
      auto player = requirePlayer(req, res);
      // Whichever check fails has already written its answer.
      if (!player || !requireHeaders(req, res, {"key"})) return;
      if (get) {
        // GET takes the type from the query, while POST takes it from the body.
        if (!req.has_param("event_type") || req.get_param_value("event_type").empty())
          return fail(res, 400, "event_type is required");
        auto content = store.resource(*player, req.get_param_value("event_type"));
        if (!content) return fail(res, 404, "no such resource");
        return answer(res, 200, {{"status", 200}, {"message", "ok"},
                                 {"payload", {{"resource_bucket", *content}}}});
      }
      auto body = jsonBody(req, res);
      if (!body) return;
      // Content must be a non-empty string. A JSON object is refused, so structured data has to be
      // sent as text.
      auto type = textMember(*body, "event_type"), content = textMember(*body, "content");
      if (!type || !content) return fail(res, 400, "event_type and content are required");
      store.putResource(*player, *type, *content);
      return answer(res, 200, {{"status", 200}, {"message", "stored"}});
    }
    if (get && p == "/api/player-info") {
      auto player = requirePlayer(req, res);
      if (!player || !requireHeaders(req, res, {"key"})) return;
      auto figures = [&](const char* type) {
        // A player without a standing gets the values of a fresh Standing, not a 404.
        auto s = store.standing(type, *player).value_or(Standing{});
        return json{{"highest", s.highest}, {"lowest", s.lowest}, {"avg", s.average},
                    {"total", s.total}};
      };
      return answer(res, 200, {{"status", 200}, {"message", "ok"},
                               {"payload", {{"xp_points", figures("xp")},
                                            {"default_leaderboard", figures("score")}}}});
    }
    fail(res, 404, "no such gaming API call");
  }

  void dashboard(const httplib::Request& req, httplib::Response& res) {
    const std::string& p = req.path;
    if (req.method != "GET") return fail(res, 404, "no such dashboard call");
    if (p == "/v1/reward/status") {
      auto player = requirePlayer(req, res);
      if (!player) {
        // Replaces the 401 body that requirePlayer() wrote, so that failure has the same four
        // members as this call's success.
        return answer(res, 401, {{"statusCode", 401}, {"message", "Unauthorized"},
                                 {"data", false}, {"success", false}});
      }
      return answer(res, 200, {{"statusCode", 200}, {"message", "ok"},
                               {"data", store.hasUnclaimed(*player)}, {"success", true}});
    }
    if (p == "/v1/reward/claimedRewardList") {
      auto player = requirePlayer(req, res);
      if (!player) return;
      if (!req.has_param("platform")) return fail(res, 400, "platform is required");
      // stays 0 when the parameter is missing or not a number, and the range test below then
      // refuses it.
      int limit = 0;
      try {
        limit = std::stoi(req.get_param_value("limit"));
      } catch (const std::exception&) {
      }
      if (limit < 1 || limit > 100) return fail(res, 400, "limit must be 1 to 100");
      // Zero stands for the first page, which is what a missing or empty cursor asks for.
      std::int64_t after = 0;
      if (req.has_param("nextPageCursor") && !req.get_param_value("nextPageCursor").empty()) {
        // The cursor is opaque text to the client; spaces and "&" in it make sure
        // the client escapes what it sends back.
        static const std::regex form(R"(after #(\d+) & more)");
        std::smatch m;
        const std::string cursor = req.get_param_value("nextPageCursor");
        if (!std::regex_match(cursor, m, form)) return fail(res, 400, "bad cursor");
        const std::string digits = m[1];
        // The pattern allows any number of digits, so the conversion has to catch overflow: twenty
        // nines match it but don't fit 64 bits.
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), after);
        if (ec != std::errc() || end != digits.data() + digits.size()) return fail(res, 400, "bad cursor");
      }
      auto rows = store.claimedRewards(*player, after, limit);
      // A row beyond the limit shows that there is another page; it is dropped and not sent. With
      // limit 2 and rows 5, 7 and 9, the answer holds 5 and 7 and the cursor is "after #7 & more".
      bool more = rows.size() > std::size_t(limit);
      if (more) rows.resize(std::size_t(limit));
      json payload = json::array();
      for (auto& r : rows) payload.push_back(json::parse(r.json));
      // An empty cursor marks the last page. The text must keep matching the pattern above, or the
      // next request gets "bad cursor".
      std::string next = more ? "after #" + std::to_string(rows.back().id) + " & more" : "";
      return answer(res, 200, {{"payload", payload}, {"nextPageCursor", next}});
    }
    if (p == "/v1/reward/userClaimedRewardCheck") {
      auto player = requirePlayer(req, res);
      if (!player) return;
      if (!req.has_param("platform") || !req.has_param("tournament_id"))
        return fail(res, 400, "platform and tournament_id are required");
      return answer(res, 200, {{"isRewardClaimed", store.tournamentClaimed(
                                                       *player, req.get_param_value("tournament_id"))}});
    }
    fail(res, 404, "no such dashboard call");
  }

  void profile(const httplib::Request& req, httplib::Response& res) {
    if (req.method != "POST" || req.path != "/profile/delete-account")
      return fail(res, 404, "no such profile call");
    auto player = requirePlayer(req, res);
    if (!player) return;
    auto body = jsonBody(req, res);
    if (!body) return;
    auto identifier = textMember(*body, "identifier");
    if (!identifier) return fail(res, 400, "identifier is required");
    // The store decides whether a request is already waiting, and false from it becomes the 409.
    // It is asked only after the token and identifier have passed.
    if (!store.queueDeletion(*player, *identifier))
      return fail(res, 409, "a deletion request is already queued");
    answer(res, 200, {{"status", 200}, {"message", "deletion request queued"}});
  }

  void ledger(const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET" || req.path != "/global-leaderboard")
      return fail(res, 404, "no such ledger call");
    auto player = optionalPlayer(req, res, true);
    if (!player) return;
    json list = json::array();
    // mine stays 0 when the caller has no row in the list; real ranks start at 1.
    int rank = 0, mine = 0;
    for (auto& s : store.standings("xp", true)) {
      ++rank;
      if (s.player == *player) mine = rank;
      list.push_back({{"user_id", s.player},
                      {"username", nameOf(s.player)},
                      {"image_url", ""},
                      {"total_xp", double(s.total)},
                      {"user_rank", rank}});
    }
    answer(res, 200, {{"status", 200}, {"message", "ok"},
                      {"payload", {{"user_rank", mine}, {"leaderboard", list}}}});
  }

  // The request log and the stored events are read back as JSON text, so what goes
  // into them must be UTF-8.
  static bool refuseNonUtf8(const httplib::Request& req, httplib::Response& res) {
    // The body is not tested here: answer() replaces its bad bytes when the log is sent out.
    for (auto& [name, value] : req.headers) {
      if (!validUtf8(name) || !validUtf8(value)) {
        // The name is quoted only when it is itself valid, so that the message stays UTF-8.
        fail(res, 400, validUtf8(name) ? "header " + name + " is not UTF-8" : "a header name is not UTF-8");
        return true;
      }
    }
    // These values are already percent-decoded, so a query holding %FF is caught here.
    for (auto& [name, value] : req.params) {
      if (!validUtf8(name) || !validUtf8(value)) {
        fail(res, 400, "a query parameter is not UTF-8");
        return true;
      }
    }
    if (!validUtf8(req.path)) {
      fail(res, 400, "the path is not UTF-8");
      return true;
    }
    return false;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    if (refuseNonUtf8(req, res)) return;
    // Control calls leave before record() and takeFault(), so they neither show up in the log nor
    // use up a fault meant for the game.
    if (req.path.rfind("/_control/", 0) == 0) {
      if (opt.testControl) return control(req, res);
      return fail(res, 404, "not found");
    }
    if (opt.testControl) {
      record(req);
      // Takes at most one fault per request, before routing, so faults also hit unknown hosts.
      // After a wait, apply() returns false and the normal path goes on.
      if (auto f = takeFault(req.path); f && apply(*f, req, res)) return;
    }
    auto where = route(req);
    if (!where) return fail(res, 404, "unknown host " + req.get_header_value("Host"));
    // The portal's pages come before the Content-Type check because a browser's GET doesn't send
    // that header.
    if (where->first == Service::Portal && req.method == "GET" && req.path == "/claim") {
      res.set_content("<!doctype html><title>Claim</title><p>Rewards are claimed here.</p>",
                      "text/html");
      return;
    }
    // The players' profile pictures, the address the identity server's "picture"
    // claim gives (plain GETs, as a browser or a texture download asks).
    static const std::regex picture(R"(/pictures/([A-Za-z0-9_-]{1,64})\.png)");
    if (std::smatch m; where->first == Service::Portal && req.method == "GET" &&
                       std::regex_match(req.path, m, picture)) {
      // The pattern has limited the name to 1 to 64 letters, digits, "_" and "-". No account is
      // looked up, so any such name has a picture.
      res.set_content(profilePicture(m[1]), "image/png");
      return;
    }
    // A prefix test, so "application/json; charset=utf-8" passes. GET calls need the header as
    // well.
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
      return fail(res, 415, "Content-Type must be application/json");
    switch (where->first) {
      case Service::GamingApi: return gaming(req, res);
      case Service::DashboardApi: return dashboard(req, res);
      case Service::ProfileApi: return profile(req, res);
      case Service::Ledger: return ledger(req, res);
      default: return fail(res, 404, "service not served here");
    }
  }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  auto& http = impl_->http;
  int threads = impl_->opt.threads;
  // httplib calls this when it starts listening, and deletes the pool itself. The count is
  // captured by value because the constructor's local is gone by then.
  http.new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
  http.set_tcp_nodelay(true);
  http.set_keep_alive_max_count(100);
  // An open connection occupies a worker even while idle, so a short timeout, in seconds, frees
  // workers for other clients.
  http.set_keep_alive_timeout(1);
  // Limits bodies to 1 MiB; httplib refuses larger ones itself, before the handler runs.
  http.set_payload_max_length(1 << 20);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    try {
      impl_->handle(req, res);
    } catch (const std::exception& e) {
      // Keeps a failure inside one request, such as a JSON member of the wrong type, and gives the
      // client the usual error format.
      Impl::fail(res, 500, std::string("internal error: ") + e.what());
    }
  };
  // One pattern leaves the choice by path to handle(), so an unknown path gets the JSON 404 and
  // shows up in the request log.
  http.Get(".*", handler);
  http.Post(".*", handler);
  http.Put(".*", handler);
  http.Delete(".*", handler);
  if (!impl_->opt.quiet) {
    // Prints the path without its query.
    http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::fprintf(stderr, "%s %s%s -> %d\n", req.method.c_str(),
                   req.get_header_value("Host").c_str(), req.path.c_str(), res.status);
    });
  }
}

// Defined here because unique_ptr needs the complete Impl to destroy it, and Impl is complete only
// in this file.
Server::~Server() = default;

int Server::bind() {
  // The TLS server's constructor doesn't throw for a bad certificate or key; it leaves the object
  // invalid, so this is tested before a port is taken.
  if (!impl_->http.is_valid()) {
    error_ = "cannot load the certificate or key";
    return -1;
  }
  auto& o = impl_->opt;
  // Port 0 lets the system choose, and the chosen number comes back. A negative result means
  // failure, with the reason left in error_ for the caller to print.
  int port = o.port == 0 ? impl_->http.bind_to_any_port(o.bind)
                         : (impl_->http.bind_to_port(o.bind, o.port) ? o.port : -1);
  if (port < 0) error_ = "cannot listen on " + o.bind + ":" + std::to_string(o.port);
  impl_->port = port;
  return port;
}

// Blocks while serving, and needs a successful bind() first.
bool Server::run() { return impl_->http.listen_after_bind(); }
void Server::stop() {
  // Set before http.stop(), so that held "wait" requests give up within about 5 ms. Otherwise the
  // end of run() could be delayed by up to ten minutes while their workers finish.
  impl_->stopping = true;
  impl_->http.stop();
}

}  // namespace backend
