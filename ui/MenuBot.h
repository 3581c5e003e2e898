#pragma once
// The menu side of the autoplay bot: it taps the real buttons through the
// pointer, the way a player would: accept consent if asked, then the island of
// the level to play.

#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"

class MenuBot : public engine::Component {
 public:
  // Set by the game's --autoplay; the menu scene adds the bot only then.
  static inline bool enabled = false;
  // The island the bot picks (0-based level number).
  static inline int level = 0;
  // Whether this run has a login to use (set when the settings configure one).
  static inline bool login = false;
  // The account tour (--account-tour, for screenshots) instead of a level: the menu
  // logged out, the login screen, the menu logged in with the picture, the profile
  // screen, the delete confirmation, the rewards screen and the backend sample screen
  // with results, each
  // marked as a moment ("account-..."); then the game quits.
  static inline bool accountTour = false;

  engine::Handle<engine::Button> consentButton;
  std::vector<engine::Handle<engine::Button>> islandButtons;
  // The store visit: open it, switch to the pucks, look at one, close it.
  engine::Handle<engine::Button> storeButton;
  engine::Handle<engine::Button> puckTab;
  engine::Handle<engine::Button> puckItem;
  engine::Handle<engine::Button> storeClose;
  // The login: the top bar's button, then the login screen's.
  engine::Handle<engine::Button> loginButton;
  engine::Handle<engine::Button> loginConfirm;
  float loginWait = 20.0f;  // real seconds the bot waits for the login to finish
  // What the account tour taps and waits for.
  engine::Handle<engine::Button> profileButton;
  engine::Handle<engine::RawImage> profilePicture;  // on the profile button, once loaded
  engine::Handle<engine::Button> deleteButton;
  engine::Handle<engine::Button> deleteCancel;
  engine::Handle<engine::Button> rewardsButton;  // on the profile screen
  engine::Handle<engine::Button> rewardsClose;
  engine::Handle<engine::Button> profileClose;
  engine::Handle<engine::Button> sampleButton;
  std::vector<engine::Handle<engine::Button>> sampleActions;  // pressed to fill the results
  float pause = 0.8f;  // real seconds between taps, so a watcher sees each step

  void start() override;

  // Presses and releases the pointer over the button's centre (two frames).
  static engine::Sequence Tap(engine::Handle<engine::Button> button);

 private:
  engine::Sequence Run();
  engine::Sequence AccountTour();
  engine::Sequence Show(engine::Handle<engine::Button> button, const char* moment);
};
