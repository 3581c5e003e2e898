#pragma once
// Builds HTTP requests on the engine's request facility and hands the outcome back
// either as an asynchronous operation yielding a parsed record, or as a timed
// sequence that gives the finished request to a callback. It adds nothing of its
// own: no authentication, retries, time-outs or URL escaping.

#include <exception>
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

  // A request body: the compact JSON of a record, or nothing. A record that cannot
  // be written (text that is not UTF-8) is kept as its error, which fails the
  // operation the body is given to instead of throwing where the body is made.
  struct Body {
    std::optional<std::string> json;
    std::exception_ptr error;
    Body() = default;
    Body(std::nullptr_t) {}
    template <rinkshot::JsonWritable T>
    Body(const T& record) {
      write([&] { return toJsonText(record); });
    }
    template <rinkshot::JsonWritable T>
    Body(const std::optional<T>& record) {
      if (record) write([&] { return toJsonText(*record); });
    }

   private:
    template <class F>
    void write(F&& text) {
      try {
        json = text();
      } catch (...) {
        error = std::current_exception();
      }
    }
  };

  // A new, unsent request: method of type, the URL as given, the JSON body when there
  // is data, and "Content-Type: application/json" in every case. Throws the body's
  // error (rinkshot::JsonError) when its record could not be written.
  static Request CreateRequest(std::string path, RequestType type, Body data);

  // ---- asynchronous operations ----
  // Parse the answer whatever its category; an empty body yields none, a body that
  // does not fit T fails the operation with rinkshot::JsonError. A request that
  // cannot be built (a record that is not UTF-8, a header with a line break) or
  // sent fails the operation with that error. The operation owns its request:
  // dropping it before it is done aborts the request.
  template <rinkshot::JsonParsable T>
  static Result<T> Get(std::string endpoint) {
    return Await<T>([&] { return CreateRequest(std::move(endpoint), RequestType::GET, nullptr); },
                    false);
  }
  template <rinkshot::JsonParsable T>
  static Result<T> Get(std::string endpoint, const Dictionary& headers) {
    return Await<T>(
        [&] {
          return WithHeaders(CreateRequest(std::move(endpoint), RequestType::GET, nullptr), headers);
        },
        false);
  }
  template <rinkshot::JsonParsable T>
  static Result<T> Post(std::string endpoint, Body data) {
    return Await<T>(
        [&] { return CreateRequest(std::move(endpoint), RequestType::POST, std::move(data)); },
        false);
  }
  template <rinkshot::JsonParsable T>
  static Result<T> Post(std::string endpoint, const Dictionary& headers, Body data) {
    return Await<T>(
        [&] {
          return WithHeaders(
              CreateRequest(std::move(endpoint), RequestType::POST, std::move(data)), headers);
        },
        false);
  }
  template <rinkshot::JsonParsable T>
  static Result<T> Put(std::string endpoint, Body data) {
    return Await<T>(
        [&] { return CreateRequest(std::move(endpoint), RequestType::PUT, std::move(data)); },
        false);
  }
  // Log "Web Request result <category>"; none unless the category is Success.
  template <rinkshot::JsonParsable T>
  static Result<T> Post(std::string endpoint, const Dictionary& headers) {
    return Await<T>(
        [&] {
          return WithHeaders(CreateRequest(std::move(endpoint), RequestType::POST, nullptr), headers);
        },
        true);
  }
  template <rinkshot::JsonParsable T>
  static Result<T> PostWithForm(std::string endpoint, const Dictionary& headers) {
    return Await<T>([&] { return engine::HttpRequest::postForm(std::move(endpoint), headers); },
                    true);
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

  // An operation that owns the request it waits for, until the request is done.
  template <class V>
  struct RequestOperation : engine::Operation<V> {
    Request request;
  };

  template <class T, class Build>
  static Result<T> Await(Build&& build, bool judged) {
    auto op = std::make_shared<RequestOperation<std::optional<T>>>();
    if (!BuildInto(op, build)) return op;
    op->request->onCompleted([weak = std::weak_ptr(op), judged] {
      auto op = weak.lock();
      if (!op) return;
      // Kept to the end of this call, then the operation holds no reference to it.
      const Request request = std::move(op->request);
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
    SendOrFail(*op);
    return op;
  }

  // Builds the operation's request; a building error fails the operation instead.
  template <class V, class Build>
  static bool BuildInto(const std::shared_ptr<RequestOperation<V>>& op, Build& build) {
    try {
      op->request = build();
      return true;
    } catch (...) {
      op->failWith(std::current_exception());
      return false;
    }
  }

  // A request that cannot start fails the operation instead and is let go.
  template <class V>
  static void SendOrFail(RequestOperation<V>& op) {
    try {
      op.request->send();
    } catch (...) {
      op.request.reset();
      op.failWith(std::current_exception());
    }
  }
};
