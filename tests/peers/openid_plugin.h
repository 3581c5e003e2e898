#pragma once
// An in-process stand-in for the Android OpenID plug-in: it registers the plug-in's
// manager class with the engine's Android interop, offers the methods the Android
// adapter calls, records each call, and answers as the plug-in does, later, through
// a scene-object message naming the result operation it was handed. It runs the
// flows against the identity server named in its configuration: where the real
// plug-in shows the browser login, it signs in with the password grant using the
// credentials the test gives it.

#include <memory>
#include <string>
#include <vector>

namespace engine {
class HttpRequest;
}

namespace peers {

class OpenIdPluginStandIn {
 public:
  struct Call {
    std::string method;
    std::vector<std::string> args;  // texts as given; an object argument reads "<object>"
  };
  struct State {
    std::string config;          // the setConfigValues text
    bool valid = true;           // what isValid answers
    bool configurationChanged = false;
    std::string username, password;
    std::string accessToken, refreshToken;  // the authorization it holds
    std::vector<Call> calls;
    std::vector<std::string> opened;  // openWebURL addresses
    std::vector<std::shared_ptr<engine::HttpRequest>> requests;  // in flight
  };

  OpenIdPluginStandIn();  // registers the class
  ~OpenIdPluginStandIn();  // unregisters it
  OpenIdPluginStandIn(const OpenIdPluginStandIn&) = delete;
  OpenIdPluginStandIn& operator=(const OpenIdPluginStandIn&) = delete;

  State& state() { return *state_; }
  // The methods called, in order.
  std::vector<std::string> methods() const;
  // A configuration value read back from the setConfigValues text.
  std::string configValue(const std::string& key) const;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace peers
