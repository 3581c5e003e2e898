#pragma once
// The game process: sets up the engine and its devices from the options, opens
// the first scene and runs frames until the player quits or a limit is reached.

#include <memory>
#include <set>
#include <string>

#include "ads/ScreenAdPresenter.h"
#include "app/options.h"

namespace engine {
class Engine;
class Renderer;
class Window;
}  // namespace engine

namespace app {

class Runtime {
 public:
  explicit Runtime(Options options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Exit code: 0 when the run ended normally, 2 for a bad option value, 1 when
  // the game could not start.
  int run();

 private:
  int setUp();
  int resolveScene(int& index);
  bool openDevices();
  void loop();
  void settle();
  // The quit callbacks (once), then a short bounded wait for requests still in
  // flight, so the last ones (the played-time event) can reach the backend.
  void quitAndDrain();
  void capture(const std::string& path);
  bool writeReport();  // false (and one line) when the file cannot be written

  Options options_;
  std::unique_ptr<engine::Engine> engine_;
  engine::Window* window_ = nullptr;
  engine::Renderer* renderer_ = nullptr;
  int screenshotsTaken_ = 0;
  std::set<std::string> momentsSaved_;
  std::unique_ptr<ScreenAdPresenter::Installation> adPresenter_;
};

}  // namespace app
