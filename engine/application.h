#pragma once
// What the game asks of the platform it runs on.

#include <functional>
#include <string>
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

  // Opens the address in the system browser; headless runs only record it.
  void openURL(const std::string& url);
  const std::vector<std::string>& openedURLs() const { return opened_; }
  bool recordOnly = true;

  void quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

 private:
  std::vector<std::string> opened_;
  bool quitRequested_ = false;
};

}  // namespace engine
