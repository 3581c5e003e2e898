#include "audio/MenuSoundController.h"

#include <string>

#include "engine/audio.h"
#include "game/DataController.h"

using engine::Engine;

MenuSoundController* MenuSoundController::instance() {
  if (!_instance && Engine::exists()) {
    if (auto* found = Engine::current().findObjectOfType<MenuSoundController>())
      _instance = found->handle<MenuSoundController>();
  }
  return _instance.get();
}

void MenuSoundController::awake() {
  _instance = handle<MenuSoundController>();
}

void MenuSoundController::onDestroy() {
  if (_instance.get() == this) _instance.reset();
}

void MenuSoundController::onEnable() {
  DataController::sfxVolumeChanged.add(this, [this](float v) { SfxVolumeChanged(v); });
  DataController::musicVolumeChanged.add(this, [this](float v) { MusicVolumeChanged(v); });
}

void MenuSoundController::onDisable() {
  DataController::sfxVolumeChanged.remove(this);
  DataController::musicVolumeChanged.remove(this);
}

void MenuSoundController::start() {
  if (!musicSounds.empty() && menuMusicSource) {
    menuMusicSource->clip =
        musicSounds[std::size_t(engine().random().range(0, int(musicSounds.size())))];
    menuMusicSource->play();
    menuMusicSource->loop = true;
  }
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
  auto it = audioList.find(audioType);
  if (it == audioList.end() || it->second >= pool.size()) return nullptr;
  return &pool[it->second];
}

void MenuSoundController::playFromPool(AudioLibrary audioType) {
  if (auto* p = poolFor(audioType)) {
    p->play();
    return;
  }
  auto bit = std::size_t(audioType) % missingLogged_.size();
  if (missingLogged_.test(bit)) return;
  missingLogged_.set(bit);
  engine::Log::warning("MenuSoundController: no audio pool for effect kind " +
                       std::to_string(int(audioType)));
}

void MenuSoundController::SfxVolumeChanged(float newVolume) {
  for (auto& [type, i] : audioList) pool[i].setVolume(newVolume);
}

void MenuSoundController::MusicVolumeChanged(float newVolume) {
  if (menuMusicSource) menuMusicSource->volume = newVolume;
}
