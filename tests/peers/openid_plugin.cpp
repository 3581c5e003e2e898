/*
 * Plays the Java OpenID plugin for the Android adapter by registering a class under the adapter's
 * plugin name. One Manager object records each call, answers the simple ones from a shared State
 * and turns the others into HTTP requests to endpoints named in the stored configuration. Those
 * results arrive later through Engine::postMessage, addressed to the object and operation the
 * caller passed. setConfigValues must therefore come before any call that needs an endpoint. The
 * State also holds the running requests, which keeps them alive until they complete.
 */
#include "tests/peers/openid_plugin.h"

#include <nlohmann/json.hpp>

#include "SSO/AndroidAdapter.h"
#include "engine/android.h"
#include "engine/engine.h"
#include "engine/http.h"

namespace peers {
namespace {

namespace android = engine::android;
using nlohmann::json;

std::string text(const android::JavaArgs& args, std::size_t i) {
  if (i >= args.size()) throw android::JavaError("missing argument " + std::to_string(i));
  return android::asText(args[i]);
}

class Manager : public android::JavaObject {
 public:
  explicit Manager(std::shared_ptr<OpenIdPluginStandIn::State> s) : s_(std::move(s)) {}

  android::JavaValue call(const std::string& method, const android::JavaArgs& args) override {
    // The call is recorded before it is dispatched, so one that goes on to throw still shows up in
    // the list. Booleans become "true" or "false", and values that are neither string nor boolean
    // become "<object>".
    OpenIdPluginStandIn::Call c{method, {}};
    for (auto& a : args)
      c.args.push_back(std::holds_alternative<std::string>(a) ? std::get<std::string>(a)
                       : std::holds_alternative<bool>(a)      ? (std::get<bool>(a) ? "true" : "false")
                                                              : "<object>");
    s_->calls.push_back(c);

    if (method == "setConfigValues") {
      s_->config = text(args, 0);
      return {};
    }
    if (method == "init" || method == "discardOldState") return {};
    if (method == "isValid") return s_->valid;
    if (method == "hasConfigurationChanged") return s_->configurationChanged;
    // Only the refresh token counts: an access token alone does not make the user authorized.
    if (method == "isAuthorized") return !s_->refreshToken.empty();
    if (method == "openWebURL") {
      s_->opened.push_back(text(args, 0));
      return {};
    }
    // Handled before the three-argument methods because it has only an object and one operation;
    // reading a third argument would throw.
    if (method == "getToken") {
      answer(text(args, 0), text(args, 1), s_->accessToken);
      return {};
    }
    // Every method from here on takes an object, a success operation and a failure operation. An
    // unknown method with fewer arguments thus fails as a missing argument, not as
    // NoSuchMethodError.
    const std::string object = text(args, 0), ok = text(args, 1), fail = text(args, 2);
    if (method == "initAppAuth") {
      // More than six characters only when there is an authorization to report.
      answer(object, ok, s_->refreshToken.empty() ? "none" : R"({"authorized":true})");
    } else if (method == "login") {
      // The credentials come from the State, where a test can set them, and not from the arguments
      // of the call.
      tokenRequest({{"grant_type", "password"}, {"client_id", config("client_id")},
                    {"scope", "openid"}, {"username", s_->username},
                    {"password", s_->password}},
                   object, ok, fail);
    } else if (method == "refreshToken") {
      tokenRequest({{"grant_type", "refresh_token"}, {"client_id", config("client_id")},
                    {"refresh_token", s_->refreshToken}},
                   object, ok, fail);
    } else if (method == "getUserProfile") {
      auto r = std::make_shared<engine::HttpRequest>("GET", config("user_info_endpoint_uri"));
      r->setRequestHeader("Authorization", "Bearer " + s_->accessToken);
      // The names are captured by value because args may be gone when the request completes;
      // answer() is static, so the callback needs no Manager.
      send(r, [object, ok, fail](engine::HttpRequest& done) {
        bool good = done.result() == engine::HttpResult::Success;
        answer(object, good ? ok : fail, good ? done.text() : "user info failed");
      });
    } else if (method == "endUserSession") {
      auto r = engine::HttpRequest::postForm(config("end_session_endpoint"),
                                             {{"Authorization", "Bearer " + s_->accessToken}});
      auto s = s_;
      send(r, [s, object, ok, fail](engine::HttpRequest& done) {
        bool good = done.result() == engine::HttpResult::Success;
        // Tokens are dropped only after the server confirms. A failed logout leaves both in place,
        // and isAuthorized stays true if it was.
        if (good) {
          s->accessToken.clear();
          s->refreshToken.clear();
        }
        answer(object, good ? ok : fail, good ? "success" : "logout failed");
      });
    } else {
      throw android::JavaError("NoSuchMethodError: " + method);
    }
    return {};
  }

 private:
  static void answer(const std::string& object, const std::string& operation, std::string text) {
    // An empty operation name means that the caller gets no message.
    if (operation.empty()) return;
    engine::Engine::current().postMessage(object, operation, std::move(text));
  }
  std::string config(const std::string& key) const {
    // This parse throws on text that is not JSON, unlike configValue() below. A missing key gives
    // an empty string.
    auto j = json::parse(s_->config);
    return j.value(key, "");
  }
  void send(const std::shared_ptr<engine::HttpRequest>& r,
            std::function<void(engine::HttpRequest&)> then) {
    // The State owns the request while it runs. The callback takes a raw pointer because a shared
    // one would make the request own itself, and a weak State so that this wrapper does not keep
    // it alive.
    s_->requests.push_back(r);
    std::weak_ptr<OpenIdPluginStandIn::State> weak = s_;
    engine::HttpRequest* raw = r.get();
    r->onCompleted([weak, raw, then = std::move(then)] {
      // The handler runs before the erase, since the erase may free the request it reads from.
      then(*raw);
      if (auto s = weak.lock())
        std::erase_if(s->requests, [raw](auto& p) { return p.get() == raw; });
    });
    r->send();
  }
  void tokenRequest(const engine::HttpFields& fields, const std::string& object,
                    const std::string& ok, const std::string& fail) {
    auto s = s_;
    send(engine::HttpRequest::postForm(config("token_endpoint_uri"), fields),
         [s, object, ok, fail](engine::HttpRequest& done) {
           if (done.result() != engine::HttpResult::Success) {
             answer(object, fail, "token request failed");
             return;
           }
           auto set = json::parse(done.text(), nullptr, false);
           s->accessToken = set.value("access_token", "");
           // An answer without a refresh token keeps the old one: with "R" stored,
           // {"access_token":"B"} sets the access token to "B" and leaves "R".
           s->refreshToken = set.value("refresh_token", s->refreshToken);
           answer(object, ok, done.text());
         });
  }

  std::shared_ptr<OpenIdPluginStandIn::State> s_;
};

}  // namespace

OpenIdPluginStandIn::OpenIdPluginStandIn() : state_(std::make_shared<State>()) {
  android::JavaClassDefinition def;
  // The constructor and getInstance hand out this same object, so calls made through either end up
  // in one State.
  auto manager = std::make_shared<Manager>(state_);
  def.construct = [manager](const android::JavaArgs&) -> std::shared_ptr<android::JavaObject> {
    return manager;
  };
  def.statics["getInstance"] = [manager](const android::JavaArgs& args) -> android::JavaValue {
    // Exactly one argument is accepted and it must be a non-null object, so a caller that forgets
    // the activity gets a JavaError.
    if (args.size() != 1 || !android::asObject(args[0]))
      throw android::JavaError("getInstance needs the activity");
    return std::shared_ptr<android::JavaObject>(manager);
  };
  android::registerClass(Tessra::SSO::AndroidAdapter::kPluginClass, std::move(def));
}

OpenIdPluginStandIn::~OpenIdPluginStandIn() {
  // Callbacks of token and logout requests hold the State, which holds the requests. Clearing the
  // list breaks that ring, so a request still running does not keep both alive.
  state_->requests.clear();
  android::unregisterClass(Tessra::SSO::AndroidAdapter::kPluginClass);
}

std::vector<std::string> OpenIdPluginStandIn::methods() const {
  std::vector<std::string> out;
  // The names come in call order with repeats kept, so a test can check the sequence.
  for (auto& c : state_->calls) out.push_back(c.method);
  return out;
}

std::string OpenIdPluginStandIn::configValue(const std::string& key) const {
  auto j = json::parse(state_->config, nullptr, false);
  if (!j.is_object() || !j.contains(key)) return "";
  // Strings come back without quotes and other values as JSON text: "abc" gives abc, and true
  // gives true. Unparsable configuration or an absent key gives an empty string.
  return j[key].is_string() ? j[key].get<std::string>() : j[key].dump();
}

}  // namespace peers
