#pragma once
// The splash scene (build index 0) and the main menu scene (build index 1).

namespace engine {
class Engine;
}

namespace scenes {

void buildSplashScene(engine::Engine& e);
void buildMainMenuScene(engine::Engine& e);

// The backend client's persistent object (the controller, the play-time tracker and
// the sign-on launcher, with the AuthManager on a child), unless it exists already.
void addBackendClient(engine::Engine& e);

// Starts making the main menu's pictures on threads of their own, so they are
// ready when the menu first draws (call while the window opens).
void prepareMenuPictures();

// Object names tests and the bot look for.
inline constexpr const char* kIslandPrefix = "Island";  // "Island0" .. "Island6"

}  // namespace scenes
