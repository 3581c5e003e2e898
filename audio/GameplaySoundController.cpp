/*
 * Turns game events into sound: the constructor subscribes to volume changes, level ends and coin
 * pick-ups, and start() picks a music clip and builds the pools. Effects are looked up by kind
 * through audioList, which is empty until CreatePool() fills it. Volumes come from the data store
 * once in start() and from its events afterwards.
 */
#include "audio/GameplaySoundController.h"

#include "engine/audio.h"
#include "engine/instance.h"
#include "game/CoinCollector.h"
#include "game/DataController.h"
#include "game/StrikerController.h"

GameplaySoundController* GameplaySoundController::instance() {
  return engine::recordedOrFirst(_instance);
}

GameplaySoundController::GameplaySoundController() {
  listenWhileEnabled(DataController::sfxVolumeChanged, &GameplaySoundController::sfxVolumeChanged);
  listenWhileEnabled(DataController::musicVolumeChanged,
                     &GameplaySoundController::musicVolumeChanged);
  listenWhileEnabled(StrikerController::LevelEnded, &GameplaySoundController::levelEnded);
  listenWhileEnabled(CoinCollector::Collected, &GameplaySoundController::coinCollected);
}

void GameplaySoundController::levelEnded(const LevelEnd& end) {
  if (end.result == LevelResult::Failed) playFromPool(AudioLibrary::FailSfx);
}

void GameplaySoundController::coinCollected() { playFromPool(AudioLibrary::Coinsfx); }

void GameplaySoundController::start() {
  CreatePool();
  if (!musicSounds.empty() && audioMusic) {
    audioMusic->loop = true;
    // Lasts only when there is no data store; otherwise musicVolumeChanged() below replaces it.
    audioMusic->volume = 0.6f;
    audioMusic->clip =
        musicSounds[std::size_t(engine().random().range(0, int(musicSounds.size())))];
    audioMusic->play();
  }
  CreateChatter();
  // After CreatePool(), because setMappedVolume() reaches only pools already in the map.
  if (auto* data = DataController::instance()) {
    sfxVolumeChanged(data->sfxVolume());
    musicVolumeChanged(data->musicVolume());
  }
}

void GameplaySoundController::CreatePool() {
  AudioPoolBuilder::build(engine(), pool, audioList);
}

void GameplaySoundController::CreateChatter() {
  engine::GameObject& voice = engine().createObject("Chatter Voice", &gameObject());
  // Inactive until playOnAwake is turned off, so the voice stays silent when enabled.
  voice.setActive(false);
  auto& source = voice.addComponent<engine::AudioSource>();
  source.playOnAwake = false;
  // The voice is not added to sfx_Audio here, so sfxVolumeChanged() leaves it at 0.15.
  source.volume = 0.15f;
  if (audioMusic) source.outputAudioMixerGroup = audioMusic->outputAudioMixerGroup;
  voice.setActive(true);
  chatter = source.handle<engine::AudioSource>();
}

GameAudioPool* GameplaySoundController::poolFor(AudioLibrary audioType) {
  return mappedPool(pool, audioList, audioType);
}

void GameplaySoundController::playFromPool(AudioLibrary audioType) {
  playOrReport(poolFor(audioType), audioType, missingLogged_, "GameplaySoundController");
}

void GameplaySoundController::sfxVolumeChanged(float newVolume) {
  sfxVolume = newVolume;
  setMappedVolume(pool, audioList, newVolume);
  // Listed apart from the pools; a handle whose source is gone is skipped.
  for (auto& s : sfx_Audio)
    if (s) s->volume = newVolume;
}

void GameplaySoundController::musicVolumeChanged(float newVolume) {
  musicVolume = newVolume;
  if (audioMusic) audioMusic->volume = newVolume;
}
