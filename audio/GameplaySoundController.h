#pragma once
// The level scenes' sound controller: music, effect pools, and the music and
// effects volumes kept in the player data store.

#include <bitset>
#include <memory>
#include <vector>

#include "audio/AudioLibrary.h"
#include "audio/AudioPool.h"
#include "engine/engine.h"
#include "engine/single_instance.h"
#include "game/ShotOutcome.h"

class GameplaySoundController : public engine::SingleInstance<GameplaySoundController> {
 public:
  engine::Handle<engine::AudioSource> audioMusic;
  std::vector<std::shared_ptr<engine::AudioClip>> musicSounds;
  std::vector<engine::Handle<engine::AudioSource>> sfx_Audio;
  std::vector<GameAudioPool> pool;

  static inline engine::Handle<GameplaySoundController>& _instance = slot;
  // The recorded controller, or the first one found in the loaded scenes.
  static GameplaySoundController* instance();

  GameplaySoundController();

  void playFromPool(AudioLibrary audioType);
  void sfxVolumeChanged(float newVolume);
  void musicVolumeChanged(float newVolume);
  void CreatePool();
  void CreateChatter();

  // The pool mapped to a kind, or null.
  GameAudioPool* poolFor(AudioLibrary audioType);
  engine::Handle<engine::AudioSource> chatter;

  void start() override;

 private:
  // The level's fail sound and the coin pick-up.
  void levelEnded(const LevelEnd& end);
  void coinCollected();

  float sfxVolume = 0;
  float musicVolume = 0;
  AudioPoolIndex audioList;
  std::bitset<32> missingLogged_;
};
