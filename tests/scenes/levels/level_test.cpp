// Scene tests of the real level scenes: built from the build list, played
// through the scripted pointer.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "ads/AdsController.h"
#include "ads/sdk/MobileAds.h"
#include "audio/GameplaySoundController.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "game/Ambience.h"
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
#include "tests/support/ads_clock.h"
#include "tests/support/runner.h"
#include "tests/support/small_disk.h"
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

  // A store saving to `path` with the save notice over the scene; 208 coins
  // added and two frames run.
  struct NoticedStore {
    scenes::SaveNotice& notice;
    DataController& data;
  };
  NoticedStore noticedStore(const std::string& path) {
    eng().setPreferences(std::make_unique<engine::Preferences>(path, std::chrono::milliseconds(50)));
    scenes::SaveNotice& notice = scenes::SaveNotice::install(eng());
    DataController& data = eng().createObject("Data").addComponent<DataController>();
    data.AddCoins(208);
    frames(2);
    return {notice, data};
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

// A tap on a button of the heads-up display is the interface's alone: the aim
// stays, no shot leaves, and play goes on after the panel closes.
TEST_F(LevelTest, TapsOnHudButtonsNeitherAimNorShoot) {
  open(kFirstLevelScene + 1);  // the frozen lake
  ASSERT_TRUE(stepUntil([&] { return readyToShoot(); }, 3));
  shoot(0.0f);  // the first grab: from now on holding anywhere moves the aim
  ASSERT_TRUE(stepUntil([&] { return GC::countspawn == 1 && readyToShoot(); }, 6));
  struct Case {
    const char* button;
    const char* close;
  };
  for (const Case& c : {Case{"Pause", "Resume"}, Case{"StoreButton", "Close"}}) {
    SCOPED_TRACE(c.button);
    const float aim = gc->ball->before_clamp.x;
    const float markerX = gc->Tb->position().x;
    glm::vec2 at;
    ASSERT_TRUE(Autoplay::screenCentre(*eng().find(c.button), at));
    press(at);
    frames(5);
    release(at);
    EXPECT_EQ(gc->ball->before_clamp.x, aim) << "the aim did not follow the tap";
    EXPECT_FALSE(gc->Clickable) << "no shot released";
    EXPECT_EQ(GC::gameStatus, GC::GameStatus::Pause) << "the panel opened";
    frames(2);
    ASSERT_TRUE(Autoplay::screenCentre(*eng().find(c.close), at));
    click(at);
    EXPECT_EQ(GC::gameStatus, GC::GameStatus::InGame);
    seconds(1.5);
    EXPECT_FALSE(gc->kicking || gc->gotPoints) << "nothing was kicked";
    EXPECT_EQ(gc->Tb->position().x, markerX);
    EXPECT_TRUE(readyToShoot());
  }
  // The next shot is the player's as usual.
  shoot(0.0f);
  EXPECT_TRUE(stepUntil([&] { return GC::countspawn == 2; }, 6) || resultShowing());
}

// The last level's next button goes back to the main menu, never on into the
// renderer's test scene, which only its name opens.
TEST_F(LevelTest, NextLevelOnTheLastLevelGoesToTheMainMenu) {
  const int last = kFirstLevelScene + int(scenes::levels::designs().size()) - 1;
  open(last);
  ASSERT_EQ(eng().activeSceneName(), "stadium");
  ui->startSequence(ui->CompletePanel(0.1f));
  ASSERT_TRUE(stepUntil([&] { return ui->LevelComplete->activeSelf(); }, 1));
  frames(1);
  glm::vec2 next;
  ASSERT_TRUE(Autoplay::screenCentre(ui->LevelComplete->transform().find("Card/Next Level")->gameObject(), next));
  click(next);
  ASSERT_TRUE(stepUntil([&] { return eng().activeSceneIndex() != last; }, 3));
  EXPECT_EQ(eng().activeSceneName(), "MainMenu");
  EXPECT_EQ(eng().activeSceneIndex(), 1);
}

// While the loading screen shows, it takes every tap: nothing under it (the
// result panel's buttons, the heads-up display) reacts, and the retried level
// starts running.
TEST_F(LevelTest, LoadingScreenTakesEveryTap) {
  open(kFirstLevelScene + 1);  // the frozen lake: a hole at spot 0, left of the path
  ASSERT_TRUE(stepUntil([&] { return readyToShoot(); }, 3));
  shoot(5.5f);
  ASSERT_TRUE(stepUntil([&] { return ui->LevelFail->activeSelf(); }, 5));
  frames(1);
  glm::vec2 retry, home, pause;
  GameObject* card = &ui->LevelFail->transform().find("Card")->gameObject();
  ASSERT_TRUE(Autoplay::screenCentre(card->transform().find("Retry")->gameObject(), retry));
  ASSERT_TRUE(Autoplay::screenCentre(card->transform().find("Home")->gameObject(), home));
  auto* pauseRect = ui->LevelIndicator->transform().find("Pause")->gameObject().getComponent<engine::RectTransform>();
  pause = pauseRect->screenRect().center();
  click(retry);
  frames(1);
  auto* loading = eng().find("Loading Panel");
  ASSERT_NE(loading, nullptr);
  ASSERT_EQ(loading->getComponent<engine::CanvasGroup>()->alpha, 1.0f);
  auto& hits = engine::UISystem::get(eng());
  for (glm::vec2 at : {home, pause, retry, glm::vec2(640, 200)}) {
    engine::Graphic* hit = hits.raycast(at);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(&hit->gameObject(), loading) << "the loading screen takes the tap at " << at.x << "," << at.y;
  }
  click(home);
  click(pause);
  ASSERT_TRUE(stepUntil([&] { return IngameController::instance.get() != ui; }, 3));
  frames(2);
  ui = IngameController::instance.get();
  gc = GC::instance.get();
  EXPECT_EQ(eng().activeSceneIndex(), kFirstLevelScene + 1) << "retried, not sent home";
  EXPECT_EQ(eng().timeScale(), 1.0);
  EXPECT_TRUE(stepUntil([&] { return readyToShoot(); }, 3)) << "the retried level runs";
}

// The effects volume reaches every sound of a shot, and the level's buttons
// click at it too; the music follows the music volume.
TEST_F(LevelTest, EveryLevelSoundFollowsItsVolume) {
  open(kFirstLevelScene);  // the ice rink: a straight first shot scores
  auto* data = DataController::instance();
  auto& device = *engine::AudioSystem::get(eng()).silentDevice();
  int spot = 0;
  for (float volume : {0.0f, 0.5f}) {
    SCOPED_TRACE("effects volume " + std::to_string(volume));
    data->setSfxVolume(volume);
    data->setMusicVolume(0.25f);
    ASSERT_TRUE(stepUntil([&] { return readyToShoot(); }, 6));
    device.clearPlayed();
    shoot(0.0f);
    ASSERT_TRUE(stepUntil([&] { return GC::countspawn > spot || GC::extrashots > 0; }, 4));
    ++spot;
    seconds(0.5);
    glm::vec2 at;
    ASSERT_TRUE(Autoplay::screenCentre(*eng().find("Pause"), at));
    click(at);
    ASSERT_TRUE(Autoplay::screenCentre(*eng().find("Resume"), at));
    click(at);
    std::set<std::string> heard;
    for (const auto& p : device.played()) {
      heard.insert(p.clip);
      EXPECT_FLOAT_EQ(p.volume, volume) << p.clip << " on " << p.source;
    }
    for (const char* clip : {"kick", "goal_horn", "whistle", "applause", "click", "back"})
      EXPECT_EQ(heard.count(clip), 1u) << clip;
    auto* music = GameplaySoundController::instance()->audioMusic.get();
    EXPECT_FLOAT_EQ(music->volume, 0.25f);
  }
}

// After its flight the puck lies on the ice; a walker it passes through stops.
TEST_F(LevelTest, PuckRestsOnTheIceAndAHitWalkerStops) {
  open(kFirstLevelScene + 3);  // the stadium: walkers cross the pitch
  ASSERT_TRUE(stepUntil([&] { return readyToShoot(); }, 3));
  navmeshwalk* walker = nullptr;
  for (auto* w : eng().findObjectsOfType<navmeshwalk>(true))
    if (std::abs(w->transform().position().z - 20.0f) < 1.0f) walker = w;
  ASSERT_NE(walker, nullptr);
  GameObject* puck = gc->someObject.get();
  shoot(0.0f);
  ASSERT_TRUE(stepUntil([&] { return gc->gotPoints; }, 2));
  // Into the straight path, just as the puck leaves.
  walker->gameObject().setActive(true);
  walker->transform().setPosition({0.5f, 0, 20});
  ASSERT_TRUE(stepUntil([&] { return !gc->gotPoints; }, 2)) << "the flight reaches its end";
  seconds(0.8);
  ASSERT_EQ(gc->someObject.get(), puck) << "still the shot's puck";
  EXPECT_GT(puck->transform().position().y, -0.3f) << "resting on the ice, not sinking";
  EXPECT_LT(puck->transform().position().y, 0.4f);
  EXPECT_FALSE(walker->enabled()) << "the hit walker stopped";
  float x = walker->transform().position().x;
  seconds(1);
  EXPECT_FLOAT_EQ(walker->transform().position().x, x);
}

// The advertising network as the revive tests want it, put back afterwards.
struct AdNetwork {
  AdNetwork() {
    auto& n = ads_sdk::MobileAds::network();
    saved = n;
    n.loadTime = std::chrono::milliseconds(2);
    n.countdownSeconds = 0;
    n.failLoads = false;
    n.failWithoutError = false;
  }
  ~AdNetwork() { ads_sdk::MobileAds::network() = saved; }
  ads_sdk::NetworkSettings saved;
  testing_support::ManualAdsClock clock;
};

// The duel asks for a rewarded advertisement in advance: the revive button's
// first tap shows it, and its reward revives.
TEST_F(LevelTest, FirstReviveTapShowsAnAdvertisement) {
  AdNetwork network;
  std::uint32_t seed = 11;
  ASSERT_TRUE(reachSpot(kFirstLevelScene + 1, 4, seed));  // the frozen lake's duel
  network.clock.settle(eng(), frameDelta);
  ASSERT_TRUE(AdsController::Instance()->rewardedAd) << "asked for when the duel began";
  shoot(5.5f);  // into the hole on the left
  ASSERT_TRUE(stepUntil([&] { return ui->LevelFail->activeSelf(); }, 5));
  frames(1);
  glm::vec2 revive;
  ASSERT_TRUE(Autoplay::screenCentre(ui->LevelFail->transform().find("Card/Revive")->gameObject(), revive));
  click(revive);
  network.clock.settle(eng(), frameDelta, 3);
  EXPECT_FALSE(ui->LevelFail->activeSelf()) << "the first tap revived";
  EXPECT_TRUE(gc->gameObject().activeSelf());
  EXPECT_EQ(GC::countspawn, 4);
}

// A load that fails with neither an ad nor an error still says so.
TEST_F(LevelTest, AFailedLoadWithoutAnErrorIsLogged) {
  AdNetwork network;
  ads_sdk::MobileAds::network().failWithoutError = true;
  open(kFirstLevelScene + 1);
  ASSERT_TRUE(stepUntil([&] { return readyToShoot(); }, 3));
  shoot(5.5f);  // the hole at spot 0: the fail panel asks for an advertisement
  ASSERT_TRUE(stepUntil([&] { return ui->LevelFail->activeSelf(); }, 5));
  network.clock.settle(eng(), frameDelta);
  EXPECT_FALSE(AdsController::Instance()->rewardedAd);
  EXPECT_TRUE(logged("Rewarded ad failed to load an ad with error : "));
  EXPECT_EQ(errorsLogged(), 1);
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

// A seeded bot that revives a lost duel: the bot plays to the duel, its first
// shot there goes into the water, and the bot takes the revive, plays the
// duel again and ends on a result panel.
TEST_F(LevelTest, BotThatRevivesInTheDuelEndsOnAResultPanel) {
  AdNetwork network;
  std::uint32_t seed = 21;
  ASSERT_TRUE(reachSpot(kFirstLevelScene + 1, 4, seed));  // the frozen lake's duel
  shoot(5.5f);  // into the hole on the left: the level fails
  ASSERT_TRUE(stepUntil([&] { return ui->LevelFail->activeSelf(); }, 5));

  Autoplay& bot = *Autoplay::find(eng());
  Autoplay::Options options;
  options.seed = seed;
  options.leavePanelsUntil = 0;  // leaves no result panel but to revive
  options.reviveChance = 1;
  bot.restart(options);
  // The network's clock moves with the frames.
  auto tick = [] { ads_sdk::MobileAds::advance(std::chrono::milliseconds(17)); };
  ASSERT_TRUE(stepUntil([&] { tick(); return bot.revives() == 1; }, 20)) << "the bot revived";
  EXPECT_FALSE(ui->LevelFail->activeSelf());
  ASSERT_TRUE(stepUntil([&] { tick(); return resultShowing(); }, 200)) << "the revived duel ends";
  EXPECT_EQ(GC::countspawn, 5) << "the duel was played out";
  bot.enabled = false;
  EXPECT_EQ(bot.revives(), 1);
  EXPECT_TRUE(logged("autoplay: revive"));
  EXPECT_EQ(errorsLogged(), 0);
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
  testing_support::TempDir dir;
  std::string path = dir.file("prefs.db");
  auto [notice, data] = noticedStore(path);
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

// A disk that fills up during play: the write that fails is kept, the notice shows
// while the disk stays full (later writes retried and kept too), and once there is
// space again the next write saves everything and the notice goes.
TEST_F(LevelTest, AFullDiskDuringPlayShowsTheNoticeAndProgressIsSavedOnceSpaceReturns) {
  testing_support::SmallDisk disk(512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::string path = disk.file("prefs.db");
  auto [notice, data] = noticedStore(path);
  ASSERT_TRUE(notice.line);
  EXPECT_FALSE(notice.line->activeSelf());

  disk.fill();
  ASSERT_EQ(disk.freeBytes(), 0u);
  EXPECT_EQ(data.AddCoins(208), 416);
  frames(2);
  EXPECT_TRUE(notice.line->activeSelf());
  EXPECT_TRUE(logged("cannot save"));
  EXPECT_EQ(data.AddCoins(200), 616);  // still full: kept for the next try
  frames(2);
  EXPECT_TRUE(notice.line->activeSelf());
  EXPECT_EQ(errorsLogged(), 1);

  disk.release();
  data.setSfxVolume(0.5f);
  frames(2);
  EXPECT_FALSE(notice.line->activeSelf());
  EXPECT_TRUE(logged("saving again"));
  EXPECT_EQ(engine::Preferences(path).getInt("coins"), 616);
}
