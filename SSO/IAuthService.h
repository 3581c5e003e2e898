#pragma once
// The platform adapter behind the auth manager. Every request names the manager's
// scene object and carries a success and a failure result, each taking one text.

#include <functional>
#include <string>
#include <utility>

namespace Tessra::SSO {

// A result callback with the name of the manager's result operation it is bound
// to, so an adapter that answers through scene-object messages can hand the name
// on instead of the call.
class AuthResult {
 public:
  AuthResult() = default;
  AuthResult(std::string name, std::function<void(const std::string&)> call)
      : name_(std::move(name)), call_(std::move(call)) {}

  const std::string& name() const { return name_; }
  explicit operator bool() const { return bool(call_); }
  // Calling an empty result does nothing.
  void operator()(const std::string& text) const {
    if (call_) call_(text);
  }

 private:
  std::string name_;
  std::function<void(const std::string&)> call_;
};

class IAuthService {
 public:
  virtual ~IAuthService() = default;
  virtual void Init(const std::string& gameObjectName, AuthResult callback, AuthResult fallback) = 0;
  virtual void Login(const std::string& gameObjectName, AuthResult callback, AuthResult fallback) = 0;
  virtual void LoadUserInfo(const std::string& gameObjectName, AuthResult callback,
                            AuthResult fallback) = 0;
  virtual void RegisterEvent(const std::string& gameObjectName, AuthResult callback,
                             AuthResult fallback) = 0;
  virtual void GetToken(const std::string& gameObjectName, AuthResult callback,
                        AuthResult fallback) = 0;
  // Adapters that cannot tell throw std::logic_error (the manager never asks them).
  virtual bool IsAuthenticated() = 0;
  // False for an adapter whose RefreshToken does nothing (no answer will come), so
  // callers don't wait for one.
  virtual bool AnswersRefresh() const { return true; }
  virtual void RefreshToken(const std::string& gameObjectName, AuthResult callBack,
                            AuthResult fallback) = 0;
  virtual void LogOutUser(const std::string& gameObjectName, AuthResult callBack,
                          AuthResult fallback) = 0;
  virtual void OpenUrl(const std::string& url, const std::string& gameObjectName,
                       AuthResult callBack, AuthResult fallback) = 0;
};

}  // namespace Tessra::SSO
