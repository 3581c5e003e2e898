// Scene tests of the real level scenes: built from the build list, played
// through the scripted pointer.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "engine/audio.h"
#include "engine/camera.h"
#include "game/ApplicationController.h"
#include "game/DataController.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "game/GameController.h"
#include "game/GoalKepperMovemnet.h"
#include "game/LevelCompletePercent.h"
#include "game/StrikerController.h"
#include "game/Window_Confetti.h"
#include "scenes/autoplay.h"
#include "scenes/build_list.h"
#include "scenes/levels/levels.h"
#include "scenes/save_notice.h"
#include "tests/support/runner.h"
#include "ui/IngameController.h"

using engine::GameObject;
using GC = GameController;
using scenes::Autoplay;
using scenes::levels::kFirstLevelScene;

namespace {

class LevelTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override { ApplicationController::SelectedLevel = 2; }

  void open(int buildIndex) {
    if (eng().sceneCount() == 0) scenes::registerScenes(eng());
    eng().openScene(buildIndex);
    frames(2);
    ui = IngameController::instance.get();
    gc = GC::instance.get();
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(gc, nullptr);
  }

  bool resultShowing() const {
    return ui && (ui->LevelComplete->activeSelf() || ui->LevelFail->activeSelf());
  }

  // Ready for a striker shot: a projectile placed, input unlocked, no panel up.
  bool readyToShoot() const {
    return gc && ui && gc->someObject && !gc->Clickable && !gc->kicking && !gc->gotPoints && !gc->inAction &&
           gc->playerController == GC::Controller::Hockey && !ui->VSPanel->activeSelf() && !resultShowing() &&
           GC::gameStatus == GC::GameStatus::InGame;
  }

  // Grabs the puck's touch area, drags to the aim and releases.
  void shoot(float aimX) {
    glm::vec3 grab = gc->clickArea->position();
    glm::vec2 at = Autoplay::screenOf({0, grab.y, grab.z});
    press(at);
    frames(3);
    glm::vec2 to = Autoplay::aimScreenPoint(aimX);
    drag(glm::mix(at, to, 0.5f));
    drag(to);
    frames(4);
    release(to);
  }

  // After a release: the kick starts, and within a few seconds the shot is
  // settled (a new projectile placed or a result panel up).
  bool shotSettles() {
    GameObject* shot = gc->someObject.get();
    if (!stepUntil([&] { return gc->kicking || gc->gotPoints; }, 1)) return false;
    return stepUntil([&] { return resultShowing() || (gc->someObject && gc->someObject.get() != shot); }, 8);
  }

  // Opens the scene and lets the bot play up to `spot`, ready for a striker
  // shot there; the level starts over with another seed should the bot lose
  // on the way. The bot is left installed and off.
  bool reachSpot(int scene, int spot, std::uint32_t& seed) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      open(scene);
      Autoplay::Options options;
      options.seed = seed++;
      options.leavePanelsUntil = 0;  // never leaves a result panel
      Autoplay& bot = Autoplay::install(eng(), options);
      bot.restart(options);
      bool there = stepUntil([&] { return resultShowing() || (GC::countspawn == spot && readyToShoot()); }, 160) &&
                   !resultShowing();
      bot.enabled = false;
      if (there) {
        frames(1);
        return readyToShoot();
      }
    }
    return false;
  }

  // What the sound device started since the last clear, by clip name.
  std::vector<engine::SilentAudioDevice::Played> playedClips(const std::string& clip) {
    std::vector<engine::SilentAudioDevice::Played> out;
    for (auto& p : engine::AudioSystem::get(eng()).silentDevice()->played())
      if (p.clip == clip) out.push_back(p);
    return out;
  }

  IngameController* ui = nullptr;
  GC* gc = nullptr;
};

// ---- an ordinary level in a real scene

TEST_F(LevelTest, OrdinaryLevelCompletesAfterFiveGoals) {
  open(kFirstLevelScene);
  // Every spot ordinary, no defender in the way.
  for (GameObject* puck : {gc->RealsomeObject.get(), gc->someObject.get()}) {
    auto* striker = puck->getComponent<StrikerController>();
    striker->MultiplelevelIndex = striker->MultipleCoinlevelIndex = striker->BosslevelIndex = -1;
  }
  for (auto* walker : eng().findObjectsOfType<GoalKepperMovemnet>(true))
    if (walker->gameObject().name().rfind("Defender", 0) == 0)
      walker->gameObject().getComponentInChildren<engine::BoxCollider>(true)->setEnabled(false);

  int coinsAtFifth = -1;
  for (int spot = 0; spot < 5; ++spot) {
    ASSERT_TRUE(stepUntil([&] { return readyToShoot(); }, 6)) << "spot " << spot;
    shoot(0.0f);
    ASSERT_TRUE(stepUntil([&] { return GC::countspawn == spot + 1; }, 4))
        << "spot " << spot;
    if (spot == 4) coinsAtFifth = DataController::instance()->coins();
  }
  ASSERT_TRUE(stepUntil([&] { return ui->LevelComplete->activeSelf(); }, 3))
      << "fail panel " << ui->LevelFail->activeSelf() << " hs " << GC::hockeyshots << " gs " << GC::goalshot;
  EXPECT_FALSE(ui->LevelFail->activeSelf());
  EXPECT_FALSE(ui->LevelIndicator->activeSelf());
  EXPECT_EQ(GC::countspawn, 5);
  EXPECT_EQ(DataController::instance()->coins(), coinsAtFifth + 200);
  EXPECT_EQ(eng().prefs().getInt("coins", 0), coinsAtFifth + 200);
  EXPECT_TRUE(DataController::instance()->GetUnlockLevel(3));
  // 20 for each projectile placed after a goal; the first one is the scene's own.
  EXPECT_EQ(LevelCompletePercent::percentage, 80);
  EXPECT_EQ(errorsLogged(), 0);
}

// ---- the complete panel's confetti

TEST_F(LevelTest, CompletePanelConfettiPieceShows) {
  open(kFirstLevelScene);
  ui->LevelComplete->setActive(true);
  frames(1);
  auto* confetti = eng().findObjectOfType<Window_Confetti>();
  ASSERT_NE(confetti, nullptr);
  ASSERT_EQ(confetti->confettiList.size(), 1u);
  GameObject& piece = confetti->confettiList[0].transform->gameObject();
  EXPECT_TRUE(piece.activeInHierarchy()) << "the clone of the hidden template is shown";
  EXPECT_FALSE(confetti->pfConfetti->activeSelf()) << "the template stays hidden";
  EXPECT_GT(confetti->confettiList[0].anchoredPosition.y, 100) << "starts at the top of the laid-out panel";
  auto* image = piece.getComponent<engine::Image>();
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->enabled());
  EXPECT_EQ(image->sprite, "ui/confetti");
  EXPECT_NE(std::find(confetti->colorArray.begin(), confetti->colorArray.end(), image->color),
            confetti->colorArray.end());
  seconds(0.5);
  EXPECT_EQ(confetti->confettiList.size(), 1u) << "still falling";
}

// ---- no aim leaves a shot unsettled

struct SweepCase {
  int scene;
  int spot;
};

class AimSweep : public LevelTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(AimSweep, EveryAimSettlesTheShot) {
  const float aims[] = {-10.0f, -5.5f, -3.0f, -1.2f, 0.0f, 1.2f, 3.0f, 5.5f, 10.0f};
  std::uint32_t seed = 7;
  for (float aim : aims) {
    SCOPED_TRACE("aim " + std::to_string(aim));
    ASSERT_TRUE(reachSpot(GetParam().scene, GetParam().spot, seed));
    shoot(aim);
    EXPECT_TRUE(shotSettles());
    EXPECT_EQ(errorsLogged(), 0);
  }
}

std::vector<SweepCase> sweepCases() {
  std::vector<SweepCase> out;
  for (int s = 0; s < 4; ++s)
    for (int spot = 0; spot < 5; ++spot) out.push_back({kFirstLevelScene + s, spot});
  return out;
}

INSTANTIATE_TEST_SUITE_P(AllSpots, AimSweep, ::testing::ValuesIn(sweepCases()),
                         [](const auto& info) {
                           return "scene" + std::to_string(info.param.scene) + "_spot" +
                                  std::to_string(info.param.spot);
                         });

// ---- hazards end the shot with the fail panel

TEST_F(LevelTest, ShotIntoOpenWaterOpensTheFailPanel) {
  open(kFirstLevelScene + 1);  // the frozen lake: a hole at spot 1, left of the path
  ASSERT_TRUE(stepUntil([&] { return readyToShoot(); }, 3));
  shoot(5.5f);  // bends the flight toward -x, over the hole
  ASSERT_TRUE(stepUntil([&] { return ui->LevelFail->activeSelf(); }, 5));
  EXPECT_FALSE(gc->someObject->activeSelf());
  EXPECT_TRUE(gc->enemyhit);
}

// A drift ends the shot where the puck lands, and the level fails the way
// every failure does: the fail sound, the panel, the controller stopped.
TEST_F(LevelTest, ShotIntoASnowDriftStopsThereAndFails) {
  open(kFirstLevelScene + 2);  // the snow field: a drift at spot 0, right of the path
  ASSERT_TRUE(stepUntil([&] { return readyToShoot(); }, 3));
  engine::AudioSystem::get(eng()).silentDevice()->clearPlayed();
  GameObject* puck = gc->someObject.get();
  shoot(-5.5f);  // bends the flight toward +x, into the drift
  ASSERT_TRUE(stepUntil([&] { return ui->LevelFail->activeSelf(); }, 5));
  EXPECT_FALSE(gc->gameObject().activeSelf()) << "the controller is stopped";
  EXPECT_EQ(GC::gameStatus, GC::GameStatus::Gameover);
  EXPECT_EQ(playedClips("fail").size(), 1u);
  EXPECT_EQ(playedClips("goal_horn").size(), 0u) << "no goal after the drift";
  seconds(2);
  float z = puck->transform().position().z;
  EXPECT_GT(z, 30.0f);
  EXPECT_LT(z, 50.0f) << "the puck stays in the drift, short of the goal";
  EXPECT_EQ(GC::countspawn, 0);
}

// Water in the duel, then a revive: the next shots fly, and bend with the aim.
TEST_F(LevelTest, ReviveAfterWaterInTheDuelLeavesAFreshShot) {
  std::uint32_t seed = 11;
  ASSERT_TRUE(reachSpot(kFirstLevelScene + 1, 4, seed));  // the frozen lake: holes beside the boss spot
  ASSERT_TRUE(gc->BossShots);
  engine::Handle<GameObject> drowned = gc->someObject;
  shoot(5.5f);  // toward -x, into the hole on the left
  ASSERT_TRUE(stepUntil([&] { return ui->LevelFail->activeSelf(); }, 5));
  EXPECT_FALSE(drowned->activeSelf());
  EXPECT_EQ(playedClips("fail").size(), 1u);

  ui->Respawn();
  // No duel result yet: the versus panel again, and input locked until its button.
  frames(1);
  ASSERT_TRUE(ui->VSPanel->activeSelf());
  EXPECT_TRUE(gc->Clickable);
  glm::vec2 play;
  ASSERT_TRUE(Autoplay::screenCentre(ui->VSPanel->transform().find("Card/Play")->gameObject(), play));
  click(play);
  ASSERT_TRUE(stepUntil([&] { return readyToShoot(); }, 4));
  EXPECT_FALSE(gc->enemyhit);
  EXPECT_TRUE(gc->ball->gameObject().activeInHierarchy()) << "the aim input is on";
  EXPECT_FALSE(drowned) << "the drowned puck is gone";
  EXPECT_NEAR(gc->Tb->position().z, scenes::levels::goalZ(4), 0.5f) << "at the boss spot, not past it";
  GameObject* puck = gc->someObject.get();
  float startZ = puck->transform().position().z;
  shoot(-1.2f);
  EXPECT_NE(gc->h, 0.0f) << "the aim bends the path";
  ASSERT_TRUE(stepUntil([&] { return gc->gotPoints; }, 2));
  seconds(0.2);
  ASSERT_TRUE(gc->someObject.get() == puck);
  EXPECT_GT(puck->transform().position().z, startZ + 10) << "the revived shot flies";
  EXPECT_TRUE(stepUntil([&] { return GC::BossLevelShots == 1; }, 4)) << "and is judged";
}

TEST_F(LevelTest, BotPlaysEachLevelToAResultPanel) {
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE("scene " + std::to_string(kFirstLevelScene + s));
    open(kFirstLevelScene + s);
    Autoplay::Options options;
    options.seed = std::uint32_t(3 + s);
    options.leavePanelsUntil = 0;
    Autoplay& bot = Autoplay::install(eng(), options);
    bot.restart(options);
    ASSERT_TRUE(stepUntil([&] { return resultShowing(); }, 200));
    bot.enabled = false;
    EXPECT_GT(bot.shotsReleased(), 0);
    EXPECT_EQ(errorsLogged(), 0);
  }
}

}  // namespace

// While the store cannot save, a notice shows over the scene and the balance plays
// on; the next write that succeeds saves everything and the notice goes.
TEST_F(LevelTest, AStoreThatCannotSaveShowsANoticeUntilItCanAgain) {
  using namespace std::chrono_literals;
  testing_support::TempDir dir;
  std::string path = dir.file("prefs.db");
  eng().setPreferences(std::make_unique<engine::Preferences>(path, 50ms));
  scenes::SaveNotice& notice = scenes::SaveNotice::install(eng());
  DataController& data = eng().createObject("Data").addComponent<DataController>();
  data.AddCoins(208);
  frames(2);
  ASSERT_TRUE(notice.line);
  EXPECT_FALSE(notice.line->activeSelf());

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM prefs;", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(data.AddCoins(208), 416);
  frames(2);
  EXPECT_TRUE(notice.line->activeSelf());
  EXPECT_EQ(notice.line->getComponentInChildren<engine::Text>()->text, scenes::SaveNotice::kText);

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  data.sfxVolume();
  data.setSfxVolume(0.5f);
  frames(2);
  EXPECT_FALSE(notice.line->activeSelf());
  EXPECT_EQ(engine::Preferences(path).getInt("coins"), 416);
}
