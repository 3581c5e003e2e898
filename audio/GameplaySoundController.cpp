#include "audio/GameplaySoundController.h"

#include <string>

#include "engine/audio.h"
#include "game/DataController.h"

using engine::Engine;

GameplaySoundController* GameplaySoundController::instance() {
  if (!_instance && Engine::exists()) {
    if (auto* found = Engine::current().findObjectOfType<GameplaySoundController>())
      _instance = found->handle<GameplaySoundController>();
  }
  return _instance.get();
}

void GameplaySoundController::awake() {
  _instance = handle<GameplaySoundController>();
}

void GameplaySoundController::onDestroy() {
  if (_instance.get() == this) _instance.reset();
}

void GameplaySoundController::onEnable() {
  DataController::sfxVolumeChanged.add(this, [this](float v) { sfxVolumeChanged(v); });
  DataController::musicVolumeChanged.add(this, [this](float v) { musicVolumeChanged(v); });
}

void GameplaySoundController::onDisable() {
  DataController::sfxVolumeChanged.remove(this);
  DataController::musicVolumeChanged.remove(this);
}

void GameplaySoundController::start() {
  CreatePool();
  if (!musicSounds.empty() && audioMusic) {
    audioMusic->loop = true;
    audioMusic->volume = 0.6f;
    audioMusic->clip =
        musicSounds[std::size_t(engine().random().range(0, int(musicSounds.size())))];
    audioMusic->play();
  }
  CreateChatter();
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
  voice.setActive(false);
  auto& source = voice.addComponent<engine::AudioSource>();
  source.playOnAwake = false;
  source.volume = 0.15f;
  if (audioMusic) source.outputAudioMixerGroup = audioMusic->outputAudioMixerGroup;
  voice.setActive(true);
  chatter = source.handle<engine::AudioSource>();
}

GameAudioPool* GameplaySoundController::poolFor(AudioLibrary audioType) {
  auto it = audioList.find(audioType);
  if (it == audioList.end() || it->second >= pool.size()) return nullptr;
  return &pool[it->second];
}

void GameplaySoundController::playFromPool(AudioLibrary audioType) {
  if (auto* p = poolFor(audioType)) {
    p->play();
    return;
  }
  // Plays nothing; said once per kind so a repeated request doesn't flood the log.
  auto bit = std::size_t(audioType) % missingLogged_.size();
  if (missingLogged_.test(bit)) return;
  missingLogged_.set(bit);
  engine::Log::warning("GameplaySoundController: no audio pool for effect kind " +
                       std::to_string(int(audioType)));
}

void GameplaySoundController::sfxVolumeChanged(float newVolume) {
  sfxVolume = newVolume;
  for (auto& [type, i] : audioList) pool[i].setVolume(newVolume);
  for (auto& s : sfx_Audio)
    if (s) s->volume = newVolume;
}

void GameplaySoundController::musicVolumeChanged(float newVolume) {
  musicVolume = newVolume;
  if (audioMusic) audioMusic->volume = newVolume;
}
