/*
 * Routes a button's click to the pool of the chosen kind, in the level or the menu controller.
 */
#include "audio/ButtonSound.h"

#include "audio/GameplaySoundController.h"
#include "audio/MenuSoundController.h"
#include "engine/ui.h"

void ButtonSound::start() {
  if (auto* button = gameObject().getComponent<engine::Button>()) {
    // A handle, not this: a click after the component is gone does nothing.
    auto self = handle<ButtonSound>();
    button->onClick.add([self] {
      if (auto* s = self.get()) s->OnClick();
    });
  }
}

void ButtonSound::OnClick() {
  if (Gameplay) {
    if (auto* c = GameplaySoundController::instance()) c->playFromPool(Type);
  } else if (auto* c = MenuSoundController::instance()) {
    c->playFromPool(Type);
  }
}
