/*
 * Builds HTTP requests and runs them in two styles: PostForms returns an operation whose value is
 * the finished request, while the callback methods return a sequence. The latter differ only in
 * the builder they hand to SendAndCall, which sends, waits and calls back.
 */
#include "Utils/HttpClientUtility.h"

namespace {
const char* methodName(HttpClientUtility::RequestType type) {
  switch (type) {
    case HttpClientUtility::RequestType::GET: return "GET";
    case HttpClientUtility::RequestType::POST: return "POST";
    case HttpClientUtility::RequestType::PUT: return "PUT";
  }
  return "GET";
}
}  // namespace

HttpClientUtility::Request HttpClientUtility::CreateRequest(std::string path, RequestType type,
                                                            Body data) {
  // An error carried by the body surfaces here, before a request exists, so nothing is sent for
  // it.
  if (data.error) std::rethrow_exception(data.error);
  auto request = std::make_shared<engine::HttpRequest>(methodName(type), std::move(path));
  if (data.json) request->setBody(std::move(*data.json));
  // Set on each request made here, even a GET without a body. WithHeaders runs afterwards, so the
  // caller's headers are applied on top.
  AttachHeader(*request, "Content-Type", "application/json");
  return request;
}

void HttpClientUtility::AttachHeader(engine::HttpRequest& request, const std::string& key,
                                     const std::string& value) {
  request.setRequestHeader(key, value);
}

HttpClientUtility::Request HttpClientUtility::WithHeaders(Request request,
                                                          const Dictionary& headers) {
  for (auto& [key, value] : headers) AttachHeader(*request, key, value);
  return request;
}

std::shared_ptr<engine::Operation<HttpClientUtility::Request>> HttpClientUtility::PostForms(
    std::string endpoint, const Dictionary& headers) {
  // Despite its name, headers holds the form's fields here. When building fails, the operation is
  // returned without anything being sent.
  auto op = std::make_shared<RequestOperation<Request>>();
  auto build = [&] { return engine::HttpRequest::postForm(std::move(endpoint), headers); };
  if (!BuildInto(op, build)) return op;
  // Until it finishes the request is owned by the operation; then the operation
  // hands it to the caller as its value.
  op->request->onCompleted([weak = std::weak_ptr(op)] {
    // The operation owns the request and the request owns this callback, so a strong pointer would
    // keep both alive in a circle. If the caller has dropped the operation, nothing is left to
    // complete.
    if (auto op = weak.lock()) op->complete(std::move(op->request));
  });
  // Sent only after the callback is registered, so that even an immediate completion finds it.
  SendOrFail(*op);
  return op;
}

engine::Sequence HttpClientUtility::SendAndCall(std::function<Request()> build,
                                                Callback callback) {
  // Building inside the coroutine makes an error from CreateRequest part of the sequence. Both
  // parameters are taken by value because they must outlive the caller's statement. The builder
  // may run only once, as the ones below move their captured values out. The callback must not
  // keep its reference, since the request is released right after it.
  Request request = build();
  request->send();
  co_await request;
  // Released after the callback, also when it throws (unwinding drops the local).
  callback(*request);
  request.reset();
}

engine::Sequence HttpClientUtility::PostWithCallback(std::string endpoint, Body data,
                                                     Callback callback) {
  return SendAndCall(
      [endpoint = std::move(endpoint), data = std::move(data)]() mutable {
        return CreateRequest(std::move(endpoint), RequestType::POST, std::move(data));
      },
      std::move(callback));
}

engine::Sequence HttpClientUtility::PostCallbackWithHeaders(std::string endpoint,
                                                            Dictionary headers, Callback callback,
                                                            Body data) {
  return SendAndCall(
      [endpoint = std::move(endpoint), headers = std::move(headers),
       data = std::move(data)]() mutable {
        // The callback style's headers are real request headers, added after the JSON content
        // type.
        return WithHeaders(CreateRequest(std::move(endpoint), RequestType::POST, std::move(data)),
                           headers);
      },
      std::move(callback));
}

engine::Sequence HttpClientUtility::PostCallbackWithForm(std::string endpoint, Dictionary headers,
                                                         Callback callback) {
  return SendAndCall(
      [endpoint = std::move(endpoint), headers = std::move(headers)]() mutable {
        // Bypasses CreateRequest, so the JSON content type is not set on a form; headers again
        // holds the fields.
        return engine::HttpRequest::postForm(std::move(endpoint), headers);
      },
      std::move(callback));
}

engine::Sequence HttpClientUtility::GetCallbackWithHeaders(std::string endpoint,
                                                           Dictionary headers, Callback callback) {
  return SendAndCall(
      [endpoint = std::move(endpoint), headers = std::move(headers)]() mutable {
        // The null body leaves the request without one.
        return WithHeaders(CreateRequest(std::move(endpoint), RequestType::GET, nullptr), headers);
      },
      std::move(callback));
}

engine::Sequence HttpClientUtility::GetRequest(std::string path, Callback callback) {
  return SendAndCall(
      [path = std::move(path)]() mutable {
        return CreateRequest(std::move(path), RequestType::GET, nullptr);
      },
      std::move(callback));
}
