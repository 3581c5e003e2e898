#pragma once
// Builds HTTP requests on the engine's request facility and hands the outcome back
// either as an asynchronous operation yielding a parsed record, or as a timed
// sequence that gives the finished request to a callback. It adds nothing of its
// own: no authentication, retries, time-outs or URL escaping.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/async.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/sequence.h"
#include "Utils/json_error.h"

class HttpClientUtility {
 public:
  enum class RequestType { GET = 0, POST = 1, PUT = 2 };

  // Name/value pairs in insertion order: headers, or form fields in the form operations.
  using Dictionary = std::vector<std::pair<std::string, std::string>>;
  using Request = std::shared_ptr<engine::HttpRequest>;
  // Receives the finished request; it is released once the callback returns.
  using Callback = std::function<void(engine::HttpRequest&)>;
  template <class T>
  using Result = std::shared_ptr<engine::Operation<std::optional<T>>>;

  // A request body: the compact JSON of a record, or nothing.
  struct Body {
    std::optional<std::string> json;
    Body() = default;
    Body(std::nullptr_t) {}
    template <rinkshot::JsonWritable T>
    Body(const T& record) : json(toJsonText(record)) {}
    template <rinkshot::JsonWritable T>
    Body(const std::optional<T>& record) {
      if (record) json = toJsonText(*record);
    }
  };

  // A new, unsent request: method of type, the URL as given, the JSON body when there
  // is data, and "Content-Type: application/json" in every case.
  static Request CreateRequest(std::string path, RequestType type, Body data);

  // ---- asynchronous operations ----
  // Parse the answer whatever its category; an empty body yields none, a body that
  // does not fit T fails the operation with rinkshot::JsonError.
  template <rinkshot::JsonParsable T>
  static Result<T> Get(std::string endpoint) {
    return Await<T>(CreateRequest(std::move(endpoint), RequestType::GET, nullptr), false);
  }
  template <rinkshot::JsonParsable T>
  static Result<T> Get(std::string endpoint, const Dictionary& headers) {
    return Await<T>(WithHeaders(CreateRequest(std::move(endpoint), RequestType::GET, nullptr),
                                headers),
                    false);
  }
  template <rinkshot::JsonParsable T>
  static Result<T> Post(std::string endpoint, Body data) {
    return Await<T>(CreateRequest(std::move(endpoint), RequestType::POST, std::move(data)), false);
  }
  template <rinkshot::JsonParsable T>
  static Result<T> Post(std::string endpoint, const Dictionary& headers, Body data) {
    return Await<T>(
        WithHeaders(CreateRequest(std::move(endpoint), RequestType::POST, std::move(data)), headers),
        false);
  }
  template <rinkshot::JsonParsable T>
  static Result<T> Put(std::string endpoint, Body data) {
    return Await<T>(CreateRequest(std::move(endpoint), RequestType::PUT, std::move(data)), false);
  }
  // Log "Web Request result <category>"; none unless the category is Success.
  template <rinkshot::JsonParsable T>
  static Result<T> Post(std::string endpoint, const Dictionary& headers) {
    return Await<T>(
        WithHeaders(CreateRequest(std::move(endpoint), RequestType::POST, nullptr), headers), true);
  }
  template <rinkshot::JsonParsable T>
  static Result<T> PostWithForm(std::string endpoint, const Dictionary& headers) {
    return Await<T>(engine::HttpRequest::postForm(std::move(endpoint), headers), true);
  }
  // The finished request itself, unjudged; the caller owns it.
  static std::shared_ptr<engine::Operation<Request>> PostForms(std::string endpoint,
                                                               const Dictionary& headers);

  // ---- timed sequences (start them on a component) ----
  static engine::Sequence PostWithCallback(std::string endpoint, Body data, Callback callback);
  static engine::Sequence PostCallbackWithHeaders(std::string endpoint, Dictionary headers,
                                                  Callback callback, Body data = nullptr);
  static engine::Sequence PostCallbackWithForm(std::string endpoint, Dictionary headers,
                                               Callback callback);
  static engine::Sequence GetCallbackWithHeaders(std::string endpoint, Dictionary headers,
                                                 Callback callback);
  static engine::Sequence GetRequest(std::string path, Callback callback);

 private:
  static void AttachHeader(engine::HttpRequest& request, const std::string& key,
                           const std::string& value);
  static Request WithHeaders(Request request, const Dictionary& headers);
  static engine::Sequence SendAndCall(std::function<Request()> build, Callback callback);

  template <class T>
  static Result<T> Await(Request request, bool judged) {
    auto op = std::make_shared<engine::Operation<std::optional<T>>>();
    // The completion callback owns the request until it has run.
    request->onCompleted([request, op, judged] {
      try {
        if (judged) {
          engine::Log::info(std::string("Web Request result ") + engine::toString(request->result()));
          if (request->result() != engine::HttpResult::Success) {
            op->complete(fromJsonText("", std::type_identity<T>{}));
            return;
          }
        }
        op->complete(fromJsonText(request->text(), std::type_identity<T>{}));
      } catch (...) {
        op->failWith(std::current_exception());
      }
    });
    SendOrFail(*request, *op);
    return op;
  }

  // A request that cannot start fails the operation instead, and drops its
  // completion callback (which owns the request) so nothing keeps it alive.
  template <class T>
  static void SendOrFail(engine::HttpRequest& request, engine::Operation<T>& op) {
    try {
      request.send();
    } catch (...) {
      request.onCompleted(nullptr);
      op.failWith(std::current_exception());
    }
  }
};
