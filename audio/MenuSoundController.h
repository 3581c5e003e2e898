/*
 * Chooses the menu's music and answers requests by effect kind; CreatePool(), called from start(),
 * has to run before playFromPool() can find a pool.
 */
#pragma once
// The main menu's sound controller: music, effect pools and volumes.

#include <bitset>
#include <memory>
#include <vector>

#include "audio/AudioLibrary.h"
#include "audio/AudioPool.h"
#include "engine/engine.h"
#include "engine/single_instance.h"

class MenuSoundController : public engine::SingleInstance<MenuSoundController> {
 public:
  engine::Handle<engine::AudioSource> menuMusicSource;
  std::vector<std::shared_ptr<engine::AudioClip>> musicSounds;
  std::vector<MenuAudioPool> pool;

  static inline engine::Handle<MenuSoundController>& _instance = slot;
  static MenuSoundController* instance();

  MenuSoundController();

  void playFromPool(AudioLibrary audioType);
  void SfxVolumeChanged(float newVolume);
  void MusicVolumeChanged(float newVolume);
  void CreatePool();

  MenuAudioPool* poolFor(AudioLibrary audioType);

  void start() override;

 private:
  // Holds positions in pool, so pool must not shrink or be reordered after CreatePool().
  AudioPoolIndex audioList;
  // One bit per kind already reported missing.
  std::bitset<32> missingLogged_;
};
