#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "engine/audio.h"
#include "tests/support/runner.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

// OpenAL reads its drivers once, at its first call: give it the "No Output"
// driver so the default-device path opens on machines without a sound card.
const bool nullDriver = setenv("ALSOFT_DRIVERS", "null", 1) == 0;

std::shared_ptr<AudioClip> tone(std::string name, double seconds, float frequency = 440,
                                int rate = 22050) {
  std::vector<std::int16_t> pcm(std::size_t(seconds * rate));
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = std::int16_t(12000 * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
  return AudioClip::fromInt16(std::move(name), rate, 1, std::move(pcm));
}

class AudioTest : public EngineFixture {
 protected:
  void SetUp() override {
    build([&](Engine& e) {
      camera = &e.createObject("Main Camera");
      camera->addComponent<AudioListener>();
      speaker = &e.createObject("Speaker");
      source = &speaker->addComponent<AudioSource>();
      source->playOnAwake = false;
    });
  }
  AudioSystem& audio() { return AudioSystem::get(eng()); }
  SilentAudioDevice& silent() { return *audio().silentDevice(); }
  float gainOf(const std::string& clip) {
    auto& voices = silent().voices();
    for (auto& v : voices)
      if (v.active && v.clip->name() == clip) return v.params.gain;
    return -1;
  }
  GameObject* camera = nullptr;
  GameObject* speaker = nullptr;
  AudioSource* source = nullptr;
};

TEST_F(AudioTest, PlayStopAndIsPlayingOnTheSilentDevice) {
  ASSERT_NE(audio().silentDevice(), nullptr);  // the default device
  source->clip = tone("kick", 1.0);
  source->volume = 0.7f;
  EXPECT_FALSE(source->isPlaying());
  frames(5);
  source->play();
  EXPECT_TRUE(source->isPlaying());
  auto played = silent().played();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].clip, "kick");
  EXPECT_EQ(played[0].source, "Speaker");
  EXPECT_FLOAT_EQ(played[0].volume, 0.7f);
  EXPECT_NEAR(played[0].time, 5 / 60.0, 1e-6);
  EXPECT_FALSE(played[0].loop);

  seconds(0.5);
  EXPECT_NEAR(source->time(), 0.5, 0.02);
  source->stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(audio().playingVoices(), 0);
  EXPECT_FLOAT_EQ(source->time(), 0);
}

TEST_F(AudioTest, ClipEndsAndLoopingKeepsPlaying) {
  struct Case {
    bool loop;
    bool playingAfter;
  };
  for (Case c : {Case{false, false}, Case{true, true}}) {
    source->clip = tone("clip", 0.25);
    source->loop = c.loop;
    source->play();
    seconds(0.2);
    EXPECT_TRUE(source->isPlaying()) << "loop " << c.loop;
    seconds(0.9);  // past three lengths
    EXPECT_EQ(source->isPlaying(), c.playingAfter) << "loop " << c.loop;
    if (c.loop) {
      EXPECT_LT(source->time(), 0.25f);
    }
    source->stop();
  }
}

TEST_F(AudioTest, PlayRestartsTheClipFromItsBeginning) {
  source->clip = tone("music", 2);
  source->play();
  seconds(1);
  source->play();
  EXPECT_EQ(audio().playingVoices(), 1);
  frames(1);
  EXPECT_LT(source->time(), 0.05f);
}

TEST_F(AudioTest, MixerGroupVolumeApplies) {
  auto music = audio().mixerGroup("Music");
  EXPECT_EQ(audio().mixerGroup("Music"), music);  // one group per name
  auto master = std::make_shared<AudioMixerGroup>("Master", 0.5f);
  music->parent = master;
  music->volume = 0.8f;
  source->outputAudioMixerGroup = music;
  source->volume = 0.5f;
  source->clip = tone("track", 5);
  source->play();
  EXPECT_FLOAT_EQ(silent().played().back().volume, 0.5f * 0.8f * 0.5f);
  // A group change reaches what is already playing by the end of the frame.
  music->volume = 0.0f;
  frames(1);
  EXPECT_FLOAT_EQ(gainOf("track"), 0.0f);
  music->volume = 1.0f;
  source->mute = true;
  frames(1);
  EXPECT_FLOAT_EQ(gainOf("track"), 0.0f);
  source->mute = false;
  frames(1);
  EXPECT_FLOAT_EQ(gainOf("track"), 0.25f);
}

TEST_F(AudioTest, OneShotsOverlapAndStopEndsThemAll) {
  source->clip = tone("music", 5);
  source->volume = 0.5f;
  source->play();
  auto coin = tone("coin", 0.3);
  source->playOneShot(coin, 0.5f);
  frames(3);
  source->playOneShot(coin);
  EXPECT_EQ(audio().playingVoices(), 3);
  auto played = silent().played();
  ASSERT_EQ(played.size(), 3u);
  EXPECT_FLOAT_EQ(played[1].volume, 0.25f);
  EXPECT_FLOAT_EQ(played[2].volume, 0.5f);
  // The one-shots end by themselves; the clip goes on.
  seconds(0.5);
  EXPECT_EQ(audio().playingVoices(), 1);
  EXPECT_TRUE(source->isPlaying());
  source->playOneShot(coin);
  source->stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(audio().playingVoices(), 0);

  // A one-shot alone counts as playing.
  source->playOneShot(coin);
  EXPECT_TRUE(source->isPlaying());
  source->playOneShot(nullptr);
  EXPECT_TRUE(logged("playOneShot without a clip"));
}

TEST_F(AudioTest, PlayOnAwakeAndDeactivation) {
  AudioSource* ambience = nullptr;
  auto clip = tone("crowd", 3);
  build([&](Engine& e) {
    auto& o = e.createObject("Crowd");
    ambience = &o.addComponent<AudioSource>();
    ambience->clip = clip;
    ambience->loop = true;
  });
  EXPECT_TRUE(ambience->isPlaying());
  // Made in code with a clip, a source waits for play().
  auto& quiet = speaker->addComponent<AudioSource>(clip);
  EXPECT_FALSE(quiet.isPlaying());

  ambience->gameObject().setActive(false);
  EXPECT_FALSE(ambience->isPlaying());
  ambience->play();
  EXPECT_FALSE(ambience->isPlaying());
  EXPECT_TRUE(logged("is disabled and can't play"));
  ambience->gameObject().setActive(true);  // plays on waking again
  EXPECT_TRUE(ambience->isPlaying());

  eng().destroy(ambience->gameObject());
  frames(1);
  EXPECT_EQ(audio().playingVoices(), 0);
}

TEST_F(AudioTest, PlayClipAtPointIsPositionedAndEndsWithTheScene) {
  audio().playClipAtPoint(tone("whistle", 0.2), {1, 2, 3}, 0.9f);
  auto p = silent().played().back();
  EXPECT_EQ(p.clip, "whistle");
  EXPECT_TRUE(p.spatial);
  EXPECT_FLOAT_EQ(p.position.z, 3);
  EXPECT_FLOAT_EQ(p.volume, 0.9f);
  EXPECT_EQ(audio().playingVoices(), 1);
  seconds(0.3);
  EXPECT_EQ(audio().playingVoices(), 0);

  eng().addScene("next", [](Engine&) {});
  audio().playClipAtPoint(tone("long", 10), {0, 0, 0});
  eng().loadScene("next");
  frames(1);
  EXPECT_EQ(audio().playingVoices(), 0);
}

TEST_F(AudioTest, ListenerAndSpatialSourcesFollowTheirObjects) {
  camera->transform().setPosition({0, 5, -10});
  source->clip = tone("puck", 5);
  source->spatialBlend = 1;
  source->play();
  speaker->transform().setPosition({4, 0, 20});
  frames(1);
  EXPECT_FLOAT_EQ(silent().listener().position.z, -10);
  for (auto& v : silent().voices())
    if (v.active) {
      EXPECT_TRUE(v.params.spatial);
      EXPECT_FLOAT_EQ(v.params.position.x, 4);
    }
}

TEST_F(AudioTest, AClonedSourceStartsSilent) {
  source->clip = tone("loop", 5);
  source->loop = true;
  source->play();
  GameObject& copy = eng().instantiate(*speaker);
  auto* copied = copy.getComponent<AudioSource>();
  ASSERT_NE(copied, nullptr);
  EXPECT_FALSE(copied->isPlaying());
  EXPECT_EQ(copied->clip, source->clip);
  copied->play();
  EXPECT_EQ(audio().playingVoices(), 2);
  eng().destroy(copy);
  frames(1);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(audio().playingVoices(), 1);
}

TEST_F(AudioTest, VoicesRunOutByStealingTheOldestEndingOne) {
  audio().setDevice(std::make_unique<SilentAudioDevice>(3));
  source->clip = tone("music", 10);
  source->loop = true;
  source->play();
  auto blip = tone("blip", 5);
  source->playOneShot(blip, 0.1f);
  source->playOneShot(blip, 0.2f);
  source->playOneShot(blip, 0.3f);  // takes the 0.1 one's voice
  EXPECT_EQ(audio().playingVoices(), 3);
  EXPECT_FLOAT_EQ(gainOf("music"), 1.0f);  // a looping clip is never taken
  int quiet = 0;
  for (auto& v : silent().voices())
    if (v.active && v.params.gain < 0.15f) ++quiet;
  EXPECT_EQ(quiet, 0);
}

// Voices far along the pool, started while many others play, keep time and
// end like the first ones, played at a point as well as from a source; a
// smaller device taking over starts from an empty pool.
TEST_F(AudioTest, LateVoicesKeepTimeAndEnd) {
  auto blip = tone("blip", 0.2);
  for (int i = 0; i < 20; ++i) source->playOneShot(blip);
  source->playOneShot(tone("long", 1.0));
  audio().playClipAtPoint(tone("far", 0.6), {0, 0, 0}, 1.0f);
  EXPECT_EQ(audio().playingVoices(), 22);
  seconds(0.4);
  EXPECT_EQ(audio().playingVoices(), 2);
  EXPECT_GT(gainOf("long"), 0.0f);
  seconds(0.4);
  EXPECT_EQ(audio().playingVoices(), 1);  // the one at a point has ended
  seconds(0.4);
  EXPECT_EQ(audio().playingVoices(), 0);
  EXPECT_FALSE(source->isPlaying());

  for (int i = 0; i < 20; ++i) source->playOneShot(blip);
  audio().setDevice(std::make_unique<SilentAudioDevice>(2));
  source->playOneShot(blip);
  seconds(0.4);
  EXPECT_EQ(audio().playingVoices(), 0);
}

TEST_F(AudioTest, NoDeviceLogsOneLineAndPlaysOnSilently) {
  Log::clearCaptured();
  EXPECT_FALSE(audio().openDevice("Rinkshot test: no such device"));
  auto lines = Log::captured();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("no sound device could be opened"), std::string::npos);
  ASSERT_NE(audio().silentDevice(), nullptr);
  source->clip = tone("kick", 0.5);
  source->play();
  EXPECT_TRUE(source->isPlaying());
}

TEST_F(AudioTest, TheDefaultOpenALDeviceOpensAndPlays) {
  ASSERT_TRUE(nullDriver);
  Log::clearCaptured();
  ASSERT_TRUE(audio().openDefaultDevice());
  EXPECT_EQ(audio().silentDevice(), nullptr);
  EXPECT_EQ(audio().device().name().substr(0, 7), "OpenAL:");
  EXPECT_TRUE(Log::captured().empty());
  source->clip = tone("kick", 5);
  source->play();
  frames(2);
  EXPECT_TRUE(source->isPlaying());
  source->stop();
  frames(1);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(audio().playingVoices(), 0);
}

// Mixes for real through OpenAL's loopback device: no sound card needed.
class OpenALLoopbackTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    OpenALAudioDevice::Options o;
    o.loopback = true;
    o.sampleRate = 22050;
    std::string error;
    auto dev = OpenALAudioDevice::open(o, &error);
    ASSERT_NE(dev, nullptr) << error;
    device = dev.get();
    audio().setDevice(std::move(dev));
  }
  // Left and right RMS of the next block of mixed output.
  std::pair<double, double> mix(int frames = 4096) {
    std::vector<float> out(std::size_t(frames) * 2);
    EXPECT_TRUE(device->render(out.data(), frames));
    double l = 0, r = 0;
    for (int i = 0; i < frames; ++i) {
      l += double(out[std::size_t(2 * i)]) * out[std::size_t(2 * i)];
      r += double(out[std::size_t(2 * i + 1)]) * out[std::size_t(2 * i + 1)];
    }
    return {std::sqrt(l / frames), std::sqrt(r / frames)};
  }
  OpenALAudioDevice* device = nullptr;
};

TEST_F(OpenALLoopbackTest, AClipSoundsAndStops) {
  auto [l0, r0] = mix();
  EXPECT_LT(l0 + r0, 1e-6);  // nothing playing: silence

  source->clip = tone("kick", 1.0);
  source->play();
  frames(1);
  auto [l, r] = mix();
  EXPECT_GT(l, 0.05);
  EXPECT_GT(r, 0.05);
  EXPECT_TRUE(source->isPlaying());

  // The group volume reaches the mix.
  auto sfx = audio().mixerGroup("SFX");
  source->outputAudioMixerGroup = sfx;
  sfx->volume = 0.25f;
  frames(1);
  mix(1024);  // let the gain change settle
  auto [lq, rq] = mix();
  EXPECT_NEAR(lq / l, 0.25, 0.08);

  source->stop();
  frames(1);
  mix(1024);
  auto [ls, rs] = mix();
  EXPECT_LT(ls + rs, 1e-4);
  (void)r0;
  (void)rq;
}

// A clip that can make its samples again is held once: by the device that
// plays it (OpenAL's buffer), or not at all on the silent device, which needs
// only its length. Played later where the samples are needed, it sounds as
// before; a clip that cannot make them again keeps its own.
TEST_F(OpenALLoopbackTest, PlayedClipsLetTheirSamplesGoWhenTheyCanMakeThemAgain) {
  const std::vector<std::int16_t> pcm = tone("", 1.0)->int16Samples();
  int remade = 0;
  auto clip = AudioClip::fromInt16("kick", 22050, 1, pcm, [&] {
    ++remade;
    return pcm;
  });
  auto kept = AudioClip::fromInt16("kept", 22050, 1, pcm);

  SilentAudioDevice elsewhere;
  elsewhere.start(0, clip, {}, "");
  elsewhere.start(1, kept, {}, "");
  EXPECT_FALSE(clip->samplesHeld());
  EXPECT_TRUE(kept->samplesHeld());
  EXPECT_EQ(clip->frames(), pcm.size());
  EXPECT_DOUBLE_EQ(clip->length(), 1.0);
  EXPECT_EQ(remade, 0);

  for (const auto& c : {clip, kept}) {
    SCOPED_TRACE(c->name());
    source->clip = c;
    source->play();
    frames(1);
    auto [l, r] = mix();
    EXPECT_GT(l, 0.05);
    EXPECT_GT(r, 0.05);
    source->stop();
    frames(1);
  }
  EXPECT_EQ(remade, 1);  // made again once, for OpenAL's buffer, and let go again
  EXPECT_FALSE(clip->samplesHeld());
  EXPECT_TRUE(kept->samplesHeld());
  EXPECT_EQ(clip->int16Samples(), pcm);
  EXPECT_EQ(kept->int16Samples(), pcm);
}

TEST_F(OpenALLoopbackTest, ClipEndsWhenMixedPastItsLength) {
  source->clip = AudioClip::fromFloat("short", 22050, 1, std::vector<float>(2205, 0.5f));
  source->play();
  frames(1);
  mix(4410);  // twice its length
  frames(1);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(OpenALLoopbackTest, ASourceToTheRightIsLouderOnTheRight) {
  // Listener at the origin looking along +z; +x is to its right.
  source->clip = tone("puck", 2.0);
  source->spatialBlend = 1;
  speaker->transform().setPosition({5, 0, 0.5f});
  source->play();
  frames(1);
  mix(1024);
  auto [l, r] = mix();
  EXPECT_GT(r, l * 1.5);

  speaker->transform().setPosition({-5, 0, 0.5f});
  frames(1);
  mix(1024);
  auto [l2, r2] = mix();
  EXPECT_GT(l2, r2 * 1.5);
}

}  // namespace
