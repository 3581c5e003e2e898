#pragma once
// The fixture shared by the level-side component tests (game/, audio/, ui/): a
// clean selection state and store events, the silent device, small builders.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/ui.h"
#include "game/DataController.h"
#include "game/GameController.h"
#include "tests/support/runner.h"

namespace testing_support {

inline std::shared_ptr<engine::AudioClip> clip(const std::string& name) {
  return engine::AudioClip::fromFloat(name, 8000, 1, std::vector<float>(80, 0.0f));
}

template <class T>
engine::Handle<T> h(T& c) {
  return c.template handle<T>();
}

class SupportTest : public EngineFixture {
 protected:
  SupportTest() {
    GameController::gameStatus = GameController::GameStatus::InGame;
    eng().setTimeScale(1);
  }
  void TearDown() override {
    EngineFixture::TearDown();
    DataController::coinsChanged.clear();
    DataController::sfxVolumeChanged.clear();
    DataController::musicVolumeChanged.clear();
    GameController::gameStatus = GameController::GameStatus::InGame;
  }

  engine::SilentAudioDevice& device() { return *engine::AudioSystem::get(eng()).silentDevice(); }
  std::vector<std::string> playedClips() {
    std::vector<std::string> out;
    for (auto& p : device().played()) out.push_back(p.clip);
    return out;
  }

  DataController& addStore() { return eng().createObject("Data").addComponent<DataController>(); }

  engine::Text& addText(const std::string& name, engine::GameObject* parent = nullptr) {
    return eng().createObject(name, parent).addComponent<engine::Text>();
  }

  // Build list 0..5, each scene marked by a root object "scene N"; the builder
  // of `level` (if any) adds the case's own objects.
  void addScenes(std::function<void(engine::Engine&, int)> level = nullptr) {
    if (eng().sceneCount() > 0) return;
    for (int i = 0; i < 6; ++i)
      eng().addScene("scene" + std::to_string(i), [this, i, level](engine::Engine& e) {
        ++builds[std::size_t(i)];
        e.createObject("scene " + std::to_string(i));
        if (level) level(e, i);
      });
  }
  std::vector<int> builds = std::vector<int>(6, 0);  // times each scene was built
};

}  // namespace testing_support
