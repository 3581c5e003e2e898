#include "scenes/asset_sounds.h"

#include <map>
#include <mutex>

#include "engine/audio.h"
#include "scenes/assets/registry.h"

namespace scenes {
namespace {

std::mutex mutex;
std::map<std::string, std::shared_future<std::shared_ptr<engine::AudioClip>>>& made() {
  // The asset tables must be built before this map so they outlive it: a clip
  // still being made at exit finishes while the map is destroyed, reading them.
  [[maybe_unused]] static const bool tablesFirst = assets::hasSound("");
  static std::map<std::string, std::shared_future<std::shared_ptr<engine::AudioClip>>> m;
  return m;
}

// A sound nothing else has asked for is made for its clip alone, not also
// kept in the asset cache (the music loops are over a megabyte each).
// The device it plays on keeps it once played, so the clip is let go then
// (the same samples are made again should another device need them).
std::shared_ptr<engine::AudioClip> make(const std::string& name) {
  auto remake = [name] { return assets::generateSound(name).samples; };
  if (const assets::SoundClip* cached = assets::soundIfMade(name))
    return engine::AudioClip::fromInt16(name, cached->sampleRate, 1, cached->samples, remake);
  assets::SoundClip s = assets::generateSound(name);
  return engine::AudioClip::fromInt16(name, s.sampleRate, 1, std::move(s.samples), remake);
}

}  // namespace

std::shared_future<std::shared_ptr<engine::AudioClip>> assetClipAsync(const std::string& name) {
  std::lock_guard lock(mutex);
  auto& f = made()[name];
  if (!f.valid()) f = std::async(std::launch::async, make, name).share();
  return f;
}

std::shared_ptr<engine::AudioClip> assetClip(const std::string& name) {
  std::shared_future<std::shared_ptr<engine::AudioClip>> f;
  {
    std::lock_guard lock(mutex);
    auto& slot = made()[name];
    if (!slot.valid()) {
      std::promise<std::shared_ptr<engine::AudioClip>> p;
      p.set_value(make(name));
      slot = p.get_future().share();
    }
    f = slot;
  }
  return f.get();
}

}  // namespace scenes
