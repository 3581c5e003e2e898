#pragma once
// The game's command line.

#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
  bool help = false;
  bool headless = false;
  std::optional<long> frames;     // stop after this many frames
  std::optional<double> seconds;  // stop after this much game time
  std::string scene;              // build index, a scene name or "test"; empty = first scene
  std::optional<unsigned long> seed;
  std::string dataDir;  // persistent data; empty = the default
  std::string settingsFile;
  std::string logFile;
  std::string screenshot;  // PNG of the last frame
  double screenshotEvery = 0;
  std::string screenshotDir;
  std::string momentsDir;  // a PNG of the first frame of each moment the bots mark
  std::string reportFile;
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  // The 3D view's share of the window's pixels; 0 = automatic; unset = the
  // settings panel's choice (1 at first).
  std::optional<float> renderScale;
  bool gles = false;  // an OpenGL ES 3.0 context and the shaders' ES form
  // Flags other subsystems handle, kept for them ("--autoplay" and friends).
  std::vector<std::string> extra;
};

struct ParseResult {
  Options options;
  std::string error;  // one line naming the flag; empty on success
  bool ok() const { return error.empty(); }
};

// Flags in `passThrough` take no value and land in Options::extra.
ParseResult parseOptions(const std::vector<std::string>& args,
                         const std::vector<std::string>& passThrough = {});
std::string usage();

// $XDG_DATA_HOME/rinkshot, else ~/.local/share/rinkshot.
std::string defaultDataDir();

}  // namespace app
