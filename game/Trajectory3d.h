#pragma once
// A one-shot drag-and-release launcher whose preview balls lay the arc out in
// the ground plane; it stops after the first release.

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace engine {
class Rigidbody;
}

class Trajectory3d : public engine::Component {
 public:
  static constexpr int kMaxBalls = 21;

  std::string ballMesh;  // mesh given to every marker when set
  bool changeMeshAfterStart = false;
  float initialBallSize = 1.0f;
  int numberOfBalls = 15;
  float ballSeparation = 5.0f;  // physics steps between markers
  float ballShift = 3.0f;       // physics steps before the first marker
  engine::Handle<engine::GameObject> trajectory;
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
  float shootingPowerZ = 1.0f;
  bool explodeEnabled = false;
  bool grabWhileMoving = false;
  std::vector<engine::Handle<engine::GameObject>> balls =
      std::vector<engine::Handle<engine::GameObject>>(kMaxBalls);
  bool done = false;

  void collided(engine::GameObject& marker);
  void uncollided(engine::GameObject& marker);

  void start() override;
  void update() override;

 private:
  engine::Sequence explode();
};
