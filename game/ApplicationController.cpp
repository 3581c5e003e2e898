/*
 * Forwards the level, puck and hockey selections to DataController's static accessors, so they
 * persist without an instance of either class. No copy is kept here.
 */
#include "game/ApplicationController.h"

#include "engine/instance.h"
#include "game/DataController.h"

ApplicationController* ApplicationController::instance() {
  return engine::recordedOrFirst(_instance);
}

// Gives 2 when nothing has been stored yet; SelectedLevel is a separate value and is not
// consulted.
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
