/*
 * Starts a random menu track, builds the effect pools and keeps both in step with the stored
 * volumes. A request by kind goes through poolFor() to the mapped pool, or ends in a single
 * warning for that kind. A volume event that arrives before start() finds an empty map, and
 * start() then reads the current values.
 */
#include "audio/MenuSoundController.h"

#include "engine/audio.h"
#include "engine/instance.h"
#include "game/DataController.h"

MenuSoundController* MenuSoundController::instance() {
  return engine::recordedOrFirst(_instance);
}

MenuSoundController::MenuSoundController() {
  listenWhileEnabled(DataController::sfxVolumeChanged, &MenuSoundController::SfxVolumeChanged);
  listenWhileEnabled(DataController::musicVolumeChanged, &MenuSoundController::MusicVolumeChanged);
}

void MenuSoundController::start() {
  if (!musicSounds.empty() && menuMusicSource) {
    menuMusicSource->clip =
        musicSounds[std::size_t(engine().random().range(0, int(musicSounds.size())))];
    menuMusicSource->play();
    menuMusicSource->loop = true;
  }
  // Before the volumes are applied: they reach the pools only through the map built here.
  CreatePool();
  // A menu scene without the store keeps the sources' own volumes.
  if (auto* data = DataController::instance()) {
    MusicVolumeChanged(data->musicVolume());
    SfxVolumeChanged(data->sfxVolume());
  }
}

void MenuSoundController::CreatePool() {
  AudioPoolBuilder::build(engine(), pool, audioList);
}

MenuAudioPool* MenuSoundController::poolFor(AudioLibrary audioType) {
  // Null for a kind with no pool, which playOrReport() accepts.
  return mappedPool(pool, audioList, audioType);
}

void MenuSoundController::playFromPool(AudioLibrary audioType) {
  playOrReport(poolFor(audioType), audioType, missingLogged_, "MenuSoundController");
}

void MenuSoundController::SfxVolumeChanged(float newVolume) {
  setMappedVolume(pool, audioList, newVolume);
}

void MenuSoundController::MusicVolumeChanged(float newVolume) {
  if (menuMusicSource) menuMusicSource->volume = newVolume;
}
