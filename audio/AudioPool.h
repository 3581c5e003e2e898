#pragma once
// A pool of audio sources for one effect kind, one source per clip. Plays rotate
// through the sources so a new play can start while the previous one sounds.

#include <bitset>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioLibrary.h"
#include "engine/audio.h"
#include "engine/engine.h"

class AudioPool {
 public:
  AudioLibrary type = AudioLibrary::ButtonClick;
  std::string name;
  std::vector<engine::Handle<engine::AudioSource>> sources;
  std::vector<std::shared_ptr<engine::AudioClip>> clips;
  std::int32_t index = 0;
  std::int32_t length = 0;
  float minInterval = 0;

  // Plays the next source unless the last play was minInterval or less ago
  // (game time). True when it sounded.
  bool play();
  void setVolume(float v);

  float lastPlayTime() const { return lastPlay; }

 private:
  friend class AudioPoolBuilder;
  float lastPlay = 0;
};

struct GameAudioPool : AudioPool {};
struct MenuAudioPool : AudioPool {};

// Which of a controller's pools plays each kind.
using AudioPoolIndex = std::map<AudioLibrary, std::size_t>;

// The pool the index maps to a kind, or null.
template <class Pool>
Pool* mappedPool(std::vector<Pool>& pools, const AudioPoolIndex& index, AudioLibrary type) {
  auto it = index.find(type);
  if (it == index.end() || it->second >= pools.size()) return nullptr;
  return &pools[it->second];
}

// Every mapped pool gets the volume.
template <class Pool>
void setMappedVolume(std::vector<Pool>& pools, const AudioPoolIndex& index, float volume) {
  for (auto& [type, i] : index) pools[i].setVolume(volume);
}

// Plays the kind's pool. Without one nothing plays; that is logged once per kind
// in `reported`, naming the owner, so a repeated request doesn't flood the log.
void playOrReport(AudioPool* pool, AudioLibrary type, std::bitset<32>& reported,
                  std::string_view owner);

// Builds the sources of a controller's pools under a new root object
// "AudioPool"; maps each kind to its pool's index (a later pool of a kind wins).
class AudioPoolBuilder {
 public:
  template <class Pool>
  static void build(engine::Engine& e, std::vector<Pool>& pools, AudioPoolIndex& map) {
    engine::GameObject& root = e.createObject("AudioPool");
    map.clear();
    for (std::size_t i = 0; i < pools.size(); ++i) {
      fill(root, pools[i]);
      map[pools[i].type] = i;
    }
  }

 private:
  static void fill(engine::GameObject& root, AudioPool& pool);
};
