/*
 * Opens an SDL window with an OpenGL context, keeps the engine's screen size in step with it, and
 * turns SDL events into engine input. open builds everything or returns null with a message; the
 * destructor undoes whatever part was built. After that, frameStart empties the event queue, and
 * swap shows the finished picture. Sizes are in drawable pixels, and pointer positions are
 * converted to pixels with the origin at the bottom left.
 */
#include "engine/render/window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render/driver_threads.h"
#include "engine/render/gl.h"

namespace engine {

// Looks only for a variable that is set and not empty; no connection is tried.
bool Window::displayAvailable() {
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* s = std::getenv(v); s && *s) return true;
  return false;
}

#if defined(__SANITIZE_ADDRESS__)
namespace {
// The sanitized test build checks for leaks at exit, after the GL driver has been
// unloaded; its own leaks would then have no library name to be suppressed by.
// Keeping every loaded driver mapped lets the suppression file name it.
void keepGlDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        // RTLD_NOLOAD finds a library only if it is already loaded, and RTLD_NODELETE pins it, so
        // the returned handle can be dropped. Returning 0 lets the walk go on to the next library.
        if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
}  // namespace
#endif

// The engine is kept by pointer and must outlive the window.
std::unique_ptr<Window> Window::open(Engine& engine, const WindowOptions& o, std::string& error) {
  if (!displayAvailable()) {
    error = "no display (DISPLAY is not set)";
    return nullptr;
  }
  // Without this SDL takes over SIGINT and SIGTERM and reports them as quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
  // The mouse is the pointer; touches are read as touches, not doubled as clicks.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start video: ") + SDL_GetError();
    return nullptr;
  }
  // These attributes must be set before the window is created, since its pixel format is chosen
  // from them.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      o.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, o.gles ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, o.stencilBits);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (o.hidden) flags |= SDL_WINDOW_HIDDEN;
  // From here on an early return runs the destructor, which closes the video subsystem started
  // above; the failures before this point have none to close.
  std::unique_ptr<Window> w(new Window());
  w->engine_ = &engine;
  w->fullscreen_ = o.fullscreen;
  w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                o.width, o.height, flags);
  if (!w->window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    error = std::string(o.gles ? "cannot create an OpenGL ES 3.0 context: "
                               : "cannot create an OpenGL 3.3 core context: ") +
            SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
#if defined(__SANITIZE_ADDRESS__)
  // Only after the context exists is the driver sure to be loaded and so found.
  keepGlDriversLoaded();
#endif
  // The software rasteriser's threads exist once its context does, but each
  // takes its name only when it first runs, which on a busy machine can be
  // later: a finished clear has run every one of them.
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (o.spreadDriverThreads && renderer && std::strstr(renderer, "llvmpipe")) {
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    spreadThreadsOverCores("llvmpipe-", 4);
  }
  // The swap interval belongs to the current context, so it comes after SDL_GL_MakeCurrent.
  w->setSwapInterval(o.vsync ? 1 : 0);
  w->updateScreenSize();
  return w;
}

// The context goes before its window, and both before video shuts down. The checks cover a window
// that failed halfway through open.
Window::~Window() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

glm::ivec2 Window::drawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return {w, h};
}

// Falls back to 1 for an empty drawable, so that dividing by the screen size stays possible.
void Window::updateScreenSize() {
  glm::ivec2 s = drawableSize();
  engine_->screenWidth = s.x > 0 ? s.x : 1;
  engine_->screenHeight = s.y > 0 ? s.y : 1;
}

void Window::setSwapInterval(int interval) {
  // Adaptive vsync first where asked for vsync; plain vsync when not offered.
  if (interval == 1 && SDL_GL_SetSwapInterval(-1) == 0) return;
  SDL_GL_SetSwapInterval(interval);
}

void Window::setFullscreen(bool on) {
  // The flag changes only on success, so the next toggle starts from the real state.
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
  updateScreenSize();
}

// Reads the size back instead of trusting the request, which the window system may not grant in
// full.
void Window::resize(int width, int height) {
  SDL_SetWindowSize(window_, width, height);
  updateScreenSize();
}

void Window::swap() { SDL_GL_SwapWindow(window_); }

// Mouse and touch share one pointer: whichever presses first holds it until its release, and
// presses from the other are dropped meanwhile.
void Window::frameStart() {
  Input& in = engine_->input();
  // Mouse positions are in window points; the screen is in drawable pixels.
  int ww = 1, wh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  glm::ivec2 px = drawableSize();
  float sx = float(px.x) / float(ww > 0 ? ww : 1), sy = float(px.y) / float(wh > 0 ? wh : 1);
  // SDL counts y from the top, so it is flipped. With an 800 x 600 window and 1600 x 1200 pixels,
  // a click at (100, 50) becomes (200, 1100).
  auto fromWindow = [&](int x, int y) {
    return glm::vec2(float(x) * sx, float(px.y) - float(y) * sy);
  };
  // Touch positions run from 0 to 1 across the window: in the same window (0.25, 0.1) becomes
  // (400, 1080).
  auto fromTouch = [&](float nx, float ny) {
    return glm::vec2(nx * float(px.x), float(px.y) - ny * float(px.y));
  };

  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT: engine_->quit(); break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            ev.window.event == SDL_WINDOWEVENT_RESIZED)
          updateScreenSize();
        else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
          engine_->setFocus(true);
        else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
          engine_->setFocus(false);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (ev.button.button == SDL_BUTTON_LEFT && touchFinger_ < 0) {
          mouseDown_ = true;
          in.queuePress(fromWindow(ev.button.x, ev.button.y));
        }
        break;
      case SDL_MOUSEBUTTONUP:
        // Needs a press that was accepted, so a release is never queued without one.
        if (ev.button.button == SDL_BUTTON_LEFT && mouseDown_) {
          mouseDown_ = false;
          in.queueRelease(fromWindow(ev.button.x, ev.button.y));
        }
        break;
      case SDL_MOUSEMOTION:
        if (touchFinger_ < 0) in.queueMove(fromWindow(ev.motion.x, ev.motion.y));
        break;
      case SDL_FINGERDOWN:
        if (touchFinger_ < 0 && !mouseDown_) {
          touchFinger_ = ev.tfinger.fingerId;
          in.queuePress(fromTouch(ev.tfinger.x, ev.tfinger.y));
        }
        break;
      case SDL_FINGERMOTION:
        // Further fingers are ignored until the first one lifts.
        if (ev.tfinger.fingerId == touchFinger_) in.queueMove(fromTouch(ev.tfinger.x, ev.tfinger.y));
        break;
      case SDL_FINGERUP:
        if (ev.tfinger.fingerId == touchFinger_) {
          touchFinger_ = -1;
          in.queueRelease(fromTouch(ev.tfinger.x, ev.tfinger.y));
        }
        break;
      case SDL_TEXTINPUT: in.queueText(ev.text.text); break;
      case SDL_KEYDOWN:
        switch (ev.key.keysym.sym) {
          case SDLK_ESCAPE: in.queueKey(Key::Escape); break;
          // The back button on Android acts as Escape.
          case SDLK_AC_BACK: in.queueKey(Key::Escape); break;
          case SDLK_BACKSPACE: in.queueKey(Key::Backspace); break;
          case SDLK_RETURN:
          case SDLK_KP_ENTER: in.queueKey(Key::Enter); break;
          case SDLK_LEFT: in.queueKey(Key::Left); break;
          case SDLK_RIGHT: in.queueKey(Key::Right); break;
          case SDLK_DELETE: in.queueKey(Key::Delete); break;
          case SDLK_F11:
            in.queueKey(Key::F11);
            // A held key repeats, which would flip the mode back and forth; the key itself is
            // still queued each time.
            if (!ev.key.repeat) setFullscreen(!fullscreen_);
            break;
          default: break;
        }
        break;
      default: break;
    }
  }
}

}  // namespace engine
