#pragma once
// Drag back from the ball and release to launch it by physics; while dragging, a
// row of dots previews the ballistic flight.

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace engine {
class Rigidbody;
}

class trajectoryScript : public engine::Component {
 public:
  static constexpr int kMaxDots = 40;

  std::string dotSprite;  // mesh given to every dot when set
  bool changeSpriteAfterStart = false;
  float initialDotSize = 1.0f;
  int numberOfDots = 30;
  float dotSeparation = 5.0f;  // physics steps between dots
  float dotShift = 3.0f;       // physics steps before the first dot
  engine::Handle<engine::GameObject> trajectoryDots;
  engine::Handle<engine::GameObject> ball;
  engine::Handle<engine::Rigidbody> ballRB;
  glm::vec3 ballPos{0.0f};
  glm::vec3 fingerPos{0.0f};
  glm::vec3 ballFingerDiff{0.0f};
  glm::vec3 shotForce{0.0f};
  bool ballIsClicked = false;
  bool ballIsClicked2 = false;
  engine::Handle<engine::GameObject> ballClick;
  float shootingPowerX = 1.0f;
  float shootingPowerY = 1.0f;
  float shootingPowerZ = 1.0f;
  bool explodeEnabled = false;
  bool grabWhileMoving = false;
  std::vector<engine::Handle<engine::GameObject>> dots =
      std::vector<engine::Handle<engine::GameObject>>(kMaxDots);
  float idleTimer = 0.0f;  // counts down while the ball lies still

  // For dot objects that report contacts: the row ends at the touched dot, and
  // comes back when the touch ends.
  void collided(engine::GameObject& dot);
  void uncollided(engine::GameObject& dot);

  void start() override;
  void update() override;

 private:
  engine::Sequence explode();
};
