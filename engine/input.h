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
  // The pointer as the world sees it: a press that began on the interface
  // (see claimPress) is the interface's, and neither it nor its release shows.
  bool pointerHeld() const { return held_ && !onInterface_; }
  bool pointerPressed() const { return pressed_ && !onInterface_; }    // went down this frame
  bool pointerReleased() const { return released_ && !onInterface_; }  // went up this frame
  // Every press, the interface's own included: for the interface itself.
  bool uiPointerHeld() const { return held_; }
  bool uiPointerPressed() const { return pressed_; }
  bool uiPointerReleased() const { return released_; }
  // The current press (held, or released this frame) began on the interface.
  bool pointerOnInterface() const { return onInterface_; }
  // Called by the interface in the frame of a press that landed on it; holds
  // until the frame after its release.
  void claimPress() {
    if (pressed_) onInterface_ = true;
  }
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
  bool onInterface_ = false;
  bool keysPressed_[int(Key::Count)] = {};
};

}  // namespace engine
