#pragma once
// The primary pointer (mouse or first touch) and the few keys the game uses.
// Window backends and test scripts queue events; the engine samples them once at
// the start of each frame, so press and release edges hold for exactly one frame.

#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace engine {

enum class Key { Escape, Backspace, Enter, Left, Right, Delete, F11, Count };

class Input {
 public:
  // Screen position in pixels, origin at the bottom left.
  glm::vec2 pointerPosition() const { return position_; }
  bool pointerHeld() const { return held_; }
  bool pointerPressed() const { return pressed_; }    // went down this frame
  bool pointerReleased() const { return released_; }  // went up this frame
  bool keyPressed(Key k) const { return keysPressed_[int(k)]; }
  const std::string& typedText() const { return typed_; }  // UTF-8 typed this frame

  // Event queue, filled by the window or a test.
  void queuePress(glm::vec2 at) { queue_.push_back({Event::Press, at, Key::Count}); }
  void queueMove(glm::vec2 to) { queue_.push_back({Event::Move, to, Key::Count}); }
  void queueRelease(glm::vec2 at) { queue_.push_back({Event::Release, at, Key::Count}); }
  void queueKey(Key k) { queue_.push_back({Event::KeyDown, {}, k}); }
  void queueText(const std::string& utf8) { pendingText_ += utf8; }

  void sample();

 private:
  struct Event {
    enum Kind { Press, Move, Release, KeyDown } kind;
    glm::vec2 at;
    Key key;
  };
  std::vector<Event> queue_;
  std::string pendingText_, typed_;
  glm::vec2 position_{0.0f};
  bool held_ = false, pressed_ = false, released_ = false;
  bool keysPressed_[int(Key::Count)] = {};
};

}  // namespace engine
