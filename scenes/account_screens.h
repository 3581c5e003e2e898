#pragma once
// The account screens of the main menu and of the level scenes, in the menus' kit.

#include "engine/engine.h"

class SSOManager;
class SSOGameplay;

namespace scenes {

// The menu's account manager with its login, profile, delete and claim screens
// over `root`, and its login / profile button in the top bar.
SSOManager& buildMenuAccount(engine::Engine& e, engine::GameObject& root, engine::GameObject& bar);
// A level's account hooks with their login and claim screens over `root`, and a
// rewards button on the heads-up display.
SSOGameplay& buildLevelAccount(engine::Engine& e, engine::GameObject& root, engine::GameObject& hud);

}  // namespace scenes
