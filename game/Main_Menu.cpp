/*
 * Turns menu actions into scene loads relative to the active scene's index.
 */
#include "game/Main_Menu.h"

void Main_Menu::PlayGame() {
  engine().loadScene(engine().activeSceneIndex() + 1);
}

void Main_Menu::GoalKeeper() {
  engine().loadScene(engine().activeSceneIndex() + 2);
}

void Main_Menu::QuitGame() {
  engine().quit();
}
