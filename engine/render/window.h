#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context (or ES 3.0). As a service
// it reads window events at the start of each frame and turns the mouse, touch
// and keyboard into engine input (pixels, origin at the bottom left).

#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "engine/service.h"

struct SDL_Window;

namespace engine {

class Engine;

struct WindowOptions {
  std::string title = "Rinkshot";
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  bool vsync = true;
  bool resizable = true;
  bool hidden = false;
  bool gles = false;  // an OpenGL ES 3.0 context instead of 3.3 core
  // Asked of the window's framebuffer; a device may give none, and the
  // renderer then does without (its split ground cells take taps all over).
  int stencilBits = 8;
  // On the software rasteriser with at most four cores to run on, each of its
  // threads keeps to a core of its own (driver_threads.h); false leaves them to
  // the scheduler.
  bool spreadDriverThreads = true;
};

class Window : public Service {
 public:
  // Null, with the reason in error, when no window can be opened (no display,
  // no GL 3.3 or ES 3.0). Makes its GL context current.
  static std::unique_ptr<Window> open(Engine& engine, const WindowOptions& options,
                                      std::string& error);
  // True when a display server is named in the environment.
  static bool displayAvailable();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void frameStart() override;
  void swap();
  glm::ivec2 drawableSize() const;  // pixels (high-DPI aware)
  void setFullscreen(bool on);
  bool fullscreen() const { return fullscreen_; }
  void setSwapInterval(int interval);
  void resize(int width, int height);

 private:
  Window() = default;
  void updateScreenSize();

  Engine* engine_ = nullptr;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool fullscreen_ = false;
  bool mouseDown_ = false;
  long long touchFinger_ = -1;  // the finger that acts as the pointer
};

}  // namespace engine
