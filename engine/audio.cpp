/*
 * Keeps a table of voices whose indexes match the device's voices one for one, and carries sound
 * from scene components through that table to the device. AudioSource calls play(), which claims a
 * slot, works out gain and position from the source and its mixer groups, and starts the device
 * voice. Each frame frameStart() advances the device and frees the slots that ended, then
 * lateUpdate() sends fresh parameters and the listener. A source's voice count and main voice
 * change only in play() and release(), so a sound has to be ended through stopVoice() to keep them
 * right.
 */
#include "engine/audio.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"

namespace engine {

// ---------------------------------------------------------------- clips and groups

std::shared_ptr<AudioClip> AudioClip::fromInt16(std::string name, int sampleRate, int channels,
                                                std::vector<std::int16_t> samples, Remake remake) {
  // The clamp to 1 or 2 channels also keeps the frame division below from dividing by zero.
  auto c = std::make_shared<AudioClip>(std::move(name), sampleRate, std::clamp(channels, 1, 2),
                                       Format::Int16);
  c->int16_ = std::move(samples);
  // Stored rather than derived on demand, so length() still works after the samples are released.
  // 88200 stereo samples give 44100 frames, which is one second at 44100 Hz.
  c->frames_ = c->int16_.size() / std::size_t(c->channels_);
  c->remake_ = std::move(remake);
  return c;
}

std::shared_ptr<AudioClip> AudioClip::fromFloat(std::string name, int sampleRate, int channels,
                                                std::vector<float> samples) {
  auto c = std::make_shared<AudioClip>(std::move(name), sampleRate, std::clamp(channels, 1, 2),
                                       Format::Float);
  c->float_ = std::move(samples);
  c->frames_ = c->float_.size() / std::size_t(c->channels_);
  return c;
}

// Const to callers, yet it may refill the mutable buffer. The returned reference holds samples
// only until the next releaseSamples().
const std::vector<std::int16_t>& AudioClip::int16Samples() const {
  if (released_) {
    int16_ = remake_();
    released_ = false;
  }
  return int16_;
}

void AudioClip::releaseSamples() const {
  if (!remake_ || released_) return;
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<std::int16_t>().swap(int16_);
  released_ = true;
}

float AudioMixerGroup::effectiveVolume() const {
  float v = volume;
  // Bounded walk: a group set up as its own ancestor must not hang the mix.
  int depth = 0;
  // At most 16 ancestors are multiplied in. A group at 0.5 under a parent at 0.8 yields 0.4.
  for (const AudioMixerGroup* g = parent.get(); g && depth < 16; g = g->parent.get(), ++depth)
    v *= g->volume;
  return std::max(0.0f, v);
}

// ---------------------------------------------------------------- the silent device

SilentAudioDevice::SilentAudioDevice(int voices) : voices_(std::size_t(std::max(1, voices))) {
  record_.reserve(recordLimit);
}

void SilentAudioDevice::start(int voice, const std::shared_ptr<const AudioClip>& clip,
                              const VoiceParams& p, std::string_view label) {
  Voice& v = voices_[std::size_t(voice)];
  v.clip = clip;
  clip->releaseSamples();  // only its length matters here
  v.params = p;
  v.time = 0;
  v.active = true;
  used_ = std::max(used_, std::size_t(voice) + 1);
  // The device can be used without an engine, in which case starts are recorded at time 0.
  double now = Engine::exists() ? Engine::current().time() : 0.0;
  // Assigns into the strings already in the slot, so an overwritten ring entry can reuse their
  // storage.
  auto fill = [&](Played& r) {
    r.clip.assign(clip->name());
    r.volume = p.gain;
    r.time = now;
    r.source.assign(label);
    r.loop = p.loop;
    r.spatial = p.spatial;
    r.position = p.position;
  };
  if (record_.size() < recordLimit) {
    record_.emplace_back();
    fill(record_.back());
  } else {
    // Once the record is full, recordNext_ is the oldest entry: it is overwritten and the index
    // moves on, wrapping from 255 to 0.
    fill(record_[recordNext_]);
    recordNext_ = (recordNext_ + 1) % recordLimit;
  }
}

void SilentAudioDevice::update(int voice, const VoiceParams& p) {
  voices_[std::size_t(voice)].params = p;
}

void SilentAudioDevice::stop(int voice) {
  Voice& v = voices_[std::size_t(voice)];
  v.clip.reset();
  v.active = false;
  v.time = 0;
}

bool SilentAudioDevice::playing(int voice) const { return voices_[std::size_t(voice)].active; }

double SilentAudioDevice::time(int voice) const { return voices_[std::size_t(voice)].time; }

void SilentAudioDevice::advance(double realDelta) {
  for (std::size_t i = 0; i < used_; ++i) {
    Voice& v = voices_[i];
    if (!v.active) continue;
    double len = v.clip->length();
    // A negative pitch counts as 0, so the voice stands still instead of running backwards.
    v.time += realDelta * std::max(0.0f, v.params.pitch);
    if (v.time < len) continue;
    // A looping voice keeps its overshoot: at 1.9 s of a 2 s clip, a 0.3 s step lands on 0.2 s. A
    // clip of zero length ends even when looping, which keeps fmod from dividing by zero.
    if (v.params.loop && len > 0)
      v.time = std::fmod(v.time, len);
    else
      v.active = false;  // played to its end
  }
}

std::vector<SilentAudioDevice::Played> SilentAudioDevice::played() const {
  std::vector<Played> out;
  out.reserve(record_.size());
  // Until the ring is full recordNext_ is 0 and this is plain order; afterwards it starts at the
  // oldest entry. An empty record never reaches the modulo.
  for (std::size_t i = 0; i < record_.size(); ++i)
    out.push_back(record_[(recordNext_ + i) % record_.size()]);
  return out;
}

void SilentAudioDevice::clearPlayed() {
  record_.clear();
  recordNext_ = 0;
}

// ---------------------------------------------------------------- the service

AudioSystem::AudioSystem(Engine& e)
    : engine_(&e), device_(std::make_unique<SilentAudioDevice>()) {
  voices_.resize(std::size_t(device_->maxVoices()));
}

AudioSystem::~AudioSystem() {
  // Sources that are still alive get their voice counts and main voice reset through release().
  for (std::size_t i = 0; i < voices_.size(); ++i)
    if (voices_[i].active) stopVoice(int(i));
}

AudioSystem* AudioSystem::find(Engine& e) { return e.service<AudioSystem>(); }

AudioSystem& AudioSystem::get(Engine& e) {
  if (auto* s = find(e)) return *s;
  return e.addService(std::make_unique<AudioSystem>(e));
}

void AudioSystem::setDevice(std::unique_ptr<AudioDevice> device) {
  if (!device) return;
  // Has to happen while the old device is still in place, since stopVoice() calls it and the
  // sources' voice indexes refer to it.
  for (std::size_t i = 0; i < voices_.size(); ++i)
    if (voices_[i].active) stopVoice(int(i));
  device_ = std::move(device);
  voices_.assign(std::size_t(std::max(0, device_->maxVoices())), Voice{});
  used_ = 0;
}

bool AudioSystem::openDefaultDevice() { return openDevice({}); }

bool AudioSystem::openDevice(const std::string& deviceName) {
  OpenALAudioDevice::Options options;
  options.deviceName = deviceName;
  std::string error;
  auto dev = OpenALAudioDevice::open(options, &error);
  if (!dev) {
    Log::warning("AudioSystem: no sound device could be opened (" + error +
                 "); the game plays without sound");
    return false;
  }
  // Reached only with an opened device, so a failed attempt leaves the current device and its
  // sounds untouched.
  setDevice(std::move(dev));
  return true;
}

SilentAudioDevice* AudioSystem::silentDevice() {
  return dynamic_cast<SilentAudioDevice*>(device_.get());
}

std::shared_ptr<AudioMixerGroup> AudioSystem::mixerGroup(std::string_view name) {
  for (auto& g : groups_)
    if (g->name == name) return g;
  groups_.push_back(std::make_shared<AudioMixerGroup>(std::string(name)));
  return groups_.back();
}

int AudioSystem::playingVoices() const {
  int n = 0;
  for (auto& v : voices_) n += v.active ? 1 : 0;
  return n;
}

VoiceParams AudioSystem::paramsOf(const Voice& v) const {
  VoiceParams p;
  if (const AudioSource* s = v.source) {
    float group = s->outputAudioMixerGroup ? s->outputAudioMixerGroup->effectiveVolume() : 1.0f;
    // Source volume 0.8, one-shot scale 0.5, group 0.5 and master 1 give a gain of 0.2. Mute
    // zeroes the gain but the voice keeps running, so unmuting picks up further into the clip.
    p.gain = s->mute ? 0.0f : std::max(0.0f, s->volume * v.volumeScale * group * masterVolume);
    p.pitch = s->pitch;
    // One-shots never loop, even on a looping source; otherwise they would not free their voice by
    // themselves.
    p.loop = v.main && s->loop;
    p.spatial = s->spatialBlend >= 0.5f;
    p.position = s->transform().position();
    p.minDistance = s->minDistance;
    p.maxDistance = s->maxDistance;
  } else {
    // Sounds at a point bypass mixer groups and keep the default pitch, distances and no looping.
    p.gain = std::max(0.0f, v.volumeScale * masterVolume);
    p.spatial = v.spatialPoint;
    p.position = v.point;
  }
  return p;
}

// Returns an inactive slot, or -1 when every voice is a looping main clip. The lowest free index
// is preferred, which keeps used_ and the per-frame walks small.
int AudioSystem::freeVoice() {
  for (std::size_t i = 0; i < voices_.size(); ++i)
    if (!voices_[i].active) return int(i);
  // All busy: take over the oldest voice that would end by itself.
  int oldest = -1;
  for (std::size_t i = 0; i < voices_.size(); ++i) {
    const Voice& v = voices_[i];
    if (v.main && v.source && v.source->loop) continue;
    if (oldest < 0 || v.started < voices_[std::size_t(oldest)].started) oldest = int(i);
  }
  if (oldest >= 0) stopVoice(oldest);
  return oldest;
}

int AudioSystem::play(AudioSource* source, const std::shared_ptr<const AudioClip>& clip,
                      float volumeScale, bool main) {
  if (!clip) return -1;
  // Done before looking for a slot, so a restart can reuse its own voice and does not steal
  // another one when the table is full.
  if (main && source && source->rt_.mainVoice >= 0) stopVoice(source->rt_.mainVoice);
  int i = freeVoice();
  if (i < 0) return -1;
  Voice& v = voices_[std::size_t(i)];
  v.source = source;
  v.clip = clip;
  v.volumeScale = volumeScale;
  v.main = main;
  v.active = true;
  used_ = std::max(used_, std::size_t(i) + 1);
  v.spatialPoint = false;
  v.started = ++startCounter_;
  if (source) {
    ++source->rt_.voices;
    if (main) source->rt_.mainVoice = i;
  }
  // paramsOf() reads the voice, so its fields must be filled in before this call.
  device_->start(i, clip, paramsOf(v),
                 source ? std::string_view(source->gameObject().name()) : std::string_view());
  return i;
}

void AudioSystem::playClipAtPoint(const std::shared_ptr<const AudioClip>& clip,
                                  glm::vec3 position, float volume) {
  if (!clip) return;
  int i = freeVoice();
  if (i < 0) return;
  Voice& v = voices_[std::size_t(i)];
  v = Voice{};
  v.clip = clip;
  v.volumeScale = volume;
  v.active = true;
  used_ = std::max(used_, std::size_t(i) + 1);
  v.spatialPoint = true;
  v.point = position;
  v.started = ++startCounter_;
  device_->start(i, clip, paramsOf(v), {});
}

// Clears the table entry and the source's bookkeeping without touching the device. The main voice
// is forgotten only if it is this one, so a finished one-shot leaves the clip's index alone.
void AudioSystem::release(int i) {
  Voice& v = voices_[std::size_t(i)];
  if (!v.active) return;
  if (AudioSource* s = v.source) {
    --s->rt_.voices;
    if (s->rt_.mainVoice == i) s->rt_.mainVoice = -1;
  }
  v = Voice{};
}

void AudioSystem::stopVoice(int voice) {
  // An index of -1, one out of range or an idle slot is ignored, so callers need not check first.
  if (voice < 0 || std::size_t(voice) >= voices_.size() || !voices_[std::size_t(voice)].active)
    return;
  device_->stop(voice);
  release(voice);
}

void AudioSystem::stopAll(const AudioSource& source) {
  if (source.rt_.voices == 0) return;
  for (std::size_t i = 0; i < voices_.size(); ++i)
    if (voices_[i].active && voices_[i].source == &source) stopVoice(int(i));
}

bool AudioSystem::voicePlaying(int voice) const {
  return voice >= 0 && std::size_t(voice) < voices_.size() && voices_[std::size_t(voice)].active;
}

double AudioSystem::voiceTime(int voice) const {
  return voicePlaying(voice) ? device_->time(voice) : 0.0;
}

void AudioSystem::addListener(Transform& t) {
  // Adding a listener twice has no effect. The one registered first stays in charge until it is
  // removed.
  if (std::find(listeners_.begin(), listeners_.end(), &t) == listeners_.end())
    listeners_.push_back(&t);
}

void AudioSystem::removeListener(Transform& t) { std::erase(listeners_, &t); }

void AudioSystem::frameStart() {
  // The device must advance before the loop below asks it which voices have ended.
  device_->advance(engine_->unscaledDeltaTime());
  // Voices that played to their end free up before the components look.
  for (std::size_t i = 0; i < used_; ++i)
    if (voices_[i].active && !device_->playing(int(i))) stopVoice(int(i));
}

void AudioSystem::lateUpdate() {
  // Without a listener the device keeps the last placement it was given.
  if (!listeners_.empty()) {
    const Transform& t = *listeners_.front();
    ListenerParams l;
    l.position = t.position();
    l.forward = t.forward();
    l.up = t.up();
    device_->setListener(l);
  }
  // Parameters are worked out again each frame, so changes to volume, pitch, position or a mixer
  // group reach sounds already playing.
  for (std::size_t i = 0; i < used_; ++i)
    if (voices_[i].active) device_->update(int(i), paramsOf(voices_[i]));
}

void AudioSystem::sceneUnloading() {
  // Sounds played at a point belong to the scene that played them.
  for (std::size_t i = 0; i < voices_.size(); ++i)
    if (voices_[i].active && !voices_[i].source) stopVoice(int(i));
}

// ---------------------------------------------------------------- components

void AudioSource::play() {
  if (!isActiveAndEnabled()) {
    Log::warning("AudioSource on '" + gameObject().name() + "' is disabled and can't play");
    return;
  }
  if (!clip) return;
  AudioSystem::get(engine()).play(this, clip, 1.0f, true);
}

void AudioSource::stop() {
  if (rt_.voices == 0) return;
  // Uses find() rather than get(), so stopping never creates the service, for instance during
  // teardown.
  if (auto* s = AudioSystem::find(engine())) s->stopAll(*this);
}

void AudioSource::playOneShot(const std::shared_ptr<const AudioClip>& oneShot, float volumeScale) {
  if (!oneShot) {
    Log::warning("AudioSource on '" + gameObject().name() + "': playOneShot without a clip");
    return;
  }
  if (!isActiveAndEnabled()) {
    Log::warning("AudioSource on '" + gameObject().name() + "' is disabled and can't play");
    return;
  }
  AudioSystem::get(engine()).play(this, oneShot, volumeScale, false);
}

// The count drops when frameStart() frees the voice, so a clip that ends mid-frame still reads as
// playing until then.
bool AudioSource::isPlaying() const { return rt_.voices > 0; }

float AudioSource::time() const {
  if (rt_.mainVoice < 0) return 0.0f;
  auto* s = AudioSystem::find(engine());
  return s ? float(s->voiceTime(rt_.mainVoice)) : 0.0f;
}

void AudioSource::onEnable() {
  if (playOnAwake && clip) play();
}

void AudioSource::onDisable() { stop(); }

// Voices hold a plain pointer to their source, so none may outlive it. After onDisable() has
// already stopped them, this returns at once.
void AudioSource::onDestroy() { stop(); }

void AudioListener::onEnable() { AudioSystem::get(engine()).addListener(transform()); }

void AudioListener::onDisable() {
  if (auto* s = AudioSystem::find(engine())) s->removeListener(transform());
}

}  // namespace engine
