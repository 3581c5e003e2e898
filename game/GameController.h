#pragma once
// The level's shot cycle: samples the flight arc every frame, lays the dashes,
// runs the kick and moves the projectile along the frozen path; places each new
// projectile, switches striker and keeper turns and fills the progress boxes.

#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/event.h"
#include "engine/single_instance.h"
// Complete types for the handles below, so any file that adds or clones the
// component can copy them.
#include "game/BallLauncher.h"
#include "game/LevelInterface.h"
#include "game/Pitch.h"
#include "game/TargetPosition.h"
#include "game/cameramove.h"

namespace engine {
class AudioClip;
}  // namespace engine

class BallLauncher;
class TargetPosition;
class cameramove;

// A camera placement: world position and Euler angles in degrees.
struct CameraPosition {
  glm::vec3 cameraPosition{0.0f};
  glm::vec3 cameraRotation{0.0f};
};

class GameController : public engine::SingleInstance<GameController> {
 public:
  enum class Controller { Hockey = 0, GoalKeeper = 1 };
  enum class GameStatus { InGame = 0, Gameover = 1, Pause = 2 };
  using GoalKeeperMove = std::function<void()>;

  // Level counters and status, shared by the whole gameplay.
  static inline int countspawn = 0;
  static inline int extrashots = 0;
  static inline int BossLevelShots = 0;
  // Keeper turns played (the index of the next keeper marker), not goals.
  static inline int goalshots = 0;
  static inline int hockeyshots = 0;
  // Goals conceded in keeper turns, not the player's goals (those are hockeyshots).
  static inline int goalshot = 0;
  static inline GameStatus gameStatus = GameStatus::InGame;
  // Raised at the start of every kick; subscribers key on their own address.
  static inline engine::Event<> Attack;
  static inline engine::Handle<GameController>& instance = slot;

  // ---- fields, in scene order ----
  Controller playerController = Controller::Hockey;
  float speed = 200.0f;
  engine::Handle<engine::GameObject> someObject;
  engine::Handle<engine::GameObject> RealsomeObject;
  engine::Handle<engine::GameObject> DuplicatePuck;
  engine::Handle<engine::Transform> Ta;
  engine::Handle<engine::Transform> Tb;
  float h = 0.0f;
  glm::vec3 a{0.0f};
  glm::vec3 b{0.0f};
  engine::Handle<BallLauncher> ballLaunch;
  engine::Handle<BallLauncher> ball;
  engine::Handle<TargetPosition> boolean;  // the target marker, not a flag
  bool done = false;
  bool gotPoints = false;
  std::vector<glm::vec3> points;
  engine::Handle<engine::Transform> clickArea;
  engine::Handle<engine::Animator> playerAnimator;
  float animationLength = 1.05f;
  bool kicking = false;
  std::shared_ptr<engine::AudioClip> kickingBallSfx;
  engine::Handle<engine::GameObject> Character;
  engine::Handle<engine::GameObject> Goalkeeper;
  engine::Handle<engine::GameObject> GoalkeeperParent;
  std::vector<engine::Handle<engine::GameObject>> Goalkeepers;
  std::vector<engine::Handle<engine::GameObject>> Fill = std::vector<engine::Handle<engine::GameObject>>(6);
  int fillno = 0;
  int spawnno = 1;
  bool afterClick = false;
  bool inAction = false;
  bool enemyhit = false;
  std::vector<engine::Handle<engine::GameObject>> lineObj;
  bool Clickable = false;
  bool MultipleShots = false;
  bool BossShots = false;
  bool GoalKeeperTurn = false;
  engine::Handle<LevelInterface> ingameController;  // the level's ui/IngameController
  std::vector<CameraPosition> mCameraPosition;
  engine::Handle<cameramove> cam;
  bool CheckDone = true;
  int count = 0;
  float distance = pitch::kSpotSpacing;
  engine::Handle<engine::GameObject> Go;

  // ---- operations ----
  void InstantiateBall();
  void spawnPuck();
  void fillbox();
  void fireball();
  void EnemyCollide();
  void GoalkeeperCollider(engine::Transform& t);
  void SelectPlayer(engine::Transform& camera);
  void SelectGoalKeeper(engine::Transform& camera);
  void vsBattle();
  void vsBattlePlay();
  void Respawn();
  void Stop();
  void SetDistance(float i) { distance = i; }
  // One point of the flight arc; it bulges sideways by sin(pi t) * height.
  static glm::vec3 SampleParabola(glm::vec3 start, glm::vec3 end, float height, float t);

  // The per-frame step (also run once directly by the automatic shot).
  void Trajectory();
  // Cancels every pending automatic shot.
  void StopAutomaticShoot();

  // Kick countdown value at or below which the projectile leaves the foot.
  static constexpr float kReleaseAt = 0.4897f;

  void awake() override;
  void start() override;
  void update() override;

 private:
  // What the dashes were last laid along, so an unchanged path costs nothing.
  std::vector<glm::vec3> drawnPoints_;
  std::vector<const engine::GameObject*> drawnDashes_;
  std::uint64_t drawnTick_ = 0;
  // What the path was last sampled from: the same ends and arc give the same points.
  glm::vec3 sampledA_{0.0f}, sampledB_{0.0f};
  float sampledH_ = 0.0f;
  bool sampled_ = false;
  bool dashesDrawn() const;
  void OnDrawLine();
  void MoveTowards();
  void startAutomaticShoot();
  engine::Sequence AutomaticShoot();
  engine::Sequence CanClickable();
  engine::Sequence lineRender();
  engine::Sequence Holdplay();
  engine::Sequence InstantiateAfterDelay();
  engine::Sequence DestroyGo();

  std::vector<engine::SequenceHandle> automaticShots_;
};
