// The OpenAL Soft device. The only place that talks to OpenAL.
//
// OpenAL is right-handed with −z forward; the engine is left-handed with +z
// forward, so positions and directions cross over with z negated.

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "engine/audio.h"

namespace engine {

namespace {

struct DeviceCloser {
  void operator()(ALCdevice* d) const { alcCloseDevice(d); }
};
struct ContextCloser {
  void operator()(ALCcontext* c) const {
    // A context should not be destroyed while it is current, so it is detached first.
    if (alcGetCurrentContext() == c) alcMakeContextCurrent(nullptr);
    alcDestroyContext(c);
  }
};

// The sound libraries print their own complaints while probing for a card (one
// line per backend tried); the one line we log says it better.
class QuietStderr {
 public:
  QuietStderr() {
    // Text buffered before the switch is written to the real stderr here, not lost to /dev/null.
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirects only if the original was saved, since the destructor could not restore it
    // otherwise. The switch affects the whole process, so the object should live only briefly.
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    // Pushes out what the libraries left in the buffer while stderr still points to /dev/null.
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

std::string alcErrorText(ALCdevice* d) {
  // Reading the error also clears it, so it is fetched once and then turned into text.
  ALCenum e = alcGetError(d);
  const ALCchar* s = alcGetString(d, e);
  return s ? s : "unknown ALC error";
}

}  // namespace

// Members are destroyed in reverse order, so context must stay declared after device: a device
// cannot be closed while it still has a context.
struct OpenALAudioDevice::Impl {
  std::unique_ptr<ALCdevice, DeviceCloser> device;
  std::unique_ptr<ALCcontext, ContextCloser> context;
  bool loopback = false;
  int rate = 0;
  std::string name;
  bool floatBuffers = false;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  std::vector<ALuint> sources;
  std::vector<std::shared_ptr<const AudioClip>> clips;  // per voice: keeps its buffer alive
  struct Buffer {
    std::weak_ptr<const AudioClip> clip;
    ALuint id;
  };
  std::vector<Buffer> buffers;

  // Clips nobody holds are no longer on any source, so their buffers can go.
  void purge() {
    // Buffer names are deleted before the entries are erased, because the entries hold the only
    // record of the ids.
    for (auto& b : buffers)
      if (b.clip.expired()) alDeleteBuffers(1, &b.id);
    std::erase_if(buffers, [](const Buffer& b) { return b.clip.expired(); });
  }

  // OpenAL calls act on whichever context is current, so the device's methods call this before any
  // al function. The check avoids a needless switch.
  void current() const {
    if (alcGetCurrentContext() != context.get()) alcMakeContextCurrent(context.get());
  }

  ALuint bufferFor(const std::shared_ptr<const AudioClip>& clip) {
    for (auto& b : buffers)
      if (b.clip.lock() == clip) return b.id;
    purge();

    ALuint id = 0;
    alGenBuffers(1, &id);
    bool stereo = clip->channels() == 2;
    if (clip->format() == AudioClip::Format::Int16) {
      // This makes the samples again if the clip had released them, for instance after playing on
      // the silent device.
      auto& s = clip->int16Samples();
      alBufferData(id, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, s.data(),
                   ALsizei(s.size() * sizeof(std::int16_t)), clip->sampleRate());
    } else if (floatBuffers) {
      auto& s = clip->floatSamples();
      alBufferData(id, stereo ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32, s.data(),
                   ALsizei(s.size() * sizeof(float)), clip->sampleRate());
    } else {
      // Without float support the samples are clamped and converted to 16 bits: 0.5 becomes 16383,
      // and 2.0 is held at 32767 instead of wrapping.
      std::vector<std::int16_t> pcm(clip->floatSamples().size());
      std::transform(clip->floatSamples().begin(), clip->floatSamples().end(), pcm.begin(),
                     [](float f) { return std::int16_t(std::clamp(f, -1.0f, 1.0f) * 32767.0f); });
      alBufferData(id, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                   ALsizei(pcm.size() * sizeof(std::int16_t)), clip->sampleRate());
    }
    buffers.push_back({clip, id});
    clip->releaseSamples();  // OpenAL has its own copy
    return id;
  }

  // Sets both branches' state in full each time, because a voice may have been used for a
  // positioned sound before and a flat one now.
  void apply(ALuint s, const VoiceParams& p) {
    alSourcef(s, AL_GAIN, p.gain);
    // OpenAL wants a positive pitch, so zero and negative values play at a hundredth of normal
    // speed.
    alSourcef(s, AL_PITCH, std::max(0.01f, p.pitch));
    alSourcei(s, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
    if (p.spatial) {
      alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
      alSource3f(s, AL_POSITION, p.position.x, p.position.y, -p.position.z);
      alSourcef(s, AL_REFERENCE_DISTANCE, std::max(0.01f, p.minDistance));
      // Keeps the far limit from falling below the near one: distances of 10 and 5 give a maximum
      // of 10.
      alSourcef(s, AL_MAX_DISTANCE, std::max(p.minDistance, p.maxDistance));
    } else {
      // A relative source at the origin sits on the listener, so it follows the listener and is
      // not weakened by distance.
      alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(s, AL_POSITION, 0, 0, 0);
    }
  }
};

OpenALAudioDevice::OpenALAudioDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<OpenALAudioDevice> OpenALAudioDevice::open(const Options& options,
                                                           std::string* error) {
  // Every early return drops impl, which closes whatever had been opened so far. The reason is
  // written only if the caller passed a string.
  auto fail = [&](std::string why) -> std::unique_ptr<OpenALAudioDevice> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  auto impl = std::make_unique<Impl>();
  impl->loopback = options.loopback;
  std::vector<ALCint> attrs;
  if (options.loopback) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
      return fail("ALC_SOFT_loopback is not available");
    // These are extension functions, looked up by name at run time. Only the render function is
    // kept, for render(); the other two are needed just here.
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    impl->renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !supported || !impl->renderSamples)
      return fail("ALC_SOFT_loopback functions are missing");
    impl->device.reset(openLoopback(options.deviceName.empty() ? nullptr
                                                               : options.deviceName.c_str()));
    if (!impl->device) return fail("the loopback device did not open");
    // render() writes stereo floats, so the format is checked before a context is made with it.
    if (!supported(impl->device.get(), options.sampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT))
      return fail("stereo float output is not supported by the loopback device");
    impl->rate = options.sampleRate;
    attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
             ALC_FREQUENCY, options.sampleRate, ALC_HRTF_SOFT, ALC_FALSE};
  } else {
    {
      // Scoped to the open call alone, so stderr is back before anything else reports.
      QuietStderr quiet;
      impl->device.reset(
          alcOpenDevice(options.deviceName.empty() ? nullptr : options.deviceName.c_str()));
    }
    if (!impl->device)
      return fail(options.deviceName.empty() ? std::string("no default output device")
                                             : "no output device '" + options.deviceName + "'");
  }
  // The context makes its mixing state for as many sources as it is told it
  // will have (256 unless told): only the voices the service uses, and no
  // effect sends, which nothing here uses.
  attrs.insert(attrs.end(), {ALC_MONO_SOURCES, options.voices, ALC_STEREO_SOURCES, options.voices,
                             ALC_MAX_AUXILIARY_SENDS, 0, 0});
  // Attributes are key and value pairs closed by a zero: of the two zeros at the end, the first is
  // the number of sends and the second ends the list.
  impl->context.reset(alcCreateContext(impl->device.get(), attrs.data()));
  if (!impl->context) return fail("alcCreateContext: " + alcErrorText(impl->device.get()));
  // The al calls further down need a current context, including the extension query and source
  // creation.
  impl->current();
  if (!options.loopback) {
    ALCint rate = 0;
    // A real card decides its own mixing rate, so it is read back; a loopback device uses the one
    // requested.
    alcGetIntegerv(impl->device.get(), ALC_FREQUENCY, 1, &rate);
    impl->rate = rate;
  }
  const ALCchar* name = alcGetString(impl->device.get(), ALC_DEVICE_SPECIFIER);
  impl->name = std::string("OpenAL: ") + (name ? name : "?");
  impl->floatBuffers = alIsExtensionPresent("AL_EXT_FLOAT32");
  // Full volume up to the minimum distance, then fading in inverse proportion, and no further
  // fading past the maximum. With a minimum of 2, a sound 8 away plays at a quarter.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  // Discards any earlier error, so the check in the loop sees only its own failures.
  alGetError();
  // Sources are made one at a time to find the real limit. If 64 are wanted and the 33rd fails,
  // the device runs with 32 and maxVoices() reports that.
  for (int i = 0; i < options.voices; ++i) {
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) break;  // the device has fewer voices
    impl->sources.push_back(s);
  }
  if (impl->sources.empty()) return fail("no OpenAL sources available");
  impl->clips.resize(impl->sources.size());
  return std::make_unique<OpenALAudioDevice>(std::move(impl));
}

OpenALAudioDevice::~OpenALAudioDevice() {
  // Teardown runs from user to used: sources let go of their buffers, then sources, buffers,
  // context and device go. OpenAL refuses to delete a buffer still attached to a source.
  impl_->current();
  for (ALuint s : impl_->sources) {
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
  }
  if (!impl_->sources.empty())
    alDeleteSources(ALsizei(impl_->sources.size()), impl_->sources.data());
  for (auto& b : impl_->buffers) alDeleteBuffers(1, &b.id);
  impl_->context.reset();
  impl_->device.reset();
}

std::string_view OpenALAudioDevice::name() const { return impl_->name; }
int OpenALAudioDevice::maxVoices() const { return int(impl_->sources.size()); }
int OpenALAudioDevice::sampleRate() const { return impl_->rate; }

void OpenALAudioDevice::start(int voice, const std::shared_ptr<const AudioClip>& clip,
                              const VoiceParams& p, std::string_view) {
  impl_->current();
  ALuint s = impl_->sources[std::size_t(voice)];
  // A source must be stopped before its buffer can be changed.
  alSourceStop(s);
  alSourcei(s, AL_BUFFER, ALint(impl_->bufferFor(clip)));
  // Replaced only after the new buffer is attached. Until then the old clip stays held, so the
  // purge inside bufferFor() cannot try to delete a buffer this source still uses.
  impl_->clips[std::size_t(voice)] = clip;
  // Applied before playback starts, so the first samples already have the right gain and position.
  impl_->apply(s, p);
  alSourcePlay(s);
}

void OpenALAudioDevice::update(int voice, const VoiceParams& p) {
  impl_->current();
  impl_->apply(impl_->sources[std::size_t(voice)], p);
}

void OpenALAudioDevice::stop(int voice) {
  impl_->current();
  ALuint s = impl_->sources[std::size_t(voice)];
  alSourceStop(s);
  // Detaching comes before the clip is let go, because purge() takes an expired clip to mean that
  // its buffer is on no source.
  alSourcei(s, AL_BUFFER, 0);
  impl_->clips[std::size_t(voice)].reset();
}

bool OpenALAudioDevice::playing(int voice) const {
  impl_->current();
  ALint state = AL_STOPPED;
  alGetSourcei(impl_->sources[std::size_t(voice)], AL_SOURCE_STATE, &state);
  // A source that has never played is in the initial state and counts as not playing.
  return state == AL_PLAYING || state == AL_PAUSED;
}

double OpenALAudioDevice::time(int voice) const {
  impl_->current();
  ALfloat t = 0;
  alGetSourcef(impl_->sources[std::size_t(voice)], AL_SEC_OFFSET, &t);
  return t;
}

void OpenALAudioDevice::setListener(const ListenerParams& l) {
  impl_->current();
  alListener3f(AL_POSITION, l.position.x, l.position.y, -l.position.z);
  // OpenAL takes forward and up as six floats in a row. The engine's forward (0, 0, 1) becomes (0,
  // 0, -1).
  ALfloat orientation[6] = {l.forward.x, l.forward.y, -l.forward.z, l.up.x, l.up.y, -l.up.z};
  alListenerfv(AL_ORIENTATION, orientation);
}

// Playback on a loopback device moves on only through this call, so its voices do not progress or
// end without it. Asking for 512 frames writes 1024 floats to out.
bool OpenALAudioDevice::render(float* out, int frames) {
  if (!impl_->loopback || !impl_->renderSamples || frames <= 0) return false;
  impl_->current();
  impl_->renderSamples(impl_->device.get(), out, frames);
  return true;
}

// bufferFor() purges only when it uploads a new clip, so this frees memory at other times, such as
// after many clips were dropped.
void OpenALAudioDevice::purgeBuffers() {
  impl_->current();
  impl_->purge();
}

}  // namespace engine
