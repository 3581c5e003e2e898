#pragma once
// Sound: clips of PCM made in code, sources on scene objects, mixer groups, the
// listener, and the audio service that mixes them on a device.
//
// The service owns a fixed set of voices; a source's clip and each of its
// one-shots play on a voice. Devices are pluggable: the silent device (the
// default, used by tests) only keeps time and records what started; the OpenAL
// device really plays. Playback time is real time: a paused game (time scale 0)
// keeps its sounds going.

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/service.h"

namespace engine {

class Engine;
class AudioSource;

class AudioClip {
 public:
  enum class Format { Int16, Float };

  // Makes the same samples again, for a clip that lets them go.
  using Remake = std::function<std::vector<std::int16_t>()>;

  // Interleaved samples: frames × channels values (channels 1 or 2). With
  // `remake`, a device that keeps the sound its own way (OpenAL's buffer) or
  // needs none of it (the silent device) lets the clip's copy go; anything
  // that asks for the samples later gets them made again.
  static std::shared_ptr<AudioClip> fromInt16(std::string name, int sampleRate, int channels,
                                              std::vector<std::int16_t> samples,
                                              Remake remake = {});
  static std::shared_ptr<AudioClip> fromFloat(std::string name, int sampleRate, int channels,
                                              std::vector<float> samples);

  const std::string& name() const { return name_; }
  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  Format format() const { return format_; }
  std::size_t frames() const { return frames_; }
  double length() const { return sampleRate_ > 0 ? double(frames()) / sampleRate_ : 0.0; }
  // Made again first if they were let go (main thread).
  const std::vector<std::int16_t>& int16Samples() const;
  const std::vector<float>& floatSamples() const { return float_; }
  // Devices call this once they have what they play; a clip that cannot
  // make its samples again keeps them.
  void releaseSamples() const;
  bool samplesHeld() const { return !released_; }

  AudioClip(std::string name, int sampleRate, int channels, Format format)
      : name_(std::move(name)), sampleRate_(sampleRate), channels_(channels), format_(format) {}

 private:
  std::string name_;
  int sampleRate_;
  int channels_;
  Format format_;
  std::size_t frames_ = 0;
  mutable std::vector<std::int16_t> int16_;
  std::vector<float> float_;
  Remake remake_;
  mutable bool released_ = false;
};

// A volume stage that sources route through ("Music", "SFX"); groups may nest.
class AudioMixerGroup {
 public:
  explicit AudioMixerGroup(std::string name, float volume = 1,
                           std::shared_ptr<AudioMixerGroup> parent = nullptr)
      : name(std::move(name)), volume(volume), parent(std::move(parent)) {}
  std::string name;
  float volume = 1;  // linear gain
  std::shared_ptr<AudioMixerGroup> parent;
  // This group's volume times its parents'.
  float effectiveVolume() const;
};

// Everything a device needs to sound one voice; refreshed every frame.
struct VoiceParams {
  float gain = 1;
  float pitch = 1;
  bool loop = false;
  bool spatial = false;  // positioned in the world; otherwise on the listener
  glm::vec3 position{0.0f};
  float minDistance = 1;
  float maxDistance = 500;
};

struct ListenerParams {
  glm::vec3 position{0.0f};
  glm::vec3 forward{0, 0, 1};
  glm::vec3 up{0, 1, 0};
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual std::string_view name() const = 0;
  virtual int maxVoices() const = 0;
  // `label` names what plays it (the source's object) for records and logs.
  virtual void start(int voice, const std::shared_ptr<const AudioClip>& clip,
                     const VoiceParams& p, std::string_view label) = 0;
  virtual void update(int voice, const VoiceParams& p) = 0;
  virtual void stop(int voice) = 0;
  // False once a voice that does not loop has played to its end.
  virtual bool playing(int voice) const = 0;
  virtual double time(int voice) const = 0;  // seconds into the clip
  virtual void setListener(const ListenerParams& l) = 0;
  // Once a frame, before the components run, with the real time since the last one.
  virtual void advance(double /*realDelta*/) {}
};

// Plays nothing: keeps each voice's time by the frames' real time, and records
// what started playing so tests can check it.
class SilentAudioDevice : public AudioDevice {
 public:
  struct Played {
    std::string clip;
    float volume;    // effective gain at the start (source, one-shot scale, mixer groups)
    double time;     // game time when it started
    std::string source;  // the playing object's name; empty for playClipAtPoint
    bool loop;
    bool spatial;
    glm::vec3 position;
  };
  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    VoiceParams params;
    double time = 0;
    bool active = false;
  };

  explicit SilentAudioDevice(int voices = 64);
  std::string_view name() const override { return "silent"; }
  int maxVoices() const override { return int(voices_.size()); }
  void start(int voice, const std::shared_ptr<const AudioClip>& clip, const VoiceParams& p,
             std::string_view label) override;
  void update(int voice, const VoiceParams& p) override;
  void stop(int voice) override;
  bool playing(int voice) const override;
  double time(int voice) const override;
  void setListener(const ListenerParams& l) override { listener_ = l; }
  void advance(double realDelta) override;

  // The most recent starts, oldest first (a bounded record).
  std::vector<Played> played() const;
  void clearPlayed();
  const std::vector<Voice>& voices() const { return voices_; }
  const ListenerParams& listener() const { return listener_; }
  static constexpr std::size_t recordLimit = 256;

 private:
  std::vector<Voice> voices_;
  std::size_t used_ = 0;        // voices from here on have never played
  std::vector<Played> record_;  // a ring once full
  std::size_t recordNext_ = 0;
  ListenerParams listener_;
};

// Mixes through OpenAL Soft: the default sound card, or a loopback device that
// renders on demand into memory (no card needed).
class OpenALAudioDevice : public AudioDevice {
 public:
  struct Options {
    bool loopback = false;
    std::string deviceName;  // empty: the system's default output
    int sampleRate = 44100;  // loopback only; output is stereo float
    int voices = 64;
  };
  // Null when no device could be opened; `error` says why.
  static std::unique_ptr<OpenALAudioDevice> open(const Options& options, std::string* error);
  ~OpenALAudioDevice() override;

  std::string_view name() const override;
  int maxVoices() const override;
  void start(int voice, const std::shared_ptr<const AudioClip>& clip, const VoiceParams& p,
             std::string_view label) override;
  void update(int voice, const VoiceParams& p) override;
  void stop(int voice) override;
  bool playing(int voice) const override;
  double time(int voice) const override;
  void setListener(const ListenerParams& l) override;

  // Loopback only: mixes the next `frames` stereo frames into `out` (2 × frames floats).
  bool render(float* out, int frames);
  int sampleRate() const;
  // Drops the buffers of clips nobody holds any more.
  void purgeBuffers();

  struct Impl;
  explicit OpenALAudioDevice(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

class AudioSystem : public Service {
 public:
  explicit AudioSystem(Engine& e);
  ~AudioSystem() override;
  static AudioSystem& get(Engine& e = Engine::current());
  static AudioSystem* find(Engine& e);

  // Replaces the device; whatever was playing stops.
  void setDevice(std::unique_ptr<AudioDevice> device);
  AudioDevice& device() { return *device_; }
  // Switches to the default sound card through OpenAL. When none opens, logs one
  // line and keeps the current (silent) device; false then.
  bool openDefaultDevice();
  bool openDevice(const std::string& deviceName);
  // The silent device when it is the current one (tests), else null.
  SilentAudioDevice* silentDevice();

  // A one-shot at a world point, not tied to any source; stops with the scene.
  void playClipAtPoint(const std::shared_ptr<const AudioClip>& clip, glm::vec3 position,
                       float volume = 1);

  // Get-or-create a named group shared by every source that asks for it.
  std::shared_ptr<AudioMixerGroup> mixerGroup(std::string_view name);

  float masterVolume = 1;
  int playingVoices() const;

  // ---- used by AudioSource and AudioListener ----
  int play(AudioSource* source, const std::shared_ptr<const AudioClip>& clip, float volumeScale,
           bool main);
  void stopVoice(int voice);
  void stopAll(const AudioSource& source);
  bool voicePlaying(int voice) const;
  double voiceTime(int voice) const;
  void addListener(Transform& t);
  void removeListener(Transform& t);

  void frameStart() override;
  void lateUpdate() override;
  void sceneUnloading() override;

 private:
  struct Voice {
    AudioSource* source = nullptr;  // not owned: a source stops its voices when it goes
    std::shared_ptr<const AudioClip> clip;
    float volumeScale = 1;
    bool main = false;  // the source's own clip rather than a one-shot
    bool active = false;
    bool spatialPoint = false;  // playClipAtPoint
    glm::vec3 point{0.0f};
    std::uint64_t started = 0;  // start order, to pick a voice to steal
  };
  VoiceParams paramsOf(const Voice& v) const;
  void release(int voice);
  int freeVoice();

  Engine* engine_;
  std::unique_ptr<AudioDevice> device_;
  std::vector<Voice> voices_;
  std::size_t used_ = 0;  // voices from here on have never played: the frame's walks stop there
  std::vector<Transform*> listeners_;  // not owned: each listener removes itself
  std::vector<std::shared_ptr<AudioMixerGroup>> groups_;
  std::uint64_t startCounter_ = 0;
};

class AudioSource : public Component {
 public:
  AudioSource() = default;
  // Made in code with its clip, a source stays quiet until play() unless told to
  // play as it wakes.
  explicit AudioSource(std::shared_ptr<const AudioClip> clip, bool playOnAwake = false)
      : clip(std::move(clip)), playOnAwake(playOnAwake) {}

  std::shared_ptr<const AudioClip> clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool playOnAwake = true;  // plays each time the source becomes enabled
  bool mute = false;
  float spatialBlend = 0;  // 0: on the listener (2D); from 0.5 up: at the object (3D)
  float minDistance = 1;
  float maxDistance = 500;
  std::shared_ptr<AudioMixerGroup> outputAudioMixerGroup;

  // Starts the clip from its beginning (restarting it if it plays).
  void play();
  // Stops the clip and every one-shot of this source.
  void stop();
  // Plays another clip over whatever is playing; stop() ends it too.
  void playOneShot(const std::shared_ptr<const AudioClip>& clip, float volumeScale = 1);
  // The clip or any one-shot is sounding.
  bool isPlaying() const;
  // Seconds into the clip; 0 when it is not playing.
  float time() const;

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  friend class AudioSystem;
  struct Runtime {
    Runtime() = default;
    Runtime(const Runtime&) {}  // a clone starts silent
    Runtime& operator=(const Runtime&) { return *this; }
    int mainVoice = -1;
    int voices = 0;  // voices sounding for this source
  };
  Runtime rt_;
};

class AudioListener : public Component {
 public:
  void onEnable() override;
  void onDisable() override;
};

}  // namespace engine
