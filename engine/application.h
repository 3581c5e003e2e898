#pragma once
// What the game asks of the platform it runs on.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

enum class Reachability { NotReachable, ViaCarrier, ViaLocalArea };

class Application {
 public:
  std::string persistentDataPath;  // created on first use by the preference store
  std::string platform = "LinuxPlayer";
  std::string productName = "Rinkshot";
  std::string identifier = "com.rinkshot.game";
  std::string version = "1.0.0";
  Reachability reachability = Reachability::ViaLocalArea;
  bool focused = true;

  // Opens the address in the system browser: the browser command with the address
  // appended as its last argument, run without a shell. Every address is recorded;
  // with recordOnly (headless runs) the default command is not run, a command
  // that was set explicitly is.
  void openURL(const std::string& url);
  const std::vector<std::string>& openedURLs() const { return opened_; }
  bool recordOnly = true;
  void setBrowserCommand(std::vector<std::string> command) {
    browserCommand_ = std::move(command);
    browserSet_ = true;
  }
  const std::vector<std::string>& browserCommand() const { return browserCommand_; }

  void quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // A named moment worth a picture ("map", "aim", ...), marked by the bots; the
  // runtime takes them after each frame (--moments saves the first of each name).
  void markMoment(std::string name) { moments_.push_back(std::move(name)); }
  std::vector<std::string> takeMoments() { return std::exchange(moments_, {}); }

 private:
  std::vector<std::string> opened_;
  std::vector<std::string> browserCommand_ = {"xdg-open"};
  bool browserSet_ = false;
  bool quitRequested_ = false;
  std::vector<std::string> moments_;
};

}  // namespace engine
