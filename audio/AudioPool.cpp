/*
 * Fills a pool with one source per clip, which sets the length that play() and setVolume() depend
 * on, then plays those sources in turn, with one warning per kind where a controller has no pool.
 */
#include "audio/AudioPool.h"

#include "engine/audio.h"
#include "engine/log.h"

bool AudioPool::play() {
  if (length <= 0 || sources.empty()) return false;
  float now = static_cast<float>(engine::Time::time());
  // The comparison is strict, so even with minInterval 0 a second play at the same game time is
  // refused.
  if (!(now - lastPlay > minInterval)) return false;
  lastPlay = now;
  if (auto* s = sources[std::size_t(index) % sources.size()].get()) s->play();
  // With three clips the index runs 0, 1, 2, 0.
  index = (index + 1) % length;
  return true;
}

void AudioPool::setVolume(float v) {
  for (std::int32_t i = 0; i < length && std::size_t(i) < sources.size(); ++i)
    if (auto* s = sources[std::size_t(i)].get()) s->volume = v;
}

void AudioPoolBuilder::fill(engine::GameObject& root, AudioPool& pool) {
  engine::Engine& e = root.engine();
  pool.length = std::int32_t(pool.clips.size());
  pool.sources.assign(pool.clips.size(), {});
  for (std::size_t j = 0; j < pool.clips.size(); ++j) {
    const auto& clip = pool.clips[j];
    engine::GameObject& holder =
        e.createObject(clip ? clip->name() : std::string("AudioClip"), &root);
    // Configured while inactive, so the new source does not play on enable.
    holder.setActive(false);
    auto& source = holder.addComponent<engine::AudioSource>(clip);
    source.playOnAwake = false;
    holder.setActive(true);
    pool.sources[j] = source.handle<engine::AudioSource>();
  }
}

void playOrReport(AudioPool* pool, AudioLibrary type, std::bitset<32>& reported,
                  std::string_view owner) {
  if (pool) {
    pool->play();
    return;
  }
  // The modulo keeps the bit inside the set; kinds 0 to 4 each get their own.
  auto bit = std::size_t(type) % reported.size();
  if (reported.test(bit)) return;
  reported.set(bit);
  engine::Log::warning(std::string(owner) + ": no audio pool for effect kind " +
                       std::to_string(int(type)));
}
