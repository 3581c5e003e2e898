#include "game/ApplicationController.h"

#include "engine/instance.h"
#include "game/DataController.h"

ApplicationController* ApplicationController::instance() {
  return engine::recordedOrFirst(_instance);
}

void ApplicationController::awake() {
  // One copy lives for the whole process; a later scene's copy removes itself.
  if (_instance && _instance.get() != this) {
    engine().destroy(gameObject());
    return;
  }
  _instance = handle<ApplicationController>();
  engine().dontDestroyOnLoad(gameObject());
}

void ApplicationController::onDestroy() {
  if (_instance.get() == this) _instance.reset();
}

int ApplicationController::LastSelectedLevel() {
  return DataController::lastSelectedLevel();
}
void ApplicationController::setLastSelectedLevel(int v) {
  DataController::setLastSelectedLevel(v);
}

int ApplicationController::SelectedInventoryItemPuck() {
  return DataController::lastSelectedInventoryItemPuck();
}
void ApplicationController::setSelectedInventoryItemPuck(int v) {
  DataController::setLastSelectedInventoryItemPuck(v);
}

int ApplicationController::SelectedInventoryItemHockey() {
  return DataController::lastSelectedInventoryItemHockey();
}
void ApplicationController::setSelectedInventoryItemHockey(int v) {
  DataController::setLastSelectedInventoryItemHockey(v);
}
