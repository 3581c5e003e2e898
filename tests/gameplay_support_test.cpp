// Around the shot cycle: sound pools, coins and selection state, the level
// result components, the ambience, the in-level panels and the loading screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/ButtonSound.h"
#include "audio/GameplaySoundController.h"
#include "audio/MenuSoundController.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/settings.h"
#include "engine/ui.h"
#include "game/Ambience.h"
#include "game/ApplicationController.h"
#include "game/BallLauncher.h"
#include "game/CoinCollector.h"
#include "game/CoinController.h"
#include "game/DataController.h"
#include "game/GameController.h"
#include "game/LevelCompletePercent.h"
#include "game/Main_Menu.h"
#include "game/PanelOpener.h"
#include "game/RestartLevel.h"
#include "game/ScoringSystem.h"
#include "game/TargetPosition.h"
#include "game/Window_Confetti.h"
#include "game/cameramove.h"
#include "tests/support/runner.h"
#include "ui/IngameController.h"
#include "ui/LoadProgress.h"
#include "ui/LoadingController.h"
#include "ui/PauseController.h"

using engine::GameObject;
using engine::Handle;
using testing_support::EngineFixture;

namespace {

// Makes 80 silent samples, 10 ms at 8000 Hz. The tests compare clips by name and order of play, so
// the content can be silence.
std::shared_ptr<engine::AudioClip> clip(const std::string& name) {
  return engine::AudioClip::fromFloat(name, 8000, 1, std::vector<float>(80, 0.0f));
}

// The `template` keyword is required because the type of c depends on T; without it the compiler
// would read the < after handle as a comparison.
template <class T>
Handle<T> h(T& c) {
  return c.template handle<T>();
}

// Base of the suites here. gameStatus is static and outlives a test, so the constructor puts it
// back to InGame and the time scale to 1 before a case builds its objects.
class SupportTest : public EngineFixture {
 protected:
  SupportTest() {
    GameController::gameStatus = GameController::GameStatus::InGame;
    eng().setTimeScale(1);
  }
  // The three listener lists belong to the class, not to a store object, so a listener left by one
  // case would be called in the next, possibly with a key or capture that is gone. The base
  // teardown runs first and the lists are emptied after it.
  void TearDown() override {
    EngineFixture::TearDown();
    DataController::coinsChanged.clear();
    DataController::sfxVolumeChanged.clear();
    DataController::musicVolumeChanged.clear();
    GameController::gameStatus = GameController::GameStatus::InGame;
  }

  engine::SilentAudioDevice& device() { return *engine::AudioSystem::get(eng()).silentDevice(); }
  // Clip names in the order they were played since the last clearPlayed(). Cases clear the record
  // once their setup is done, so that sounds started by the setup don't count.
  std::vector<std::string> playedClips() {
    std::vector<std::string> out;
    for (auto& p : device().played()) out.push_back(p.clip);
    return out;
  }

  DataController& addStore() { return eng().createObject("Data").addComponent<DataController>(); }

  engine::Text& addText(const std::string& name, GameObject* parent = nullptr) {
    return eng().createObject(name, parent).addComponent<engine::Text>();
  }

  // Build list 0..5, each scene marked by a root object "scene N"; the builder
  // of `level` (if any) adds the case's own objects.
  void addScenes(std::function<void(engine::Engine&, int)> level = nullptr) {
    // The build list is filled once per test. Fixtures that call this again in a loop keep the
    // first list, and the builder passed in the later call is ignored.
    if (eng().sceneCount() > 0) return;
    for (int i = 0; i < 6; ++i)
      eng().addScene("scene" + std::to_string(i), [this, i, level](engine::Engine& e) {
        // Counts builds per scene so that a reload of the current scene can be seen: its index
        // stays the same, but its count goes up. The builder `level` is captured by value because
        // it runs when a scene opens, long after addScenes has returned.
        ++builds[std::size_t(i)];
        e.createObject("scene " + std::to_string(i));
        if (level) level(e, i);
      });
  }
  std::vector<int> builds = std::vector<int>(6, 0);  // times each scene was built
};

// ---------------------------------------------------------------- audio

class SoundPoolTest : public SupportTest {
 protected:
  // A gameplay controller with one pool of `clips` clips for FailSfx.
  GameplaySoundController& controller(int clips, float minInterval, bool withStore = true) {
    // The store has to exist before the controller starts, because the controller takes its
    // volumes from it at start. Without a store store_ stays null, so only cases with a store may
    // use it.
    if (withStore) store_ = &addStore();
    auto& go = eng().createObject("Sound");
    auto& music = eng().createObject("Music", &go);
    // The object is asleep while the source is added, so playOnAwake is already false when the
    // source wakes.
    music.setActive(false);
    auto& src = music.addComponent<engine::AudioSource>();
    src.playOnAwake = false;
    music.setActive(true);
    auto& extra = eng().createObject("Crowd").addComponent<engine::AudioSource>();
    extra.playOnAwake = false;
    extra.volume = 0.8f;

    // The fields are filled after addComponent but before the first frame. Start runs in that
    // frame and builds one source per clip from them, so a pool changed later would not be the one
    // built here.
    auto& c = go.addComponent<GameplaySoundController>();
    c.audioMusic = h(src);
    c.musicSounds = {clip("track")};
    c.sfx_Audio = {h(extra)};
    GameAudioPool p;
    p.type = AudioLibrary::FailSfx;
    p.name = "fail";
    for (int i = 0; i < clips; ++i) p.clips.push_back(clip("fail" + std::to_string(i)));
    p.minInterval = minInterval;
    c.pool = {p};
    frames(1);  // start builds the pools
    return c;
  }
  DataController* store_ = nullptr;
};

// Plays are 0.25 s apart, well over the pool's 0.1 s interval, so none is refused. With three
// clips the fourth play wraps round to fail0.
TEST_F(SoundPoolTest, ThreeClipsPlayInTurnOneSourceEach) {
  auto& c = controller(3, 0.1f);
  auto* pool = c.poolFor(AudioLibrary::FailSfx);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->length, 3);
  ASSERT_EQ(pool->sources.size(), 3u);
  auto* root = eng().find("AudioPool");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->transform().childCount(), 3u);
  EXPECT_NE(root->transform().find("fail1"), nullptr);

  seconds(0.5);  // the pool's last play counts from game time 0
  device().clearPlayed();
  for (int i = 0; i < 4; ++i) {
    c.playFromPool(AudioLibrary::FailSfx);
    seconds(0.25);
  }
  EXPECT_EQ(playedClips(), (std::vector<std::string>{"fail0", "fail1", "fail2", "fail0"}));
  // Each play sounds on the pool's own source (the object named after the clip).
  auto played = device().played();
  EXPECT_EQ(played[1].source, "fail1");
}

TEST_F(SoundPoolTest, MinIntervalIsStrict) {
  frameDelta = 0.25;  // game times fall on exact binary fractions
  auto& c = controller(2, 0.5f);
  seconds(0.75);  // now 1.0
  device().clearPlayed();
  c.playFromPool(AudioLibrary::FailSfx);  // 1.0: sounds
  frames(2);                              // 1.5: exactly minInterval later
  c.playFromPool(AudioLibrary::FailSfx);
  EXPECT_EQ(device().played().size(), 1u);
  frames(1);  // 1.75
  c.playFromPool(AudioLibrary::FailSfx);
  EXPECT_EQ(playedClips(), (std::vector<std::string>{"fail0", "fail1"}));
}

// Even with an interval of 0 the strict comparison refuses a second play at the same game time,
// because a gap of 0 is not greater than 0.
TEST_F(SoundPoolTest, SameFrameAndPausedPlaysSoundOnce) {
  auto& c = controller(3, 0.0f);
  seconds(0.5);
  device().clearPlayed();
  c.playFromPool(AudioLibrary::FailSfx);
  c.playFromPool(AudioLibrary::FailSfx);  // same frame, game time unchanged
  EXPECT_EQ(device().played().size(), 1u);

  frames(1);
  // One frame of game time has passed since the last play, so the first call in the pause still
  // sounds. After that game time stands still and the other four calls see a gap of 0, however
  // many frames go by.
  eng().setTimeScale(0);
  for (int i = 0; i < 5; ++i) {
    c.playFromPool(AudioLibrary::FailSfx);
    frames(3);
  }
  EXPECT_EQ(device().played().size(), 2u);  // once more while paused
  eng().setTimeScale(1);
  frames(1);
  c.playFromPool(AudioLibrary::FailSfx);
  EXPECT_EQ(device().played().size(), 3u);
}

// Each check follows its setter with no frame in between, so the new volume must reach the sources
// inside the call itself. Effects and music are checked against each other too: a change to one
// must leave the other alone.
TEST_F(SoundPoolTest, VolumesFollowTheStore) {
  auto& c = controller(2, 0.1f);
  auto* pool = c.poolFor(AudioLibrary::FailSfx);
  // At start the store's volumes (1 on a fresh install) replace the music's 0.6.
  EXPECT_FLOAT_EQ(c.audioMusic->volume, 1.0f);
  EXPECT_TRUE(c.audioMusic->loop);
  EXPECT_TRUE(c.audioMusic->isPlaying());
  EXPECT_FLOAT_EQ(c.sfx_Audio[0]->volume, 1.0f);

  store_->setSfxVolume(0.3f);
  // The pool's sources and the extra sources in sfx_Audio both follow the effects volume; the
  // music source does not.
  for (auto& s : pool->sources) EXPECT_FLOAT_EQ(s->volume, 0.3f);
  EXPECT_FLOAT_EQ(c.sfx_Audio[0]->volume, 0.3f);
  EXPECT_FLOAT_EQ(c.audioMusic->volume, 1.0f);

  store_->setMusicVolume(0.25f);
  EXPECT_FLOAT_EQ(c.audioMusic->volume, 0.25f);
  for (auto& s : pool->sources) EXPECT_FLOAT_EQ(s->volume, 0.3f);

  // A disabled controller no longer follows.
  c.setEnabled(false);
  store_->setSfxVolume(0.9f);
  EXPECT_FLOAT_EQ(pool->sources[0]->volume, 0.3f);
}

// With no store to read, the extra source keeps the 0.8 it was given, while the music is set to
// 0.6. The chatter voice is made by the controller itself, as its own child.
TEST_F(SoundPoolTest, WithoutStoreMusicStaysAtSixTenthsAndChatterIsSilent) {
  auto& c = controller(1, 0.1f, /*withStore=*/false);
  EXPECT_FLOAT_EQ(c.audioMusic->volume, 0.6f);
  EXPECT_FLOAT_EQ(c.sfx_Audio[0]->volume, 0.8f);
  ASSERT_TRUE(c.chatter);
  EXPECT_EQ(c.chatter->gameObject().name(), "Chatter Voice");
  EXPECT_EQ(c.chatter->gameObject().parent(), &c.gameObject());
  EXPECT_FLOAT_EQ(c.chatter->volume, 0.15f);
  EXPECT_FALSE(c.chatter->isPlaying());
}

// Two ways to have nothing to play: a pool whose clip list is empty, and a kind with no pool.
// Neither may crash or make a sound.
TEST_F(SoundPoolTest, UnknownKindOrEmptyPoolPlaysNothingAndLogsOnce) {
  auto& c = controller(0, 0.0f);
  seconds(0.5);
  device().clearPlayed();
  c.playFromPool(AudioLibrary::FailSfx);  // pool without clips
  c.playFromPool(AudioLibrary::Coinsfx);  // no pool at all
  // The second request for the missing kind comes a frame later, so a single warning means it is
  // remembered across frames and not just within one.
  frames(1);
  c.playFromPool(AudioLibrary::Coinsfx);
  EXPECT_TRUE(device().played().empty());
  int warnings = 0;
  for (auto& l : engine::Log::captured())
    if (l.text == "GameplaySoundController: no audio pool for effect kind 4") ++warnings;
  EXPECT_EQ(warnings, 1);
}

// Covers the menu's counterpart of the gameplay controller: music starts looping, both volumes
// follow the store, and a ButtonSound on the same object as a Button plays its pool when the
// button is clicked.
TEST_F(SupportTest, MenuControllerAndButtonSounds) {
  auto& store = addStore();
  auto& go = eng().createObject("MenuSound");
  auto& music = eng().createObject("MenuMusic").addComponent<engine::AudioSource>();
  music.playOnAwake = false;
  auto& menu = go.addComponent<MenuSoundController>();
  menu.menuMusicSource = h(music);
  menu.musicSounds = {clip("menu track")};
  MenuAudioPool click;
  click.type = AudioLibrary::ButtonClick;
  click.clips = {clip("click")};
  menu.pool = {click};
  auto& buttonObj = eng().createObject("Button");
  auto& button = buttonObj.addComponent<engine::Button>();
  auto& sound = buttonObj.addComponent<ButtonSound>();
  sound.Type = AudioLibrary::ButtonClick;
  // Start must run first to build the pool and hook the button; 30 frames of 1/60 s also give half
  // a second of game time, so the first click isn't too close to time 0.
  frames(30);

  EXPECT_TRUE(music.isPlaying());
  EXPECT_TRUE(music.loop);
  store.setMusicVolume(0.5f);
  store.setSfxVolume(0.2f);
  EXPECT_FLOAT_EQ(music.volume, 0.5f);
  EXPECT_FLOAT_EQ(menu.poolFor(AudioLibrary::ButtonClick)->sources[0]->volume, 0.2f);

  device().clearPlayed();
  button.onClick.invoke();
  EXPECT_EQ(playedClips(), std::vector<std::string>{"click"});
  // A gameplay button in a scene without a gameplay controller plays nothing.
  sound.Gameplay = true;
  // Time passes before the second click, so its silence can't come from following the first one
  // too closely. The record is not cleared, hence the count stays at 1.
  frames(30);
  button.onClick.invoke();
  EXPECT_EQ(device().played().size(), 1u);
}

// ---------------------------------------------------------------- coins

// Moves its object along +z every frame, as the flight step does.
struct Glide : engine::Component {
  // In units per second: at 1/60 s a frame this is half a unit per frame, small enough that the
  // puck can't step over a coin's trigger.
  float speed = 30;
  void update() override { transform().translate({0, 0, speed * engine::Time::deltaTime()}); }
};

// Runs the whole path of a coin: physics contact, CoinCollector, the stored balance, the display
// and the sound. The coins stand at z = 5, 10 and 15, so at 30 units a second the puck meets them
// about 1/6 s apart and is done in about half a second, well inside the 2 s limit.
TEST_F(SupportTest, ThreeCoinsOnOnePathAddThreePersistedCoins) {
  addStore();
  auto& display = eng().createObject("Coins").addComponent<CoinController>();
  display._CoinText = h(addText("CoinText"));
  auto& sound = eng().createObject("Sound").addComponent<GameplaySoundController>();
  GameAudioPool coinPool;
  coinPool.type = AudioLibrary::Coinsfx;
  coinPool.clips = {clip("coin")};
  sound.pool = {coinPool};
  std::vector<GameObject*> coins;
  for (int i = 0; i < 3; ++i) {
    auto& coin = eng().createObject("Coin");
    coin.transform().setPosition({0, 0, 5.0f + 5.0f * float(i)});
    coin.addComponent<engine::BoxCollider>().setIsTrigger(true);
    coin.addComponent<CoinCollector>();
    coins.push_back(&coin);
  }
  auto& puck = eng().createObject("Puck");
  puck.setTag("Player");
  auto& body = puck.addComponent<engine::Rigidbody>();
  // Gravity is off and the body is kinematic, so Glide alone moves the puck and it stays on the
  // line through the coins.
  body.setUseGravity(false);
  body.setIsKinematic(true);
  puck.addComponent<engine::SphereCollider>().setRadius(0.3f);
  frames(1);
  device().clearPlayed();
  // The puck starts to move only after every component has had its first frame and the sound
  // record is empty, so each recorded sound comes from a coin.
  puck.addComponent<Glide>();

  std::vector<int> stored;  // the balance in the store as each coin goes
  ASSERT_TRUE(stepUntil(
      [&] {
        int n = 0;
        for (auto* c : coins) n += c->activeSelf() ? 0 : 1;
        // Records the balance once each time the number of collected coins has grown. Two coins
        // going in the same step would leave only one entry, and the expected 1, 2, 3 would fail.
        if (n > int(stored.size())) stored.push_back(eng().prefs().getInt("coins", 0));
        return n == 3;
      },
      2.0));
  EXPECT_EQ(stored, (std::vector<int>{1, 2, 3})) << "each coin persisted at once";
  seconds(0.5);
  EXPECT_EQ(eng().prefs().getInt("coins", 0), 3);
  EXPECT_EQ(display._CoinText->text, "3");
  EXPECT_EQ(playedClips(), (std::vector<std::string>{"coin", "coin", "coin"}));
}

// Calls the trigger handler directly, without physics. The tag decides: an object tagged Enemy
// neither hides the coin nor changes the balance.
TEST_F(SupportTest, CoinIgnoresEverythingButTheProjectile) {
  addStore();
  auto& coin = eng().createObject("Coin").addComponent<CoinCollector>();
  auto& other = eng().createObject("Defender");
  other.setTag("Enemy");
  frames(1);
  coin.onTriggerEnter(other);
  EXPECT_TRUE(coin.gameObject().activeSelf());
  EXPECT_EQ(eng().prefs().getInt("coins", 0), 0);
}

// There is no CoinController and no sound controller in this scene. The coin must cope with both
// being absent and still save the balance and hide itself.
TEST_F(SupportTest, CoinWithoutDisplayStillPersists) {
  addStore();
  auto& coin = eng().createObject("Coin").addComponent<CoinCollector>();
  auto& puck = eng().createObject("Puck");
  puck.setTag("Player");
  frames(1);
  coin.onTriggerEnter(puck);
  EXPECT_EQ(eng().prefs().getInt("coins", 0), 1);
  EXPECT_FALSE(coin.gameObject().activeSelf());
}

// The text has two writers, the store's event and the direct update in AddCoin, and each is tested
// with the other one out of play. The balance of 50 is in the prefs before the store is created,
// so the display's first text has to come from saved data.
TEST_F(SupportTest, CoinDisplayUpdatesThroughTheEventAndDirectly) {
  eng().prefs().setInt("coins", 50);
  auto& store = addStore();
  auto& display = eng().createObject("Coins").addComponent<CoinController>();
  auto& text = addText("CoinText");
  display._CoinText = h(text);
  frames(1);
  EXPECT_EQ(text.text, "50");
  EXPECT_EQ(CoinController::instance(), &display);

  // Each path alone writes the balance: the store's event...
  std::vector<std::string> seen;
  // Added after the display has subscribed, so it runs after the display and sees the text already
  // updated: "55" for the first 5 coins.
  DataController::coinsChanged.add(&seen, [&] { seen.push_back(text.text); });
  store.AddCoins(5);
  EXPECT_EQ(text.text, "55");
  // ...and the direct update after AddCoin (event subscription off).
  display.setEnabled(false);
  // With the display unsubscribed the listener fires while the text still reads "55", which is the
  // second entry in `seen`. Only then does AddCoin write "65" itself.
  display.AddCoin(10);
  EXPECT_EQ(text.text, "65");
  // Enabled, both run in the same call with the same value.
  display.setEnabled(true);
  DataController::coinsChanged.remove(&seen);  // listen after the display again
  DataController::coinsChanged.add(&seen, [&] { seen.push_back(text.text); });
  display.AddCoin(200);
  EXPECT_EQ(text.text, "265");
  // Three events, one entry each: 55 after the display's own update, 55 again because the event
  // came before the direct write, and 265 once the display is subscribed ahead of the listener.
  EXPECT_EQ(seen, (std::vector<std::string>{"55", "55", "265"}));
  EXPECT_EQ(eng().prefs().getInt("coins", 0), 265);
}

// ---------------------------------------------------------------- selection state

TEST_F(SupportTest, SelectionStateSurvivesSceneLoads) {
  addScenes([](engine::Engine& e, int i) {
    if (i == 1 || i == 2) e.createObject("App").addComponent<ApplicationController>();
  });
  eng().openScene(1);
  frames(1);
  auto* app = ApplicationController::instance();
  ASSERT_NE(app, nullptr);
  // SelectedLevel and the reward trigger are plain statics, kept in memory only by the class. The
  // values set through the setters below are read back after the load, and the last selected level
  // is also checked in the prefs.
  ApplicationController::SelectedLevel = 3;
  ApplicationController::_RewardTriggerValue = RewardTriggers::UnlockPuck;
  ApplicationController::setLastSelectedLevel(4);
  ApplicationController::setSelectedInventoryItemPuck(2);
  ApplicationController::setSelectedInventoryItemHockey(1);

  eng().loadScene(2);  // holds a second copy
  frames(2);
  EXPECT_EQ(eng().activeSceneIndex(), 2);
  EXPECT_EQ(ApplicationController::SelectedLevel, 3);
  EXPECT_EQ(ApplicationController::_RewardTriggerValue,
            ApplicationController::RewardTriggers::UnlockPuck);
  EXPECT_EQ(ApplicationController::instance(), app) << "the first copy survives";
  EXPECT_EQ(eng().findObjectsOfType<ApplicationController>().size(), 1u);

  EXPECT_EQ(ApplicationController::LastSelectedLevel(), 4);
  EXPECT_EQ(eng().prefs().getInt("lastSelectedLevel", 0), 4);
  EXPECT_EQ(ApplicationController::SelectedInventoryItemPuck(), 2);
  EXPECT_EQ(ApplicationController::SelectedInventoryItemHockey(), 1);

  // Statics outlast the test, so they are put back for whichever case runs next.
  ApplicationController::SelectedLevel = 0;
  ApplicationController::_RewardTriggerValue = RewardTriggers::Revive;
}

// ---------------------------------------------------------------- progress loop

TEST(ProgressLoop, PercentRoundsHalvesToEven) {
  struct Case {
    float product;
    const char* text;
  };
  for (auto c : std::vector<Case>{{42.5f, "42%"},
                                  {43.5f, "44%"},
                                  {0.0f, "0%"},
                                  {44.9f, "45%"},
                                  {89.99999f, "90%"},
                                  {90.0f, "90%"}})
    EXPECT_EQ(ProgressPercentText(c.product), c.text) << c.product;
}

// Adds a loading screen to scenes 2 to 5. Scenes 0 and 1 have none, so panelAlpha() and label()
// may only be called while one of the later scenes is open; they don't check for a missing object.
class LoadingTest : public SupportTest {
 protected:
  // Level scene 3 with a loading screen (alpha 0) and its label.
  void openLevel(int index = 3) {
    addScenes([](engine::Engine& e, int i) {
      if (i < 2) return;
      auto& panel = e.createObject("LoadingPanel");
      panel.addComponent<engine::CanvasGroup>().alpha = 0;
      auto& label = e.createObject("LoadingText", &panel).addComponent<engine::Text>();
      auto& loader = e.createObject("Loader").addComponent<LoadingController>();
      loader.LoadingPanel = panel.handle();
      loader.m_TextLoading = label.handle<engine::Text>();
    });
    // Opening the scene builds it at once; the frame after it lets LoadingController start before
    // a test uses its static instance.
    eng().openScene(index);
    frames(1);
  }
  float panelAlpha() {
    return eng().find("LoadingPanel")->getComponent<engine::CanvasGroup>()->alpha;
  }
  std::string label() { return eng().find("LoadingText")->getComponent<engine::Text>()->text; }
  // Null as soon as that scene is gone. Tests wait for marker(3) to vanish to know that the level
  // has been left, wherever the load leads.
  GameObject* marker(int i) { return eng().find("scene " + std::to_string(i)); }
};

// Reads the label late in every frame, after the sequences have run.
struct LabelProbe : engine::Component {
  Handle<engine::Text> label;
  // Points at a vector owned by the test, which must set it before the first late update with a
  // non-empty label and keep it alive while the probe runs.
  std::vector<int>* shown = nullptr;
  void lateUpdate() override {
    // The label is empty until the loading loop writes to it, and std::stoi would throw on an
    // empty string. On "45%" it reads the digits and stops at the sign. The handle is checked
    // first because the label goes away with its scene.
    if (label && !label->text.empty()) shown->push_back(std::stoi(label->text));
  }
};

// Follows a normal load from scene 3 to scene 1. The label may repeat a value from frame to frame
// but must not drop, and at least three frames must show it, so a jump straight to the end would
// fail.
TEST_F(LoadingTest, LabelClimbsToNinetyThenTheSceneSwitches) {
  openLevel();
  ASSERT_EQ(LoadingController::instance.get(), eng().findObjectOfType<LoadingController>());
  std::vector<int> shown;
  auto& probe = eng().createObject("Probe").addComponent<LabelProbe>();
  probe.label = LoadingController::instance->m_TextLoading;
  probe.shown = &shown;
  LoadingController::instance->LoadScene(1);
  EXPECT_FLOAT_EQ(panelAlpha(), 1.0f);

  ASSERT_TRUE(stepUntil([&] { return eng().activeSceneIndex() == 1; }, 2.0));
  EXPECT_NE(marker(1), nullptr);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_EQ(shown.back(), 90) << "the label ends at 90%, never 100%";
  EXPECT_LT(shown.front(), 90);
}

// With a load time of 0 nothing would keep the screen up, so the panel has to become visible
// inside LoadScene itself, before a frame has run.
TEST_F(LoadingTest, ScreenShowsBeforeTheFirstFrameEvenForAnInstantLoad) {
  eng().asyncLoadSeconds = 0;
  openLevel();
  LoadingController::instance->LoadScene(2);
  EXPECT_FLOAT_EQ(panelAlpha(), 1.0f);
  EXPECT_EQ(label(), "");  // the loop waits one frame before it starts
  ASSERT_TRUE(stepUntil([&] { return marker(3) == nullptr; }, 1.0));
  EXPECT_EQ(eng().activeSceneIndex(), 2);
}

TEST_F(LoadingTest, SecondLoadWhileLoadingIsIgnored) {
  openLevel();
  LoadingController::instance->LoadScene(1);
  frames(3);
  // Three frames into the first load, so it is still under way. The final index is 1: the later
  // request neither replaces the first nor waits for its turn.
  LoadingController::instance->LoadScene(4);
  ASSERT_TRUE(stepUntil([&] { return marker(3) == nullptr; }, 2.0));
  EXPECT_EQ(eng().activeSceneIndex(), 1);
}

// ---------------------------------------------------------------- in-level panels

class PanelTest : public LoadingTest {
 protected:
  // Pointers into the current level scene. They are good only until that scene is left or level()
  // is called again.
  struct Level {
    IngameController* ui = nullptr;
    PauseController* pause = nullptr;
    GameController* game = nullptr;
    engine::Component* host = nullptr;  // runs the result sequence, like the projectile
  };
  // The level scene (index 3): loading screen, store, panels, controller, pause panel.
  Level level(bool withStore = true, bool withPanels = true) {
    // Reopens scene 3 on each call, so every case in a loop starts with fresh objects. The cases
    // without a store rely on this, because the store of the case before must be gone.
    openLevel();
    Level l;
    if (withStore) addStore();
    auto& ui = eng().createObject("Canvas").addComponent<IngameController>();
    // Makes each panel a child of the canvas, which is where shown() looks for it. The panels
    // under test start closed; only the heads-up display starts open.
    auto add = [&](const char* name, bool active) {
      auto& o = eng().createObject(name, &ui.gameObject());
      o.setActive(active);
      return o.handle();
    };
    ui.LevelIndicator = add("HUD", true);
    // Left out, the two handles stay empty, which is how a level without result panels looks to
    // IngameController.
    if (withPanels) {
      ui.LevelComplete = add("Complete", false);
      ui.LevelFail = add("Fail", false);
    }
    auto& opener =
        eng().createObject("PanelSound").addComponent<engine::AudioSource>(clip("panel"));
    opener.playOnAwake = false;
    ui.Panelopener = h(opener);
    auto& game = eng().createObject("GameController").addComponent<GameController>();
    ui.gameController = h(game);
    auto& pause = eng().createObject("Pause").addComponent<PauseController>();
    pause.PausePanel = add("PausePanel", false);
    l.ui = &ui;
    l.pause = &pause;
    l.game = &game;
    // The result sequence runs on the puck because CompletePanel switches the GameController's
    // object off. The host must be an object that stays active until the panel opens.
    l.host = &eng().createObject("Puck").addComponent<engine::Component>();
    frames(1);
    return l;
  }
  // Searches the canvas's children by name. A panel that was never created counts as not shown, so
  // the cases without panels can use the same checks.
  bool shown(const char* name) {
    auto* t = eng().find("Canvas")->transform().find(name);
    return t && t->gameObject().activeSelf();
  }
};

// Checks the order of the complete sequence. Sound and the stop of the shot cycle happen inside
// startSequence, before any frame; the panel, the switch from the heads-up display and the log
// lines come after the 0.1 s wait.
TEST_F(PanelTest, CompleteSequenceWaitsOutAPauseThenOpensAndHandsOver) {
  auto l = level();
  DataController::instance()->AddCoins(50);
  device().clearPlayed();
  l.host->startSequence(l.ui->CompletePanel(0.1f));
  // Awarded after the sequence has started but before its wait is over. The logged total is 250,
  // that is 50 + 200, so the balance must be read after the wait and not at the start.
  DataController::instance()->AddCoins(200);  // the award follows the start at once
  EXPECT_EQ(playedClips(), std::vector<std::string>{"panel"});
  EXPECT_FALSE(l.game->gameObject().activeSelf()) << "the shot cycle stops at once";

  l.pause->PausePanelStatus(true);
  EXPECT_TRUE(shown("PausePanel"));
  EXPECT_EQ(GameController::gameStatus, GameController::GameStatus::Pause);
  EXPECT_EQ(eng().timeScale(), 0.0);
  // Far longer than the 0.1 s delay, yet the time scale is 0, so the sequence makes no progress
  // and the panel stays closed.
  seconds(2);
  EXPECT_FALSE(shown("Complete")) << "held back while paused";
  EXPECT_TRUE(shown("HUD"));

  l.pause->PausePanelStatus(false);
  EXPECT_FALSE(shown("PausePanel"));
  EXPECT_EQ(GameController::gameStatus, GameController::GameStatus::InGame);
  EXPECT_EQ(eng().timeScale(), 1.0);
  seconds(0.2);
  EXPECT_TRUE(shown("Complete"));
  EXPECT_FALSE(shown("HUD"));
  EXPECT_FALSE(shown("Fail"));
  EXPECT_TRUE(logged("Coin total: 250"));
  EXPECT_TRUE(logged("Custom event coin 250"));
  EXPECT_TRUE(logged("Experience points 60"));
}

// Runs the result sequence with parts left out. Coin lines depend on the store alone and
// experience points on completing the level alone; a missing panel drops neither, but the heads-up
// display then stays up.
TEST_F(PanelTest, ResultVariantsAndMissingPieces) {
  struct Case {
    const char* what;
    bool complete, withStore, withPanels;
    const char* panel;  // expected open, or nullptr
    bool coinLogged, xpLogged;
  };
  std::vector<Case> cases = {
      {"fail", false, true, true, "Fail", true, false},
      {"complete without store", true, false, true, "Complete", false, true},
      {"fail without panels", false, true, false, nullptr, true, false},
      {"complete without panels", true, true, false, nullptr, true, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // logged() searches everything captured so far, so lines from the case before would satisfy
    // this one's checks.
    engine::Log::clearCaptured();
    auto l = level(c.withStore, c.withPanels);
    l.host->startSequence(c.complete ? l.ui->CompletePanel(0.1f) : l.ui->FailPanel(1.0f));
    // Half a second is past the 0.1 s of a completed level but short of the 1 s of a failed one.
    // The 0.6 s further down brings it to 1.1 s, past both.
    seconds(0.5);
    if (!c.complete) {
      EXPECT_TRUE(shown("HUD")) << "fail waits 1 s";
    }
    seconds(0.6);
    if (c.panel) {
      EXPECT_TRUE(shown(c.panel));
      EXPECT_FALSE(shown("HUD"));
    } else {
      EXPECT_TRUE(shown("HUD")) << "no panel: the heads-up display stays";
    }
    EXPECT_EQ(logged("Coin total: 0"), c.coinLogged);
    EXPECT_EQ(logged("Custom event coin 0"), c.coinLogged);
    EXPECT_EQ(logged("Experience points 60"), c.xpLogged);
  }
}

TEST_F(PanelTest, RespawnHidesWhicheverPanelAndRestartsPlay) {
  for (bool failed : {true, false}) {
    SCOPED_TRACE(failed ? "after fail" : "after complete");
    auto l = level();
    l.host->startSequence(failed ? l.ui->FailPanel(1.0f) : l.ui->CompletePanel(0.1f));
    // Longer than either delay (1 s and 0.1 s), so the panel is open in both rounds before Respawn
    // is called.
    seconds(1.2);
    ASSERT_TRUE(shown(failed ? "Fail" : "Complete"));
    l.ui->Respawn();
    EXPECT_FALSE(shown("Fail"));
    EXPECT_FALSE(shown("Complete"));
    EXPECT_TRUE(shown("HUD"));
    // The sequence had switched this object off; Respawn must switch it back on or the shot cycle
    // would never resume. The spawn count is set to 4 whichever panel was open.
    EXPECT_TRUE(l.game->gameObject().activeSelf());
    EXPECT_EQ(GameController::countspawn, 4);
  }
}

// Each button is pressed from a paused level. Retry, Home and the pause panel's Home go through
// the loading screen, while NextLevel switches directly. The last column is the time scale right
// after the press: Retry and the pause panel's Home set it back to 1, the other two leave it at 0.
TEST_F(PanelTest, ButtonsLeaveTheLevelTheRightWay) {
  struct Case {
    const char* what;
    std::function<void(Level&)> press;
    int scene;
    bool throughLoadingScreen;
    double timeScaleAfter;  // pressed while paused
  };
  std::vector<Case> cases = {
      {"Retry", [](Level& l) { l.ui->Retry(); }, 3, true, 1},
      {"Home", [](Level& l) { l.ui->Home(); }, 1, true, 0},
      {"pause Home", [](Level& l) { l.pause->Home(); }, 1, true, 1},
      {"NextLevel", [](Level& l) { l.ui->NextLevel(); }, 4, false, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto l = level();
    // Copied after level(), which itself builds scene 3, so the comparison counts only builds
    // caused by the button.
    auto built = builds;
    l.pause->PausePanelStatus(true);
    c.press(l);
    EXPECT_EQ(panelAlpha(), c.throughLoadingScreen ? 1.0f : 0.0f);
    EXPECT_EQ(eng().timeScale(), c.timeScaleAfter);
    frames(1);
    if (!c.throughLoadingScreen) {
      EXPECT_EQ(eng().activeSceneIndex(), c.scene) << "at the end of the same frame";
      EXPECT_EQ(builds[std::size_t(c.scene)], built[std::size_t(c.scene)] + 1);
      eng().setTimeScale(1);
      continue;
    }
    EXPECT_EQ(builds, built) << "the loading screen holds the scene for a while";
    // Waits on the build counts, not the scene index, because Retry loads scene 3 again and the
    // index would never change. For Home the time scale is still 0 here, so the loading sequence
    // has to advance without game time.
    ASSERT_TRUE(stepUntil([&] { return builds != built; }, 2.0));
    EXPECT_EQ(eng().activeSceneIndex(), c.scene);
    EXPECT_EQ(builds[std::size_t(c.scene)], built[std::size_t(c.scene)] + 1);
    // Two of the buttons leave the time scale at 0, and the next case would start frozen.
    eng().setTimeScale(1);
  }
}

// The build list ends at 5, so the next index would be 6, which doesn't exist. The panel must go
// to scene 1 without trying to load it, hence the check that no error was logged.
TEST_F(PanelTest, NextLevelAfterTheLastSceneGoesHome) {
  addScenes();
  eng().openScene(5);
  auto& ui = eng().createObject("Canvas").addComponent<IngameController>();
  frames(1);
  ui.NextLevel();
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 1);
  EXPECT_EQ(errorsLogged(), 0);
}

TEST_F(PanelTest, VersusPlayForwardsToTheController) {
  auto l = level();
  auto& vs = eng().createObject("VS");
  l.ui->VSPanel = vs.handle();
  // level() links only the UI to the controller; the link back is set here so that the call can
  // pass through the controller and still close the panel held by the UI.
  l.game->ingameController = h(*l.ui);
  l.ui->vsBattlePlay();
  EXPECT_FALSE(vs.activeSelf());
}

// ---------------------------------------------------------------- level result

TEST_F(SupportTest, ScoreCountsDownAndStopsAtZero) {
  auto& score = eng().createObject("Score").addComponent<ScoringSystem>();
  score.scoreText = h(addText("ScoreText"));
  frames(1);
  // Set after the first frame, so that nothing done at start can overwrite it.
  score.theScore = 200;
  score.reducescore();
  seconds(2.5);
  EXPECT_EQ(score.scoreText->text, " 100");
  seconds(2.5);
  EXPECT_EQ(score.scoreText->text, " 0");
  seconds(1);
  EXPECT_EQ(score.scoreText->text, " 0");
}

TEST_F(SupportTest, ScoreShowsTheNearestIntegerHalvesToEven) {
  auto& score = eng().createObject("Score").addComponent<ScoringSystem>();
  score.scoreText = h(addText("ScoreText"));
  frames(1);
  EXPECT_EQ(score.theScore, 0.0f);
  for (auto [v, text] :
       std::vector<std::pair<float, const char*>>{{2.5f, " 2"}, {3.5f, " 4"}, {200, " 200"}}) {
    score.theScore = v;
    frames(2);
    EXPECT_EQ(score.scoreText->text, text) << v;
  }
}

// The static starts at 60, left over as if from an earlier level, and the first frame must clear
// it. The final " 120%" proves both points: a kept 60 would show 180, and a cap would show 100.
TEST_F(SupportTest, PercentageShowsUncapped) {
  LevelCompletePercent::percentage = 60;
  auto& percent = eng().createObject("Percent");
  auto& text = percent.addComponent<engine::Text>();
  eng().createObject("P").addComponent<LevelCompletePercent>().Percent = percent.handle();
  frames(1);
  EXPECT_EQ(text.text, " 0%");
  LevelCompletePercent::percentage += 120;
  frames(1);
  EXPECT_EQ(text.text, " 120%");
}

class RestartLevelTest : public SupportTest {
 protected:
  RestartLevel& level(GameController::Controller mode) {
    addScenes();
    eng().openScene(3);
    // The controller is only needed for its mode; it stays asleep.
    auto& gc = eng().createObject("GameController");
    // Switched off before the component is added so that GameController never wakes. That is why
    // its static instance has to be set by hand below.
    gc.setActive(false);
    auto& game = gc.addComponent<GameController>();
    game.playerController = mode;
    GameController::instance = h(game);
    // RestartLevel gets no handle to these two texts and has to find them by name, so the names
    // must match exactly. The values L, R and N are placeholders that show whether a text was
    // written.
    addText("current Level").text = "L";
    addText("next Level").text = "R";
    auto& r = eng().createObject("Buttons").addComponent<RestartLevel>();
    r.LvlNum = h(addText("LevelNumber"));
    r.LvlNum->text = "N";
    frames(1);
    return r;
  }
  std::string text(const char* name) {
    return eng().find(name)->getComponent<engine::Text>()->text;
  }
};

// In Hockey mode all three texts are replaced when the component starts; the next level shown is
// the current one plus one.
TEST_F(RestartLevelTest, LevelTextsOnlyInStrikerMode) {
  level(GameController::Controller::Hockey);
  EXPECT_EQ(text("LevelNumber"), "LEVEL 0");
  EXPECT_EQ(text("current Level"), "0");
  EXPECT_EQ(text("next Level"), "1");
}

TEST_F(RestartLevelTest, GoalkeeperModeLeavesTheTexts) {
  level(GameController::Controller::GoalKeeper);
  EXPECT_EQ(text("LevelNumber"), "N");
  EXPECT_EQ(text("current Level"), "L");
  EXPECT_EQ(text("next Level"), "R");
}

// The counter goes 0, 1 and back to 0 on the second retry. The default of -1 would show a key that
// was never written. Both calls fall in one frame, and the scene still ends up as 3.
TEST_F(RestartLevelTest, RetryTwiceCyclesTheFailCounter) {
  auto& r = level(GameController::Controller::Hockey);
  r.ReloadLevel();
  EXPECT_EQ(eng().prefs().getInt("Levelfailads", -1), 1);
  r.ReloadLevel();
  EXPECT_EQ(eng().prefs().getInt("Levelfailads", -1), 0);
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 3);
}

TEST_F(RestartLevelTest, NextLevelWrapsTheNumberAndCountsCompletions) {
  auto& r = level(GameController::Controller::Hockey);
  // 20 is the last number, so the next is 1 and not 21. The scene doesn't follow that number: it
  // goes from index 3 to 4.
  r.levelno = 20;
  r.NextLevel();
  EXPECT_EQ(r.levelno, 1);
  EXPECT_EQ(eng().prefs().getInt("LevelCompleteads", -1), 1);
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 4);
}

TEST_F(RestartLevelTest, HomeGoesToTheSplashAndPrivacyOpensThePage) {
  auto& r = level(GameController::Controller::Hockey);
  r.Privacy_Policy();
  ASSERT_EQ(eng().application().openedURLs().size(), 1u);
  EXPECT_EQ(eng().application().openedURLs()[0], "https://www.rinkshot.example/privacy-policy");
  // Overrides the site from settings text. The site given here ends in a slash, and the opened
  // page must still have just one slash before its path.
  engine::Settings::loadText(R"({"web": {"site": "https://maker.test/"}})");
  r.Privacy_Policy();
  // Settings are shared by the whole program, so the override is dropped as soon as the page has
  // been opened.
  engine::Settings::reset();
  EXPECT_EQ(eng().application().openedURLs().back(), "https://maker.test/privacy-policy");
  r.Home();
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 0);
}

class PanelOpenerTest : public SupportTest {
 protected:
  // Builds a trigger zone with a closed panel and the two objects it switches off. A test may call
  // it repeatedly: the zone works through its handles, so objects of the same name from earlier
  // rounds don't interfere. puck_ is the newest puck.
  PanelOpener& opener() {
    auto& o = eng().createObject("Zone").addComponent<PanelOpener>();
    auto& panel = eng().createObject("Panel");
    panel.setActive(false);
    o.Panel = panel.handle();
    o.LevelIndicator = eng().createObject("HUD").handle();
    o.Launcher = eng().createObject("Launcher").handle();
    puck_ = &eng().createObject("Puck");
    puck_->setTag("Player");
    frames(1);
    return o;
  }
  GameObject* puck_ = nullptr;
};

// Staying in the zone opens the panel after 1 s, a collision after 2 s. Each is checked 0.1 s
// before and 0.1 s after its time: 0.9 and 1.1, or 1.9 and 2.1. The launcher is switched off at
// once in both cases, so no new shot starts during the wait.
TEST_F(PanelOpenerTest, StayOpensAfterOneSecondHitAfterTwo) {
  for (bool stay : {true, false}) {
    SCOPED_TRACE(stay ? "stay" : "collision");
    auto& o = opener();
    if (stay) {
      o.onTriggerStay(*puck_);
      o.onTriggerStay(*puck_);  // one opening per step, all the same panel
    } else {
      engine::Collision c;
      c.other = puck_;
      o.onCollisionEnter(c);
    }
    EXPECT_FALSE(o.Launcher->activeSelf());
    seconds(stay ? 0.9 : 1.9);
    EXPECT_FALSE(o.Panel->activeSelf());
    seconds(0.2);
    EXPECT_TRUE(o.Panel->activeSelf());
    EXPECT_FALSE(o.LevelIndicator->activeSelf());
    eng().destroy(o.gameObject());
  }
}

// The status is read when the contact happens. After a resolved shot or in a pause, both contacts
// are ignored, so the launcher stays on too. The 2.5 s wait outlasts the longer of the two delays.
TEST_F(PanelOpenerTest, NothingAfterTheShotIsResolvedOrWhilePaused) {
  for (auto status : {GameController::GameStatus::Gameover, GameController::GameStatus::Pause}) {
    auto& o = opener();
    GameController::gameStatus = status;
    o.onTriggerStay(*puck_);
    engine::Collision c;
    c.other = puck_;
    o.onCollisionEnter(c);
    seconds(2.5);
    EXPECT_FALSE(o.Panel->activeSelf());
    EXPECT_TRUE(o.Launcher->activeSelf());
  }
  GameController::gameStatus = GameController::GameStatus::InGame;
  auto& o = opener();
  auto& other = eng().createObject("Fan");
  o.onTriggerStay(other);  // only the projectile opens it
  seconds(1.5);
  EXPECT_FALSE(o.Panel->activeSelf());
}

// ---------------------------------------------------------------- ambience

TEST_F(SupportTest, WalkersRunTowardTheirMarkAndLoop) {
  auto& herdObj = eng().createObject("Herd");
  herdObj.transform().setPosition({10, 2, 50});
  auto& herd = herdObj.addComponent<movebisons>();
  herd.ifValue = -5;
  herd.Xvalue = -10;
  auto& stuckObj = eng().createObject("Walker");
  stuckObj.transform().setPosition({-8, 1, 20});
  auto& stuck = stuckObj.addComponent<navmeshwalk>();
  stuck.ifValue = 0;
  stuck.Xvalue = -20;
  frames(1);
  // The start position keeps x and z but has height 0. Moving keeps the height at 2; only the jump
  // back drops it.
  EXPECT_EQ(herd.startpos, glm::vec3(10, 0, 50));

  seconds(0.5);  // 20 units a second toward x = -10
  // One frame had already run before the half second, hence the extra 1/60 s: 10 - 20 * 0.5167 is
  // about -0.33, still above the mark at -5.
  EXPECT_NEAR(herdObj.transform().position().x, 10 - 20 * (0.5 + 1.0 / 60), 0.05);
  EXPECT_FLOAT_EQ(herdObj.transform().position().y, 2);
  // Raised to height 1 once more, so the check for height 0 shows that the walker really is put
  // back in the loop.
  stuckObj.transform().setPosition({-8, 1, 20});
  for (int i = 0; i < 5; ++i) {
    frames(1);
    EXPECT_EQ(stuckObj.transform().position(), glm::vec3(-8, 0, 20))
        << "a walker below its mark stays put";
  }
  // The herd covers the 15 units to -5 in 0.75 s. By now about 1.1 s have passed, and without the
  // jump it would be near x = -12.
  seconds(0.5);  // the herd passes -5 and jumps back
  frames(1);
  EXPECT_GT(herdObj.transform().position().x, -5);
}

// In 7.1 s each component plays two rounds. The first uses the position from its fields. The
// second plays its clip twice per round, at its own x and y but at two fixed z values instead of
// its own 6.
TEST_F(SupportTest, RepeatedPositionalSounds) {
  auto& a = eng().createObject("Crowd").addComponent<audioatplace>();
  a.clip = clip("cheer");
  a.XValue = 1;
  a.Yvalue = 2;
  a.Zvalue = 3;
  auto& twoObj = eng().createObject("Horn");
  twoObj.transform().setPosition({4, 5, 6});
  twoObj.addComponent<playatplacelvl2>().clip = clip("horn");
  device().clearPlayed();
  frames(1);
  seconds(7.1);
  auto played = device().played();
  std::vector<std::string> clips;
  for (auto& p : played) clips.push_back(p.clip);
  EXPECT_EQ(clips, (std::vector<std::string>{"cheer", "horn", "horn", "cheer", "horn", "horn"}));
  EXPECT_EQ(played[0].position, glm::vec3(1, 2, 3));
  EXPECT_EQ(played[1].position, glm::vec3(4, 5, 253.8f));
  EXPECT_EQ(played[2].position, glm::vec3(4, 5, 1213.4f));
  EXPECT_FLOAT_EQ(played[1].volume, 1.0f);
}

// Nothing is linked by hand: after one frame the component has found its animator and the sound
// source. On a hit the capsule is switched off, so no further contact can make the spectator fall
// again.
TEST_F(SupportTest, SpectatorFallsOnce) {
  auto& hurt = eng().createObject("hurt");
  hurt.addComponent<engine::AudioSource>(clip("ouch")).playOnAwake = false;
  auto& fan = eng().createObject("Fan");
  auto& capsule = fan.addComponent<engine::CapsuleCollider>();
  capsule.setIsTrigger(true);
  auto& animator = fan.addComponent<engine::Animator>();
  auto& fall = fan.addComponent<fallAnimation>();
  auto& puck = eng().createObject("Puck");
  puck.setTag("Player");
  frames(1);
  ASSERT_TRUE(fall.ouch);
  ASSERT_EQ(fall.fallAnim.get(), &animator);
  device().clearPlayed();
  fall.onTriggerEnter(puck);
  EXPECT_EQ(playedClips(), std::vector<std::string>{"ouch"});
  EXPECT_FALSE(capsule.enabled());
}

TEST_F(SupportTest, SmallAmbienceRules) {
  // A hit stops the walker; a walker at its trigger spawns another; the herd's
  // sound stops at its mark; a prop spins; a walker set at -18.4 turns.
  auto& walkerObj = eng().createObject("Walker");
  auto& walk = walkerObj.addComponent<navmeshwalk>();
  walkerObj.addComponent<scriptdisable>();
  auto& spawner = eng().createObject("Spawner").addComponent<instantiatewalk>();
  auto& tmpl = eng().createObject("WalkerTemplate");
  spawner.Walk1 = tmpl.handle();
  auto& stopper = eng().createObject("Stopper").addComponent<stopsound>();
  stopper.stampedeSound = eng().createObject("Stampede").handle();
  auto& prop = eng().createObject("Prop");
  eng().createObject("Spinner").addComponent<RoatateNegative>().Roatate = prop.handle();
  auto& turner = eng().createObject("Turner");
  turner.transform().setPosition({-18.4f, 0, 0});
  turner.addComponent<rotateWalking>();
  auto& puck = eng().createObject("Puck");
  puck.setTag("Player");
  auto& other = eng().createObject("Other");
  frames(1);

  engine::Collision hit;
  hit.other = &puck;
  walkerObj.getComponent<scriptdisable>()->onCollisionEnter(hit);
  EXPECT_FALSE(walk.enabled());

  // Counts root objects, because a spawned walker appears as a new root, last in the list. An
  // untagged visitor must add none; the right tag adds exactly one, at a fixed position away from
  // the spawner.
  auto before = eng().roots().size();
  spawner.onTriggerEnter(other);
  EXPECT_EQ(eng().roots().size(), before);
  other.setTag("instanwalk");
  spawner.onTriggerEnter(other);
  ASSERT_EQ(eng().roots().size(), before + 1);
  EXPECT_EQ(eng().roots().back()->transform().position(), glm::vec3(17.48f, 0, 261.0754f));

  // The projectile must not silence the herd; only an object with the tag Inst does.
  stopper.onTriggerEnter(puck);
  EXPECT_TRUE(stopper.stampedeSound->activeSelf());
  other.setTag("Inst");
  stopper.onTriggerEnter(other);
  EXPECT_FALSE(stopper.stampedeSound->activeSelf());

  seconds(1);
  float yaw = prop.transform().eulerAngles().y;
  // The prop turns at -70 degrees a second for 1 s plus the setup frame, about -71.2, which reads
  // back as roughly 288.8 because yaw is reported from 0 to 360.
  EXPECT_NEAR(yaw, 360 - 70 * (1 + 1.0 / 60), 1.0);
  EXPECT_NEAR(turner.transform().eulerAngles().y, 90, 0.01);  // -270 degrees
}

TEST_F(SupportTest, ConfettiPieceFallsAcrossThePanel) {
  auto& panel = eng().createObject("Panel");
  panel.addComponent<engine::RectTransform>().sizeDelta = {300, 400};
  auto& piece = eng().createObject("Piece");
  piece.setActive(false);
  piece.addComponent<engine::RectTransform>().sizeDelta = {10, 10};
  piece.addComponent<engine::Image>();
  // Asleep until the template and colours are set, since waking the component creates the first
  // piece straight away and needs both.
  panel.setActive(false);
  auto& confetti = panel.addComponent<Window_Confetti>();
  confetti.pfConfetti = piece.handle();
  confetti.colorArray = {{1, 0, 0, 1}, {0, 1, 0, 1}};
  panel.setActive(true);  // wakes: one piece

  ASSERT_EQ(confetti.confettiList.size(), 1u);
  auto& c = confetti.confettiList[0];
  // The panel is 300 by 400 around its centre, so a piece starts at the top edge, y = 200, with x
  // within 150 either side, and is finished below y = -200.
  EXPECT_EQ(c.anchoredPosition.y, 200);
  EXPECT_GE(c.anchoredPosition.x, -150);
  EXPECT_LE(c.anchoredPosition.x, 150);
  EXPECT_EQ(c.minimumY, -200);
  // The spin may go either way, so the bounds are on its size.
  EXPECT_GE(std::abs(c.eulerSpeed), 100);
  EXPECT_LE(std::abs(c.eulerSpeed), 200);
  EXPECT_GE(c.moveAmount.y, -150);
  EXPECT_LE(c.moveAmount.y, -50);
  // Kept separately because c refers into confettiList and must not be used once the piece has
  // been removed from it.
  auto* clone = &c.transform->gameObject();
  EXPECT_EQ(clone->parent(), &panel);
  // The template is 10 wide and a piece is scaled at random between 0.8 and 1.2 times, giving 8 to
  // 12.
  EXPECT_GE(clone->getComponent<engine::RectTransform>()->sizeDelta.x, 8);
  EXPECT_LE(clone->getComponent<engine::RectTransform>()->sizeDelta.x, 12);
  // Replaces the random fall with 100 units a second straight down, so the end can be worked out:
  // from 200 it is at -190 after 3.9 s, and at -210, past the limit, 0.2 s later.
  c.moveAmount = {0, -100};

  seconds(3.9);
  ASSERT_EQ(confetti.confettiList.size(), 1u);
  EXPECT_NEAR(clone->getComponent<engine::RectTransform>()->anchoredPosition.y, 200 - 390, 2);
  seconds(0.2);
  EXPECT_TRUE(confetti.confettiList.empty());
  // The piece has left the list, but its object is only sure to be gone from the panel after
  // another frame.
  frames(1);
  EXPECT_EQ(panel.transform().childCount(), 0u);
}

// GoalKeeper pressed in scene 1 leads to 3, and PlayGame pressed in scene 3 leads to 4. Each press
// leaves the scene together with its menu, so a new menu is made before the next button.
TEST_F(SupportTest, ThreeButtonMenu) {
  addScenes();
  eng().openScene(1);
  auto& menu = eng().createObject("Menu").addComponent<Main_Menu>();
  menu.GoalKeeper();
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 3);
  auto& again = eng().createObject("Menu").addComponent<Main_Menu>();
  again.PlayGame();
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 4);
  auto& last = eng().createObject("Menu").addComponent<Main_Menu>();
  // Quitting only records a request here, so the test can go on and check it.
  last.QuitGame();
  EXPECT_TRUE(eng().application().quitRequested());
}

}  // namespace
