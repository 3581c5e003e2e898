#pragma once
// The HTTP request facility: requests run on curl's multi interface, advanced once
// a frame on the main thread without blocking it; many may be in flight and they
// finish in any order. Certificate verification is always on. Connections are
// kept and shared (HTTP/2 multiplexed) under per-host and total caps; a request
// beyond the caps waits its turn. A server that stops answering ends the request
// as ConnectionError after the connect or stall limit. An HTTPS request follows
// only HTTPS redirects, and the caller's headers stay with the caller's host.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/async.h"
#include "engine/picture.h"
#include "engine/service.h"

namespace engine {

class Engine;

enum class HttpResult {
  InProgress,
  Success,
  ConnectionError,      // no valid HTTP answer: connect, TLS, send or receive failed
  ProtocolError,        // an answer with status 400 or above
  DataProcessingError,  // an answer that could not be taken in: too large, bad encoding, bad image
};
const char* toString(HttpResult result);  // "Success", "ProtocolError", ...

// RGBA8, straight alpha, row 0 at the top.
using DownloadedImage = Picture;

using HttpFields = std::vector<std::pair<std::string, std::string>>;

class HttpRequest : public AsyncOperation {
 public:
  HttpRequest(std::string method, std::string url);
  // A form POST (application/x-www-form-urlencoded, UTF-8, values escaped).
  static std::shared_ptr<HttpRequest> postForm(std::string url, const HttpFields& fields);
  // A GET whose answer is decoded as a PNG or JPEG picture; any other format, or a
  // picture above the service's size limit, ends as DataProcessingError.
  static std::shared_ptr<HttpRequest> getTexture(std::string url);
  // Aborts the transfer when it is still in flight.
  ~HttpRequest() override;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // ---- before send ----
  // Throws std::invalid_argument for a name that is not an HTTP token, or a value
  // holding CR, LF or NUL (which would end the header and start another).
  void setRequestHeader(std::string name, std::string value);
  void setBody(std::string bytes);
  const std::string& method() const { return method_; }
  const std::string& url() const { return url_; }
  const HttpFields& requestHeaders() const { return headers_; }
  const std::string& body() const { return body_; }

  // Starts the transfer on the current engine's HTTP service. Once only. Dropping
  // the last owner of a request in flight aborts it, without waiting for anything
  // (a name lookup in progress included).
  void send();

  // ---- once done ----
  HttpResult result() const { return result_; }
  long responseCode() const { return status_; }
  const std::string& errorText() const { return errorText_; }
  const std::string& text() const { return response_; }
  // The first value of a response header (case-insensitive name), or "".
  std::string responseHeader(std::string_view name) const;
  // Decoded picture of a texture request that succeeded, otherwise null.
  const DownloadedImage* texture() const { return image_.get(); }

 private:
  friend class Http;
  struct Transfer;
  void finishWith(HttpResult result, std::string errorText);

  std::string method_, url_, body_;
  HttpFields headers_;
  bool sent_ = false;
  bool wantsTexture_ = false;
  HttpResult result_ = HttpResult::InProgress;
  long status_ = 0;
  std::string errorText_;
  std::string response_;
  std::string statusLine_;
  HttpFields responseHeaders_;
  std::unique_ptr<DownloadedImage> image_;
  std::unique_ptr<Transfer> transfer_;
};

class Http : public Service {
 public:
  Http();
  ~Http() override;
  // The engine's HTTP service, added on first use.
  static Http& of(Engine& engine);

  // A PEM file of trusted certificate authorities instead of the system's.
  void setCaFile(std::string path);
  // Connects every request for host:port to address:toPort instead (certificates are
  // still checked against the host's name). An empty host maps every host that no
  // named mapping covers. curl pools connections by the address mapped to, so hosts
  // mapped to one address and port share one host's connection cap.
  void mapHost(std::string host, int port, std::string address, int toPort);
  void clearHostMap();
  // Answers above this size end as DataProcessingError (default 8 MiB).
  void setMaxResponseBytes(std::size_t bytes);
  // Pictures larger than this end as DataProcessingError before any pixel is
  // decoded (default 4096x4096).
  void setMaxPictureSize(int width, int height);
  // Connecting (TCP and TLS) may take this long (default 10 s).
  void setConnectTimeout(std::chrono::milliseconds limit);
  // A request moving less than a byte a second for this long has stalled
  // (default 30 s; the rate is curl's average over the last few seconds, so a
  // stall right after a burst is seen a few seconds later). Both end as
  // ConnectionError.
  void setStallTimeout(std::chrono::seconds limit);
  // Open connections at most, to one host and in all (defaults 6 and 24); requests
  // beyond them wait for a connection to come free.
  void setConnectionLimits(int perHost, int total);

  // Takes the "http" section of the settings file (all optional): {"caFile":
  // "ca.pem", "hostMap": [{"host": "", "port": 443, "address": "127.0.0.1",
  // "toPort": 8443}], "maxResponseBytes": 8388608, "maxPictureWidth": 4096,
  // "maxPictureHeight": 4096, "connectTimeoutSeconds": 10, "stallTimeoutSeconds":
  // 30, "maxConnectionsPerHost": 6, "maxConnections": 24}. caFile and hostMap are
  // for tests and staging only. Throws SettingsError naming a malformed field.
  void applySettings();

  std::size_t inFlight() const;
  // Connections opened so far (new TCP connections, not reused ones).
  std::size_t connectionsOpened() const;
  // Moves every transfer on and finishes those that are done. Called each frame.
  void frameStart() override;

  // At quit: keeps moving the transfers in flight (their completions run) until
  // none is left or the limit has passed, so a request sent in the last frame
  // still leaves. True when nothing is in flight any more. Does nothing when the
  // engine has no HTTP service.
  static constexpr std::chrono::milliseconds kQuitDrainLimit{2000};
  static bool drainBeforeQuit(Engine& engine,
                              std::chrono::milliseconds limit = kQuitDrainLimit);

 private:
  friend class HttpRequest;
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace engine
