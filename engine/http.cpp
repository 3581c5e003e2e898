#include "engine/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/settings.h"

#include <nlohmann/json.hpp>

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

struct SListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SList = std::unique_ptr<curl_slist, SListFree>;

struct EasyFree {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct MultiFree {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

void append(SList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) throw std::bad_alloc();
  (void)list.release();
  list.reset(grown);
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

struct GlobalInit {
  GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Scheme, host and port of an absolute URL; empty when it is not one.
struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

Origin originOf(const std::string& url) {
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  Origin o;
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return o;
  auto part = [&](CURLUPart which, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(u.get(), which, &text, flags) != CURLUE_OK || !text) return std::string();
    std::string out(text);
    curl_free(text);
    return out;
  };
  o.scheme = part(CURLUPART_SCHEME, 0);
  o.host = part(CURLUPART_HOST, 0);
  std::transform(o.host.begin(), o.host.end(), o.host.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  o.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return o;
}

// Names under "invalid" never resolve (RFC 6761): asking a name server for one costs
// a resolver thread, and a server that does not answer holds it for seconds.
bool neverResolves(const std::string& host) {
  std::string_view h = host;
  if (!h.empty() && h.back() == '.') h.remove_suffix(1);
  return h == "invalid" || (h.size() > 8 && h.substr(h.size() - 8) == ".invalid");
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// RFC 9110 token characters.
bool isTokenChar(unsigned char c) {
  return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// The process has no descriptor left (curl then reports whatever step needed one,
// "error setting certificate file" for instance).
bool outOfDescriptors(long osErrno) {
  if (osErrno == EMFILE || osErrno == ENFILE) return true;
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == EMFILE || errno == ENFILE;
  ::close(fd);
  return false;
}

// Where a TLS context keeps the service it reports a received close_notify to.
int tlsServiceIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

const char* toString(HttpResult r) {
  switch (r) {
    case HttpResult::InProgress: return "InProgress";
    case HttpResult::Success: return "Success";
    case HttpResult::ConnectionError: return "ConnectionError";
    case HttpResult::ProtocolError: return "ProtocolError";
    case HttpResult::DataProcessingError: return "DataProcessingError";
  }
  return "Unknown";
}

// The live curl side of a request that has been sent and is not finished.
struct HttpRequest::Transfer {
  std::unique_ptr<CURL, EasyFree> easy;
  SList headers;
  std::shared_ptr<SList> connectTo;  // shared with the service, kept while in use
  std::weak_ptr<Http::Impl> http;
  std::size_t limit = 0;
  bool tooLarge = false;
  Origin origin;  // of the URL the caller gave
  std::string url;  // the one being fetched (after redirects)
  int redirects = 0;
  const SSL* tls = nullptr;  // the TLS connection the answer comes on, once it comes
  bool closeNotified = false;  // the server ended that connection with TLS's closing alert
  char errbuf[CURL_ERROR_SIZE] = {};
};

struct Http::Impl {
  std::unique_ptr<CURLM, MultiFree> multi;
  struct Socket {
    curl_socket_t fd;
    int what;
  };
  std::vector<Socket> sockets;
  std::vector<pollfd> polled;  // reused every frame
  std::size_t nextSocket = 0;  // where the next frame starts reading sockets
  // What one frame spends at most reading sockets, and again finishing requests
  // (each goes over it by at most one socket's or one request's work).
  static constexpr std::chrono::milliseconds kFrameShare{4};
  std::optional<Clock::time_point> deadline;
  std::vector<HttpRequest*> active;  // not owned: a request leaves this list when it goes
  // Requests for a name that never resolves, refused at the next advance (a
  // subset of active; a request leaves both when it goes).
  std::vector<HttpRequest*> unresolvable;
  std::string caFile;
  std::vector<std::string> connectRules;
  std::shared_ptr<SList> connectTo;
  std::size_t maxBytes = 8u << 20;
  std::chrono::milliseconds connectTimeout{10000};
  std::chrono::seconds stallTimeout{30};
  int perHost = 6, total = 24;
  std::size_t opened = 0;
  PictureLimit pictureLimit;

  Impl() {
    sockets.reserve(64);
    polled.reserve(64);
    active.reserve(64);
  }

  // curl and its TLS library start with the first request: a game that sends
  // none (most scenes, most of the time) doesn't carry their set-up in memory.
  CURLM* multiHandle() {
    if (multi) return multi.get();
    static GlobalInit init;
    multi.reset(curl_multi_init());
    if (!multi) throw std::runtime_error("curl_multi_init failed");
    curl_multi_setopt(multi.get(), CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
    curl_multi_setopt(multi.get(), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi.get(), CURLMOPT_TIMERFUNCTION, &Impl::onTimer);
    curl_multi_setopt(multi.get(), CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(multi.get(), CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    // Fewer streams on one connection: what one socket brings in one go stays within
    // a frame's share.
    curl_multi_setopt(multi.get(), CURLMOPT_MAX_CONCURRENT_STREAMS, 32L);
    applyLimits();
    return multi.get();
  }

  void applyLimits() {
    if (!multi) return;
    curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, long(perHost));
    curl_multi_setopt(multi.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, long(total));
    // Kept connections beyond the cap are closed, not left holding descriptors.
    curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, long(total));
  }

  static int onSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
    auto& socks = static_cast<Impl*>(self)->sockets;
    auto it = std::find_if(socks.begin(), socks.end(), [fd](const Socket& s) { return s.fd == fd; });
    if (what == CURL_POLL_REMOVE) {
      if (it != socks.end()) {
        *it = socks.back();
        socks.pop_back();
      }
    } else if (it != socks.end()) {
      it->what = what;
    } else {
      socks.push_back({fd, what});
    }
    return 0;
  }

  static int onTimer(CURLM*, long ms, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (ms < 0)
      impl->deadline.reset();
    else
      impl->deadline = Clock::now() + std::chrono::milliseconds(ms);
    return 0;
  }

  static std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* req = static_cast<HttpRequest*>(user);
    std::size_t bytes = size * n;
    if (req->response_.size() + bytes > req->transfer_->limit) {
      req->transfer_->tooLarge = true;
      return 0;  // ends the transfer with a write error
    }
    req->response_.append(data, bytes);
    return bytes;
  }

  // A body without length or chunking ends where its connection ends; over TLS,
  // only a closing alert tells that end from a cut (which curl takes as the end).
  static CURLcode onTlsContext(CURL*, void* sslctx, void* self) {
    auto* ctx = static_cast<SSL_CTX*>(sslctx);
    SSL_CTX_set_ex_data(ctx, tlsServiceIndex(), self);
    SSL_CTX_set_info_callback(ctx, &Impl::onTlsInfo);
    return CURLE_OK;
  }

  static void onTlsInfo(const SSL* ssl, int where, int ret) {
    // Alerts read, not the one curl writes when it closes.
    if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (ret & 0xff) != SSL_AD_CLOSE_NOTIFY)
      return;
    auto* self = static_cast<Impl*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), tlsServiceIndex()));
    if (!self) return;
    for (HttpRequest* req : self->active)
      if (req->transfer_ && req->transfer_->tls == ssl) req->transfer_->closeNotified = true;
  }

  // Whether the finished answer's body was only framed by its connection's end, and
  // that end was not TLS's closing alert.
  static bool cutWithoutCloseNotify(const HttpRequest& req) {
    auto& t = *req.transfer_;
    if (!t.tls || t.closeNotified || req.method_ == "HEAD") return false;
    long version = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_HTTP_VERSION, &version);
    if (version != CURL_HTTP_VERSION_1_0 && version != CURL_HTTP_VERSION_1_1) return false;
    if (req.status_ == 204 || req.status_ == 304 || req.status_ < 200) return false;
    if (!req.responseHeader("Content-Length").empty()) return false;
    std::string coding = req.responseHeader("Transfer-Encoding");
    std::transform(coding.begin(), coding.end(), coding.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return coding.find("chunked") == std::string::npos;
  }

  static std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
    auto* req = static_cast<HttpRequest*>(user);
    std::string_view line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
      auto& t = *req->transfer_;
      curl_tlssessioninfo* info = nullptr;
      if (curl_easy_getinfo(t.easy.get(), CURLINFO_TLS_SSL_PTR, &info) == CURLE_OK && info &&
          info->backend == CURLSSLBACKEND_OPENSSL)
        t.tls = static_cast<const SSL*>(info->internals);
      else
        t.tls = nullptr;
      t.closeNotified = false;
      // A new answer (after a redirect or an interim 100): forget the previous one's headers.
      req->statusLine_ = std::string(line);
      req->responseHeaders_.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      auto value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      req->responseHeaders_.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * n;
  }

  void start(HttpRequest& req) {
    CURLM* const pool = multiHandle();
    auto t = std::make_unique<HttpRequest::Transfer>();
    t->easy.reset(curl_easy_init());
    if (!t->easy) throw std::runtime_error("curl_easy_init failed");
    CURL* e = t->easy.get();
    t->limit = req.maxBytes_ ? std::min(req.maxBytes_, maxBytes) : maxBytes;
    curl_easy_setopt(e, CURLOPT_URL, req.url_.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &req);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &req);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &req);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here (followRedirect), where their scheme and host are
    // checked; curl would carry the caller's headers anywhere.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeout.count()));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(stallTimeout.count()));
    // Wait for a connection that may multiplex rather than open one more.
    curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    // Dropping a request must not wait for a name lookup still running.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Impl::onTlsContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    // Verification stays on whatever the settings say.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a CA path curl caches the parsed CA bundle; with one it parses it for
    // every new handle, which stalls the frame.
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    if (!caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
    if (connectTo) {
      t->connectTo = connectTo;
      curl_easy_setopt(e, CURLOPT_CONNECT_TO, connectTo->get());
    }

    const std::string& m = req.method_;
    if (m == "GET") {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (m == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
      // Always with a length, also when empty, so the server doesn't wait for a body.
      if (m != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.body_.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body_.size()));
    }
    t->url = req.url_;
    t->origin = originOf(req.url_);
    setHeaders(req, *t, true);

    const bool refuse = neverResolves(t->origin.host) && !mapped(t->origin);
    req.transfer_ = std::move(t);
    if (refuse) {
      active.push_back(&req);
      unresolvable.push_back(&req);
      return;
    }
    if (curl_multi_add_handle(pool, e) != CURLM_OK) {
      req.transfer_.reset();
      throw std::runtime_error("curl_multi_add_handle failed");
    }
    active.push_back(&req);
  }

  // Whether a host mapping sends this origin's connections somewhere.
  bool mapped(const Origin& o) const {
    for (const std::string& rule : connectRules) {
      auto hostEnd = rule.find(':');
      auto portEnd = rule.find(':', hostEnd + 1);
      std::string_view host(rule.data(), hostEnd);
      std::string_view port(rule.data() + hostEnd + 1, portEnd - hostEnd - 1);
      if ((host.empty() || iequals(host, o.host)) && (port.empty() || port == o.port)) return true;
    }
    return false;
  }

  // The caller's headers, or (towards another host) only the one describing the body.
  static void setHeaders(const HttpRequest& req, HttpRequest::Transfer& t, bool callers) {
    SList list;
    bool hasExpect = false;
    for (auto& [name, value] : req.headers_) {
      if (!callers && !iequals(name, "Content-Type")) continue;
      // "Name;" is curl's way to send a header with an empty value.
      append(list, value.empty() ? name + ";" : name + ": " + value);
      hasExpect |= iequals(name, "Expect");
    }
    // No 100-continue round trip before a body.
    if (!hasExpect) append(list, "Expect:");
    curl_easy_setopt(t.easy.get(), CURLOPT_HTTPHEADER, list.get());
    t.headers = std::move(list);
  }

  // Sends the request again to the redirect's target, or says why not.
  std::optional<std::string> followRedirect(HttpRequest& req, long status, const char* location) {
    auto& t = *req.transfer_;
    if (t.redirects >= 10) return "too many redirects";
    Origin to = originOf(location);
    if (to.scheme != "https" && to.scheme != "http") return "redirect to an address that is not HTTP";
    // What was asked over HTTPS (headers, body, form fields) never goes out in the clear.
    if (t.origin.scheme == "https" && to.scheme != "https")
      return "refused a redirect from HTTPS to plain HTTP";
    CURL* e = t.easy.get();
    curl_multi_remove_handle(multi.get(), e);
    ++t.redirects;
    t.url = location;
    curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
    // As browsers do: 303 turns into a GET, and so do 301 and 302 after a POST.
    const bool post = req.method_ != "GET" && req.method_ != "HEAD";
    if (post && (status == 303 || ((status == 301 || status == 302) && req.method_ == "POST"))) {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    setHeaders(req, t, to == t.origin);
    t.errbuf[0] = '\0';
    t.tooLarge = false;
    req.response_.clear();
    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return "cannot follow the redirect";
    return std::nullopt;
  }

  // Takes a request out of curl; its transfer (easy handle, lists) goes with it.
  void detach(HttpRequest& req) {
    if (!req.transfer_) return;
    curl_multi_remove_handle(multi.get(), req.transfer_->easy.get());
    unresolvable.erase(std::remove(unresolvable.begin(), unresolvable.end(), &req), unresolvable.end());
    auto it = std::find(active.begin(), active.end(), &req);
    if (it != active.end()) {
      *it = active.back();
      active.pop_back();
    }
  }

  void finished(HttpRequest& req, CURLcode code) {
    auto& t = *req.transfer_;
    long status = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    long connects = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_NUM_CONNECTS, &connects);
    opened += std::size_t(std::max(connects, 0L));
    req.status_ = status;
    HttpResult result;
    std::string text;
    std::optional<std::string> refused;
    if (code == CURLE_OK && isRedirect(status)) {
      char* location = nullptr;
      curl_easy_getinfo(t.easy.get(), CURLINFO_REDIRECT_URL, &location);
      if (location) {
        refused = followRedirect(req, status, location);
        if (!refused) return;  // on its way again
      }
    }
    if (refused) {
      result = HttpResult::ConnectionError;
      text = *refused;
    } else if (code == CURLE_OK && cutWithoutCloseNotify(req)) {
      result = HttpResult::ConnectionError;
      text = "the connection ended without TLS's closing alert before an answer without length";
    } else if (code == CURLE_OK) {
      result = status >= 400 ? HttpResult::ProtocolError : HttpResult::Success;
      if (status >= 400) text = req.statusLine_.empty() ? "HTTP " + std::to_string(status) : req.statusLine_;
    } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      result = HttpResult::DataProcessingError;
      text = "answer larger than " + std::to_string(t.limit) + " bytes";
    } else if (code == CURLE_WRITE_ERROR || code == CURLE_BAD_CONTENT_ENCODING ||
               code == CURLE_OUT_OF_MEMORY) {
      result = HttpResult::DataProcessingError;
      text = t.errbuf[0] ? t.errbuf : curl_easy_strerror(code);
    } else {
      result = HttpResult::ConnectionError;
      text = t.errbuf[0] ? t.errbuf : curl_easy_strerror(code);
      long osErrno = 0;
      curl_easy_getinfo(t.easy.get(), CURLINFO_OS_ERRNO, &osErrno);
      if (code == CURLE_OPERATION_TIMEDOUT) {
        // Connected when (part of) the request went out.
        long sent = 0;
        curl_easy_getinfo(t.easy.get(), CURLINFO_REQUEST_SIZE, &sent);
        text = sent > 0 ? "the server stopped answering (" + text + ")"
                        : "no connection within the connect limit (" + text + ")";
      } else if (outOfDescriptors(osErrno)) {
        text = "out of file descriptors (" + text + ")";
      }
    }
    if (result == HttpResult::Success && req.wantsTexture_) {
      auto image = std::make_unique<DownloadedImage>();
      std::string why;
      if (decodePicture(req.response_.data(), req.response_.size(), *image, why, pictureLimit)) {
        req.image_ = std::move(image);
      } else {
        result = HttpResult::DataProcessingError;
        text = "cannot decode the picture: " + why;
      }
    }
    detach(req);
    req.transfer_.reset();
    // May run the completion callback, which may let the request go.
    req.finishWith(result, std::move(text));
  }

  // Moves the transfers on; waits up to waitMs for a socket when there is nothing to do.
  void advance(int waitMs = 0) {
    if (active.empty() && sockets.empty()) return;
    // As curl would end them, without the lookup; those their callbacks send wait
    // for the next frame, as a lookup would.
    for (std::size_t n = unresolvable.size(); n > 0 && !unresolvable.empty(); --n) {
      HttpRequest& req = *unresolvable.front();
      std::string text = "Could not resolve host: " + req.transfer_->origin.host;
      detach(req);
      req.transfer_.reset();
      // May run the completion callback, which may send more or let the request go.
      req.finishWith(HttpResult::ConnectionError, std::move(text));
    }
    int running = 0;
    polled.clear();
    for (auto& s : sockets) {
      short events = 0;
      if (s.what & CURL_POLL_IN) events |= POLLIN;
      if (s.what & CURL_POLL_OUT) events |= POLLOUT;
      polled.push_back({s.fd, events, 0});
    }
    if (waitMs > 0 && deadline) {
      auto untilTimer = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      waitMs = int(std::clamp<long>(untilTimer.count(), 0, waitMs));
    }
    // A connection may bring hundreds of answers at once (HTTP/2): each frame takes
    // what fits its share of time and leaves the rest, still readable, to the next,
    // starting where it stopped so that every socket gets its turn.
    const auto socketsUntil = Clock::now() + kFrameShare;
    if (::poll(polled.data(), polled.size(), waitMs) > 0) {
      const std::size_t n = polled.size();
      for (std::size_t k = 0; k < n; ++k) {
        const pollfd& p = polled[(nextSocket + k) % n];
        if (!p.revents) continue;
        int mask = 0;
        if (p.revents & (POLLIN | POLLHUP)) mask |= CURL_CSELECT_IN;
        if (p.revents & POLLOUT) mask |= CURL_CSELECT_OUT;
        if (p.revents & (POLLERR | POLLNVAL)) mask |= CURL_CSELECT_ERR;
        curl_multi_socket_action(multi.get(), p.fd, mask, &running);
        if (Clock::now() > socketsUntil) {
          nextSocket = (nextSocket + k + 1) % n;
          break;
        }
      }
    }
    if (deadline && Clock::now() >= *deadline)
      curl_multi_socket_action(multi.get(), CURL_SOCKET_TIMEOUT, 0, &running);
    // curl calls the timer function only when its next timeout changes, so one that
    // fired and stayed the same would be lost (and with it the connect and stall
    // limits): ask for it instead.
    long ms = -1;
    curl_multi_timeout(multi.get(), &ms);
    if (ms < 0)
      deadline.reset();
    else
      deadline = Clock::now() + std::chrono::milliseconds(ms);
    // Finished transfers the same way: curl keeps the rest for the next frame.
    const auto finishUntil = Clock::now() + kFrameShare;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      HttpRequest* req = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &req);
      if (req) finished(*req, msg->data.result);
      if (Clock::now() > finishUntil) break;
    }
  }

  bool drain(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!active.empty()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) break;
      advance(int(std::min<long>(left.count(), 20)));
    }
    return active.empty();
  }

  ~Impl() {
    // Requests that outlive the service just stop; nothing is called back.
    while (!active.empty()) {
      HttpRequest* req = active.back();
      detach(*req);
      req->transfer_.reset();
      // Dropping the callback may drop the last owner of the request.
      req->onCompleted(nullptr);
    }
    // Kept connections close now, while what their TLS callbacks look at still exists.
    multi.reset();
  }
};

// ---- HttpRequest ----

HttpRequest::HttpRequest(std::string method, std::string url)
    : method_(std::move(method)), url_(std::move(url)) {}

HttpRequest::~HttpRequest() {
  if (transfer_) {
    if (auto http = transfer_->http.lock()) http->detach(*this);
  }
}

std::shared_ptr<HttpRequest> HttpRequest::postForm(std::string url, const HttpFields& fields) {
  auto req = std::make_shared<HttpRequest>("POST", std::move(url));
  static GlobalInit init;
  std::string body;
  auto escape = [](const std::string& s) {
    std::unique_ptr<char, void (*)(void*)> e(curl_easy_escape(nullptr, s.data(), int(s.size())),
                                              &curl_free);
    if (!e) throw std::bad_alloc();
    return std::string(e.get());
  };
  for (auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += escape(name) + "=" + escape(value);
  }
  req->setBody(std::move(body));
  req->setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
  return req;
}

std::shared_ptr<HttpRequest> HttpRequest::getTexture(std::string url) {
  auto req = std::make_shared<HttpRequest>("GET", std::move(url));
  req->wantsTexture_ = true;
  return req;
}

void HttpRequest::setRequestHeader(std::string name, std::string value) {
  if (sent_) throw std::logic_error("request already sent");
  // A line break would end this header and start one the caller never meant.
  if (name.empty() ||
      !std::all_of(name.begin(), name.end(), [](char c) { return isTokenChar((unsigned char)c); }))
    throw std::invalid_argument("header name is not an HTTP token: \"" + name + "\"");
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    throw std::invalid_argument("header \"" + name + "\": the value holds CR, LF or NUL");
  for (auto& h : headers_) {
    if (iequals(h.first, name)) {
      h.second = std::move(value);
      return;
    }
  }
  headers_.emplace_back(std::move(name), std::move(value));
}

void HttpRequest::setBody(std::string bytes) {
  if (sent_) throw std::logic_error("request already sent");
  body_ = std::move(bytes);
}

std::string HttpRequest::responseHeader(std::string_view name) const {
  for (auto& h : responseHeaders_)
    if (iequals(h.first, name)) return h.second;
  return "";
}

void HttpRequest::send() {
  if (sent_) throw std::logic_error("request already sent");
  sent_ = true;
  auto& http = Http::of(Engine::current());
  http.impl_->start(*this);
  transfer_->http = http.impl_;
}

void HttpRequest::finishWith(HttpResult result, std::string errorText) {
  result_ = result;
  errorText_ = std::move(errorText);
  finish();
}

// ---- Http ----

Http::Http() : impl_(std::make_shared<Impl>()) {}
Http::~Http() = default;

Http& Http::of(Engine& engine) {
  if (auto* h = engine.service<Http>()) return *h;
  return engine.addService(std::make_unique<Http>());
}

void Http::setCaFile(std::string path) { impl_->caFile = std::move(path); }

void Http::mapHost(std::string host, int port, std::string address, int toPort) {
  // A later mapping of the same host and port replaces the earlier one.
  std::string from = host + ":" + (port > 0 ? std::to_string(port) : "") + ":";
  auto& rules = impl_->connectRules;
  rules.erase(std::remove_if(rules.begin(), rules.end(),
                             [&](const std::string& r) { return r.rfind(from, 0) == 0; }),
              rules.end());
  rules.push_back(from + address + ":" + std::to_string(toPort));
  // curl takes the first rule that matches: named hosts go before the catch-all.
  std::stable_partition(rules.begin(), rules.end(), [](const std::string& r) { return r[0] != ':'; });
  auto list = std::make_shared<SList>();
  for (auto& rule : impl_->connectRules) append(*list, rule);
  impl_->connectTo = std::move(list);
}

void Http::clearHostMap() {
  impl_->connectRules.clear();
  impl_->connectTo.reset();
}

void Http::applySettings() {
  const nlohmann::json defaults = {{"caFile", ""},
                                   {"hostMap", nlohmann::json::array()},
                                   {"maxResponseBytes", 8u << 20},
                                   {"maxPictureWidth", 4096},
                                   {"maxPictureHeight", 4096},
                                   {"connectTimeoutSeconds", 10u},
                                   {"stallTimeoutSeconds", 30u},
                                   {"maxConnectionsPerHost", 6u},
                                   {"maxConnections", 24u}};
  auto s = Settings::section("http", defaults);
  auto bad = [](const std::string& field, const char* what) {
    return SettingsError("http." + field + ": " + what);
  };
  if (!s["caFile"].is_string()) throw bad("caFile", "must be a string");
  auto positive = [&](const char* field, std::uint64_t max) {
    const auto& v = s[field];
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() == 0 || v.get<std::uint64_t>() > max)
      throw bad(field, "must be a positive whole number");
    return v.get<std::uint64_t>();
  };
  const auto maxBytes = positive("maxResponseBytes", std::numeric_limits<std::size_t>::max());
  const auto connectSeconds = positive("connectTimeoutSeconds", 24 * 3600);
  const auto stallSeconds = positive("stallTimeoutSeconds", 24 * 3600);
  const auto perHost = positive("maxConnectionsPerHost", 1000);
  const auto total = positive("maxConnections", 1000);
  if (total < perHost) throw bad("maxConnections", "must not be below http.maxConnectionsPerHost");
  for (const char* side : {"maxPictureWidth", "maxPictureHeight"}) {
    if (!s[side].is_number_integer() || s[side].get<std::int64_t>() < 1 ||
        s[side].get<std::int64_t>() > 65535)
      throw bad(side, "must be a whole number from 1 to 65535");
  }
  if (!s["hostMap"].is_array()) throw bad("hostMap", "must be a list");
  struct Rule {
    std::string host, address;
    int port, toPort;
  };
  std::vector<Rule> rules;
  for (std::size_t i = 0; i < s["hostMap"].size(); ++i) {
    const auto& r = s["hostMap"][i];
    const std::string at = "hostMap[" + std::to_string(i) + "]";
    if (!r.is_object()) throw bad(at, "must be an object");
    auto port = [&](const char* key, int fallback) {
      if (!r.contains(key)) return fallback;
      const auto& v = r[key];
      if (!v.is_number_integer() || v.get<long>() < 0 || v.get<long>() > 65535)
        throw bad(at + "." + key, "must be a port number");
      return v.get<int>();
    };
    auto text = [&](const char* key, bool required) {
      if (!r.contains(key)) {
        if (required) throw bad(at + "." + key, "missing");
        return std::string();
      }
      if (!r[key].is_string()) throw bad(at + "." + key, "must be a string");
      return r[key].get<std::string>();
    };
    Rule rule{text("host", false), text("address", true), port("port", 443), port("toPort", 0)};
    if (rule.address.empty()) throw bad(at + ".address", "must not be empty");
    if (rule.toPort == 0) throw bad(at + ".toPort", "must be a port number");
    rules.push_back(std::move(rule));
  }
  setCaFile(s["caFile"].get<std::string>());
  setMaxResponseBytes(std::size_t(maxBytes));
  setConnectTimeout(std::chrono::seconds(connectSeconds));
  setStallTimeout(std::chrono::seconds(stallSeconds));
  setConnectionLimits(int(perHost), int(total));
  setMaxPictureSize(s["maxPictureWidth"].get<int>(), s["maxPictureHeight"].get<int>());
  clearHostMap();
  for (auto& r : rules) mapHost(r.host, r.port, r.address, r.toPort);
}

void Http::setMaxResponseBytes(std::size_t bytes) { impl_->maxBytes = bytes; }
void Http::setConnectTimeout(std::chrono::milliseconds limit) { impl_->connectTimeout = limit; }
void Http::setStallTimeout(std::chrono::seconds limit) { impl_->stallTimeout = limit; }
void Http::setConnectionLimits(int perHost, int total) {
  impl_->perHost = std::max(perHost, 1);
  impl_->total = std::max(total, impl_->perHost);
  impl_->applyLimits();
}
void Http::setMaxPictureSize(int width, int height) { impl_->pictureLimit = {width, height}; }
std::size_t Http::inFlight() const { return impl_->active.size(); }
std::size_t Http::connectionsOpened() const { return impl_->opened; }
void Http::frameStart() { impl_->advance(); }

bool Http::drainBeforeQuit(Engine& engine, std::chrono::milliseconds limit) {
  auto* http = engine.service<Http>();
  return !http || http->impl_->drain(limit);
}

}  // namespace engine
