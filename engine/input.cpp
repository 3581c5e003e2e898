#include "engine/input.h"

#include <algorithm>

namespace engine {

void Input::sample() {
  pressed_ = released_ = false;
  if (!held_) onInterface_ = false;  // the claimed press ended last frame
  std::fill(std::begin(keysPressed_), std::end(keysPressed_), false);
  for (const Event& e : queue_) {
    switch (e.kind) {
      case Event::Press:
        position_ = e.at;
        if (!held_) {
          pressed_ = true;
          onInterface_ = false;  // a new press is the world's until claimed
        }
        held_ = true;
        break;
      case Event::Move: position_ = e.at; break;
      case Event::Release:
        position_ = e.at;
        if (held_) released_ = true;
        held_ = false;
        break;
      case Event::KeyDown: keysPressed_[int(e.key)] = true; break;
    }
  }
  queue_.clear();
  typed_.swap(pendingText_);
  pendingText_.clear();
}

}  // namespace engine
