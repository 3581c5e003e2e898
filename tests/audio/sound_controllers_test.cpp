// The sound controllers: effect pools, volumes from the store, the menu music and
// the button sounds.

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
#include "game/DataController.h"
#include "tests/support/runner.h"
#include "tests/support/support_fixture.h"

using engine::GameObject;
using engine::Handle;
using testing_support::clip;
using testing_support::EngineFixture;
using testing_support::h;
using testing_support::SupportTest;

namespace {

// ---------------------------------------------------------------- audio

class SoundPoolTest : public SupportTest {
 protected:
  // A gameplay controller with one pool of `clips` clips for FailSfx.
  GameplaySoundController& controller(int clips, float minInterval, bool withStore = true) {
    // The store joins before the first frame because the controller takes over its volumes at
    // start. With withStore false, store_ stays null.
    if (withStore) store_ = &addStore();
    auto& go = eng().createObject("Sound");
    auto& music = eng().createObject("Music", &go);
    // The source is added while its object is inactive, so playOnAwake is already false when the
    // object is switched on.
    music.setActive(false);
    auto& src = music.addComponent<engine::AudioSource>();
    src.playOnAwake = false;
    music.setActive(true);
    auto& extra = eng().createObject("Crowd").addComponent<engine::AudioSource>();
    extra.playOnAwake = false;
    // A volume that is neither the store's 1.0 nor the music's 0.6 shows whether the controller
    // has overwritten it: 1.0 with a store, still 0.8 without.
    extra.volume = 0.8f;

    auto& c = go.addComponent<GameplaySoundController>();
    c.audioMusic = h(src);
    c.musicSounds = {clip("track")};
    c.sfx_Audio = {h(extra)};
    GameAudioPool p;
    p.type = AudioLibrary::FailSfx;
    p.name = "fail";
    // The names fail0, fail1 and so on are what the tests compare. A count of 0 leaves a pool that
    // exists but has nothing to play.
    for (int i = 0; i < clips; ++i) p.clips.push_back(clip("fail" + std::to_string(i)));
    p.minInterval = minInterval;
    c.pool = {p};
    frames(1);  // start builds the pools
    return c;
  }
  // Set by controller() only when a store is asked for, so a test that passes withStore false must
  // not dereference it.
  DataController* store_ = nullptr;
};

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
  // Empties the device's record so that only the plays from here on are compared.
  device().clearPlayed();
  // The 0.25 s gap is longer than the 0.1 s interval, so no play is refused, and the fourth has to
  // wrap round to fail0.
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
  // Has to be set before controller(), which already runs one frame: 0.25 there and 0.75 below
  // make exactly 1.0.
  frameDelta = 0.25;  // game times fall on exact binary fractions
  auto& c = controller(2, 0.5f);
  seconds(0.75);  // now 1.0
  device().clearPlayed();
  c.playFromPool(AudioLibrary::FailSfx);  // 1.0: sounds
  frames(2);                              // 1.5: exactly minInterval later
  c.playFromPool(AudioLibrary::FailSfx);
  // The gap is 1.5 - 1.0 = 0.5, which is not greater than minInterval, so the second play is
  // refused.
  EXPECT_EQ(device().played().size(), 1u);
  frames(1);  // 1.75
  c.playFromPool(AudioLibrary::FailSfx);
  // A refused play leaves the pool as it was. Had it moved the turn on, the clip here would be
  // fail0; had it counted as the last play, the gap would be 0.25 and nothing would sound.
  EXPECT_EQ(playedClips(), (std::vector<std::string>{"fail0", "fail1"}));
}

TEST_F(SoundPoolTest, SameFrameAndPausedPlaysSoundOnce) {
  // Even with an interval of 0 the strict comparison needs some game time to pass: an elapsed time
  // of 0 is refused.
  auto& c = controller(3, 0.0f);
  seconds(0.5);
  device().clearPlayed();
  c.playFromPool(AudioLibrary::FailSfx);
  c.playFromPool(AudioLibrary::FailSfx);  // same frame, game time unchanged
  EXPECT_EQ(device().played().size(), 1u);

  frames(1);
  // One frame has passed since the last play, so the first of the five paused calls sounds. The
  // other four find the game time unchanged and are refused.
  eng().setTimeScale(0);
  for (int i = 0; i < 5; ++i) {
    c.playFromPool(AudioLibrary::FailSfx);
    frames(3);
  }
  EXPECT_EQ(device().played().size(), 2u);  // once more while paused
  eng().setTimeScale(1);
  // A single running frame moves the game time on, which is enough for the next play.
  frames(1);
  c.playFromPool(AudioLibrary::FailSfx);
  EXPECT_EQ(device().played().size(), 3u);
}

TEST_F(SoundPoolTest, VolumesFollowTheStore) {
  auto& c = controller(2, 0.1f);
  auto* pool = c.poolFor(AudioLibrary::FailSfx);
  // At start the store's volumes (1 on a fresh install) replace the music's 0.6.
  EXPECT_FLOAT_EQ(c.audioMusic->volume, 1.0f);
  EXPECT_TRUE(c.audioMusic->loop);
  EXPECT_TRUE(c.audioMusic->isPlaying());
  EXPECT_FLOAT_EQ(c.sfx_Audio[0]->volume, 1.0f);

  // No frame runs between the setter and the checks: the new volume has to reach the pool's
  // sources and sfx_Audio at once, and leave the music alone.
  store_->setSfxVolume(0.3f);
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

TEST_F(SoundPoolTest, WithoutStoreMusicStaysAtSixTenthsAndChatterIsSilent) {
  auto& c = controller(1, 0.1f, /*withStore=*/false);
  EXPECT_FLOAT_EQ(c.audioMusic->volume, 0.6f);
  EXPECT_FLOAT_EQ(c.sfx_Audio[0]->volume, 0.8f);
  // The helper creates no chatter source, so this one comes from the controller itself, as its
  // child.
  ASSERT_TRUE(c.chatter);
  EXPECT_EQ(c.chatter->gameObject().name(), "Chatter Voice");
  EXPECT_EQ(c.chatter->gameObject().parent(), &c.gameObject());
  EXPECT_FLOAT_EQ(c.chatter->volume, 0.15f);
  EXPECT_FALSE(c.chatter->isPlaying());
}

TEST_F(SoundPoolTest, UnknownKindOrEmptyPoolPlaysNothingAndLogsOnce) {
  auto& c = controller(0, 0.0f);
  seconds(0.5);
  device().clearPlayed();
  c.playFromPool(AudioLibrary::FailSfx);  // pool without clips
  c.playFromPool(AudioLibrary::Coinsfx);  // no pool at all
  frames(1);
  c.playFromPool(AudioLibrary::Coinsfx);
  EXPECT_TRUE(device().played().empty());
  // Coinsfx was asked for twice, a frame apart, and must leave one line. The whole text is
  // matched, including the number of the kind.
  int warnings = 0;
  for (auto& l : engine::Log::captured())
    if (l.text == "GameplaySoundController: no audio pool for effect kind 4") ++warnings;
  EXPECT_EQ(warnings, 1);
}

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
  // No frame has run up to here, so the sources, clips and button type are all in place before the
  // components start.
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
  frames(30);
  button.onClick.invoke();
  // The record was not cleared after the first click, so a count still at 1 means the second click
  // added nothing.
  EXPECT_EQ(device().played().size(), 1u);
}

}  // namespace
