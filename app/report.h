#pragma once
// The run report written at exit (--report FILE): where the game is and how the
// level went.

#include <string>

namespace engine {
class Engine;
}

namespace app {

// JSON text: scene (active build index), sceneName, countspawn, hockeyshots,
// goalshot, coins, unlocked (unlocked level numbers), result ("complete",
// "fail" or "none": the result panel showing), login (the sign-on state
// "Failed", "Success" or "LoggedOut"; "none" without a sign-on client), user (the
// logged-in user's name, or ""), backend (per backend operation, the requests
// "sent" and those that "succeeded"), errors (error lines logged).
std::string runReport(engine::Engine& e);

}  // namespace app
