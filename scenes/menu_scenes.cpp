/*
 * Builds the splash scene and the main menu in code: objects, screens and button callbacks are
 * made in one pass, and components such as SplashLoading and Mainmenu then work through the
 * handles stored in their fields. Both scenes add the long-lived objects and a hidden loading
 * screen, whose bar takes its length from the label's text. Pictures and music can be prepared on
 * other threads; the menu makes the pictures still missing and polls for the music. Order matters
 * in the menu builder: later children of the canvas cover earlier ones, and the button sounds and
 * MenuBot search screens that must already exist.
 */
#include "scenes/menu_scenes.h"

#include <cstdlib>
#include <future>
#include <mutex>
#include <utility>
#include <vector>
#include <string>

#include "ads/AdsController.h"
#include "audio/ButtonSound.h"
#include "audio/MenuSoundController.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "game/ApplicationController.h"
#include "SSO/SSOLauncher.h"
#include "SSO/SSOSettings.h"
#include "GamingApi/ApplicationFocusTracker.h"
#include "GamingApi/GamingAPIController.h"
#include "game/CoinController.h"
#include "game/DataController.h"
#include "scenes/assets/image.h"
#include "scenes/assets/registry.h"
#include "account/SSOManager.h"
#include "scenes/account_screens.h"
#include "scenes/sample_screen.h"
#include "scenes/asset_sounds.h"
#include "scenes/settings_panel.h"
#include "scenes/store.h"
#include "scenes/ui_kit.h"
#include "ui/AnalyticsInit.h"
#include "ui/Mainmenu.h"
#include "ui/MenuBot.h"
#include "ui/SettingsPanel.h"
#include "ui/SplashLoading.h"

namespace scenes {
namespace {

using engine::GameObject;
using glm::vec2;
namespace u = scenes::ui;

// Follows the percentage the progress loop writes into a label with a bar.
class ProgressBar : public engine::Component {
 public:
  engine::Handle<engine::Text> source;
  engine::Handle<engine::RectTransform> bar;
  // The text is the only link to the loop that reports progress: atof reads the leading number and
  // ignores what follows, so "45%" gives 0.45 and an empty label gives 0.
  void update() override {
    if (!source || !bar) return;
    float p = float(std::atof(source->text.c_str())) / 100.0f;
    // The bar's left anchor stays at 0, so the right anchor is the filled share of the track; the
    // clamp keeps it inside the track.
    bar->anchorMax.x = p < 0 ? 0 : p > 1 ? 1 : p;
  }
};

// Names the level the play button opens (the menu works it out when it starts,
// which comes first: the menu's component was added before this one).
class PlayCaption : public engine::Component {
 public:
  engine::Handle<engine::Text> label;
  void start() override {
    // Levels count from 0 inside the program and from 1 on screen, so a stored 0 reads "PLAY LEVEL
    // 1".
    if (label) label->text = "PLAY LEVEL " + std::to_string(ApplicationController::LastSelectedLevel() + 1);
  }
};

// The loading screen both scenes show: title, label, bar and a tip.
GameObject& buildLoadingScreen(GameObject& canvas, engine::Handle<engine::Text>& label) {
  // Makes the screen under the given canvas, returns its root hidden and sets `label` to the
  // percentage text, which the caller passes on to whichever component reports progress.
  auto& bg = u::image(canvas, "Loading", u::fill(), "", u::kNavy);
  u::image(bg.gameObject(), "Art", u::fill(), "splash", {0.55f, 0.6f, 0.7f, 1}).raycastTarget = false;
  auto& band = u::image(bg.gameObject(), "Band", {{0, 0}, {1, 0}, {0, 0}, {0, 230}, {0.5f, 0}}, "",
                        {0.02f, 0.04f, 0.1f, 0.82f});
  u::label(band.gameObject(), "Title", u::at({0.5f, 1}, {-250, -52}, {400, 60}, {0, 0.5f}), "LOADING...", 44,
           u::kGold, engine::HorizontalAlign::Left);
  auto& text = u::label(band.gameObject(), "Percent", u::at({0.5f, 1}, {250, -52}, {200, 60}, {1, 0.5f}), "", 44,
                        engine::Color(1), engine::HorizontalAlign::Right);
  auto& track = u::image(band.gameObject(), "Track", u::at({0.5f, 1}, {0, -112}, {760, 30}), "", {1, 1, 1, 0.15f});
  // Both horizontal anchors start at 0 with no extra width, so the bar is empty until ProgressBar
  // moves the right one.
  auto& fillBar = u::element(track.gameObject(), "Fill", {{0, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0.5f}});
  fillBar.gameObject().addComponent<engine::Image>().color = u::kGold;
  u::label(band.gameObject(), "Tip", u::at({0.5f, 0}, {0, 46}, {1100, 40}),
           "Tip: drag to curve the shot, release to shoot. Beat the keeper in the duel!", 24, {0.8f, 0.85f, 1, 1});
  auto& pb = bg.gameObject().addComponent<ProgressBar>();
  pb.source = text.handle<engine::Text>();
  pb.bar = fillBar.handle<engine::RectTransform>();
  label = text.handle<engine::Text>();
  // Hidden until the caller's component shows it.
  bg.gameObject().setActive(false);
  return bg.gameObject();
}

// Starts the menu music once its clip is made (it is made off the main thread,
// so the menu takes input before the music is ready).
class MusicWhenReady : public engine::Component {
 public:
  std::shared_future<std::shared_ptr<engine::AudioClip>> clip;
  engine::Handle<engine::AudioSource> source;
  void update() override {
    // A wait of zero only asks whether the clip is done, so no frame is held up. The validity
    // check comes first because waiting on an empty future is undefined.
    if (!clip.valid() || clip.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    if (auto* s = source.get()) {
      s->clip = clip.get();
      s->loop = true;
      s->play();
    }
    // Ends the polling even when the source is gone; left enabled, this would restart the music on
    // every frame.
    setEnabled(false);
  }
};

// Makes the menu's sound object and gives the canvas's buttons their click sounds. Call it once
// all the screens are built, as a button added later gets no sound from here.
void buildMenuSound(engine::Engine& e, GameObject& canvas) {
  GameObject& go = e.createObject("Menu Sound");
  auto& music = go.addComponent<engine::AudioSource>();
  // The source has no clip yet; MusicWhenReady starts it.
  music.playOnAwake = false;
  auto& ctl = go.addComponent<MenuSoundController>();
  ctl.menuMusicSource = music.handle<engine::AudioSource>();
  const std::pair<AudioLibrary, const char*> pools[] = {
      {AudioLibrary::ButtonClick, "click"}, {AudioLibrary::BackClick, "back"}, {AudioLibrary::PlayBtn, "play"}};
  // Each pool holds a single clip, whose asset name doubles as the pool's name.
  for (auto& [type, name] : pools) {
    MenuAudioPool pool;
    pool.type = type;
    pool.name = name;
    pool.clips = {assetClip(name)};
    pool.minInterval = 0.05f;
    ctl.pool.push_back(pool);
  }
  auto& later = go.addComponent<MusicWhenReady>();
  later.clip = assetClipAsync("music_menu");
  later.source = music.handle<engine::AudioSource>();
  // Every button clicks; the ones that start play chime, the ones that close go back.
  for (auto* b : canvas.getComponentsInChildren<engine::Button>(true)) {
    if (b->gameObject().getComponent<ButtonSound>()) continue;  // the store gives its own
    // The object name picks the sound, so renaming a button can change what it plays. Names on
    // neither list keep the default Type of ButtonSound. The rfind at position 0 is a "starts
    // with" test that catches all the islands.
    const std::string& n = b->gameObject().name();
    auto& sound = b->gameObject().addComponent<ButtonSound>();
    if (n == "PlayButton" || n.rfind(kIslandPrefix, 0) == 0 || n == "Hockey" || n == "GoalKeeper")
      sound.Type = AudioLibrary::PlayBtn;
    else if (n == "Close" || n == "Back" || n == "Done")
      sound.Type = AudioLibrary::BackClick;
  }
}

// The menu's first-frame pictures: sprite name and asset name.
std::vector<std::pair<std::string, std::string>> menuPictures() {
  // The two names can differ: the sprite "circle" comes from the asset "ui/circle". Preparation
  // uses the asset name, the sprite registry the first one.
  std::vector<std::pair<std::string, std::string>> p = {
      {"sea", "sea"}, {"circle", "ui/circle"}, {"button/blue", "ui/button_blue"},
      {"button/green", "ui/button_green"}, {"icon/coin", "icon/coin"}, {"icon/cart", "icon/cart"},
      {"icon/settings", "icon/settings"}};
  for (int k = 0; k < assets::kIslandCount; ++k) {
    p.emplace_back("island/" + std::to_string(k), "island/" + std::to_string(k));
    // The "/selected" name must match the one the menu builder puts in HighlightedIsland.
    p.emplace_back("island/" + std::to_string(k) + "/selected", "island_highlight/" + std::to_string(k));
  }
  return p;
}

// The picture jobs under way or done. The mutex guards the list, so that two callers cannot both
// start the jobs.
struct Preparation {
  std::mutex mutex;
  std::vector<std::future<void>> jobs;
};
Preparation& preparation() {
  // The asset tables first, so they outlive the jobs that fill them (see asset_sounds).
  static const bool tablesFirst = assets::hasImage("");
  (void)tablesFirst;
  // Statics are destroyed in reverse order and the futures of std::async wait in their
  // destructors, so at exit the jobs finish before the tables go.
  static Preparation p;
  return p;
}

// Objects that live for the whole run; later copies remove themselves.
void addSurvivors(engine::Engine& e) {
  // Both scenes call this, so either can be the first one opened.
  e.createObject("ApplicationController").addComponent<ApplicationController>();
  e.createObject("AdsController").addComponent<AdsController>();
  addBackendClient(e);
}

// Islands across the map, left to right along a winding route.
constexpr vec2 kIslandAt[] = {{-470, -120}, {-300, 70}, {-120, -90}, {50, 95}, {215, -95}, {370, 80}, {500, -110}};

}  // namespace

// Starts the decoding of the menu's pictures and returns without waiting. A list that is not empty
// means an earlier call started it, so repeated calls do nothing.
void prepareMenuPictures() {
  Preparation& p = preparation();
  std::lock_guard lock(p.mutex);
  if (!p.jobs.empty()) return;
  auto pictures = menuPictures();
  // A few threads, each taking every fourth picture.
  for (std::size_t t = 0; t < 4; ++t)
    p.jobs.push_back(std::async(std::launch::async, [pictures, t] {
      // Thread 1 takes pictures 1, 5, 9 and so on, so no two threads ask for the same entry. The
      // list is captured by copy because the function returns while the jobs still run. The
      // returned image is dropped: the call is made to fill the asset tables.
      for (std::size_t k = t; k < pictures.size(); k += 4) assets::image(pictures[k].second);
    }));
}

void addBackendClient(engine::Engine& e) {
  // The search includes inactive objects, so a client that is merely switched off is not built
  // twice.
  if (e.findObjectOfType<GamingAPI::GamingAPIController>(true)) return;
  // Nothing wakes before its fields are set.
  engine::Engine::BuildGuard guard(e);
  // The launcher comes first: its login hook must be in place before the
  // controller starts the manager.
  auto& backend = Tessra::SSO::SSOLauncher::Build(e);
  auto& controller = backend.addComponent<GamingAPI::GamingAPIController>();
  controller.gameKey = GamingAPI::GamingAPIConfig::Settings().gameKey;
  try {
    // If this throws, clientId keeps its default and the rest of the client is still built.
    controller.clientId = Tessra::SSO::SSOSettings::fromSettingsFile().clientId;
  } catch (const std::exception&) {
    // Start-up has reported a bad section already; the accessor logs the missing id.
  }
  backend.addComponent<GamingAPI::ApplicationFocusTracker>();
}

// Builds the opening scene: the splash picture, the hidden loading screen and the component that
// leads from one to the other.
void buildSplashScene(engine::Engine& e) {
  addSurvivors(e);
  assetClipAsync("music_menu");  // ready by the time the menu opens
  e.createObject("AnalyticsInit").addComponent<AnalyticsInit>();

  auto& canvas = u::canvas(e, "Canvas", 0, true);
  GameObject& root = canvas.gameObject();
  auto& splash = u::image(root, "Splash", u::fill(), "splash");
  engine::Handle<engine::Text> label;
  // Built after the splash picture, so it covers the picture once shown.
  GameObject& loading = buildLoadingScreen(root, label);

  auto& s = e.createObject("SplashLoading").addComponent<SplashLoading>();
  s.Splash = splash.gameObject().handle();
  s.Loading = loading.handle();
  s.m_Text = label;
  s.m_Wait = 0.5f;
}

// Builds the whole menu, hidden panels included, so that opening one later only switches it on.
// Settings, store, account, consent and loading screens hang on the canvas root and not on
// menuRoot, which lets the store hide the menu without hiding them.
void buildMainMenuScene(engine::Engine& e) {
  {
    // Made on this thread unless prepareMenuPictures already made them.
    auto& reg = engine::SpriteRegistry::get(e);
    for (auto& [sprite, asset] : menuPictures()) {
      // A sprite registered on an earlier visit to the menu is kept.
      if (reg.find(sprite)) continue;
      const assets::Image& img = assets::image(asset);
      reg.add(sprite, engine::Sprite{img.width, img.height, img.rgba});
    }
  }
  addSurvivors(e);
  e.createObject("DataController").addComponent<DataController>();
  GameObject& sun = e.createObject("Sun");
  sun.transform().setEulerAngles({40, 30, 0});
  sun.addComponent<engine::Light>().shadows = false;

  auto& canvas = u::canvas(e, "Canvas", 0, true);
  GameObject& root = canvas.gameObject();
  auto& menuObj = e.createObject("Mainmenu");
  auto& menu = menuObj.addComponent<Mainmenu>();
  // The button callbacks hold this handle and not a pointer: once the menu is destroyed get()
  // gives null and a click does nothing.
  auto mh = menu.handle<Mainmenu>();
  menu.SelectedColor = {1, 1, 1, 1};
  menu.DisabledColor = {0.32f, 0.36f, 0.45f, 1};

  // Everything but the store and the overlays, hidden while the store shows its 3D preview.
  GameObject& menuRoot = u::element(root, "MenuRoot", u::fill()).gameObject();
  u::image(menuRoot, "Sea", u::fill(), "sea");

  // ---- play menu: the level map and the play button
  auto& play = u::element(menuRoot, "PlayMenuPanel", u::fill());
  menu.PlayMenuPanel = play.gameObject().handle();
  auto& map = u::element(play.gameObject(), "Map", u::at({0.5f, 0.5f}, {0, -10}, {1280, 420}));
  // The route between islands, as dots.
  for (int k = 0; k + 1 < int(std::size(kIslandAt)); ++k) {
    // Four dots at the inner fifths of each leg, leaving the ends to the islands: from (-470,
    // -120) to (-300, 70) the first lands at (-436, -82).
    for (int d = 1; d < 5; ++d) {
      vec2 p = kIslandAt[k] + (kIslandAt[k + 1] - kIslandAt[k]) * (float(d) / 5.0f);
      u::image(map.gameObject(), "Route", u::at({0.5f, 0.5f}, p, {12, 12}), "circle", {1, 1, 1, 0.7f}).raycastTarget = false;
    }
  }
  // Kept in island order for MenuBot.
  std::vector<engine::Handle<engine::Button>> islandButtons;
  for (int k = 0; k < assets::kIslandCount; ++k) {
    // The index k ties together position, picture and the level passed to OnClickSelect. kIslandAt
    // needs an entry for each island, so raising kIslandCount means adding positions there.
    auto& b = u::button(map.gameObject(), kIslandPrefix + std::to_string(k), u::at({0.5f, 0.5f}, kIslandAt[k], {170, 170}),
                        "island/" + std::to_string(k), "", 0, [mh, k] {
                          if (auto* m = mh.get()) m->OnClickSelect(k);
                        });
    auto* img = b.gameObject().getComponent<engine::Image>();
    // Clicks on the nearly transparent parts of the picture, with alpha under 0.1, do not count as
    // hits on the island.
    img->alphaHitTestMinimumThreshold = 0.1f;
    // Image and highlight name are added in the same pass, so both lists share the island's index.
    menu.IslandImages.push_back(img->handle<engine::Image>());
    menu.HighlightedIsland.push_back("island/" + std::to_string(k) + "/selected");
    islandButtons.push_back(b.handle<engine::Button>());
    auto& tag = u::image(b.gameObject(), "Tag", u::at({0.5f, 0}, {0, -6}, {120, 40}), "button/blue");
    // The tag is only a caption and must not catch the pointer itself.
    tag.raycastTarget = false;
    u::label(tag.gameObject(), "Number", u::fill(), "LEVEL " + std::to_string(k + 1), 20);
  }
  auto& playButton = u::button(play.gameObject(), "PlayButton", u::at({0.5f, 0}, {0, 70}, {340, 100}), "button/green",
                               "PLAY", 38, [mh] {
                                 if (auto* m = mh.get()) m->Play();
                               });
  // Relies on the button having a child named "Caption" with a Text; neither lookup is checked for
  // null.
  playButton.gameObject().addComponent<PlayCaption>().label =
      playButton.gameObject().transform().find("Caption")->gameObject().getComponent<engine::Text>()->handle<engine::Text>();
  u::button(play.gameObject(), "QuickMatchButton", u::at({1, 0}, {-170, 70}, {260, 84}), "button/blue", "QUICK MATCH", 26,
            [mh] {
              if (auto* m = mh.get()) m->PlayGame();
            });
  u::button(play.gameObject(), "PrivacyButton", u::at({0, 0}, {130, 40}, {220, 44}), "", "Privacy policy", 20, [mh] {
    if (auto* m = mh.get()) m->Privacypolicy();
  }).gameObject().getComponent<engine::Image>()->color = {0, 0, 0, 0.35f};

  // ---- top bar: coins, title, settings and store
  auto& bar = u::image(menuRoot, "TopBar", {{0, 1}, {1, 1}, {0, 0}, {0, 96}, {0.5f, 1}}, "", {0.02f, 0.05f, 0.14f, 0.55f});
  u::label(bar.gameObject(), "Title", u::fill(), "RINKSHOT", 52, u::kGold);
  auto& coinBox = u::image(bar.gameObject(), "CoinBox", u::at({0, 0.5f}, {30, 0}, {210, 60}, {0, 0.5f}), "",
                           {0, 0, 0, 0.4f});
  u::image(coinBox.gameObject(), "Coin", u::at({0, 0.5f}, {34, 0}, {44, 44}), "icon/coin");
  auto& coins = u::label(coinBox.gameObject(), "Coins", u::at({0, 0.5f}, {66, 0}, {140, 50}, {0, 0.5f}), "0", 32,
                         engine::Color(1), engine::HorizontalAlign::Left);
  coinBox.gameObject().addComponent<CoinController>()._CoinText = coins.handle<engine::Text>();

  // ---- quick match: the two shortcut scenes
  auto& quick = u::image(menuRoot, "MainmenuPanel", u::fill(), "", {0, 0, 0, 0.55f});
  menu.MainmenuPanel = quick.gameObject().handle();
  auto& card = u::card(quick.gameObject(), "Card", u::at({0.5f, 0.5f}, {0, -20}, {620, 400}), "QUICK MATCH");
  u::button(card.gameObject(), "Hockey", u::at({0.5f, 0.5f}, {0, 0}, {380, 88}), "button/green", "STRIKER", 32, [mh] {
    if (auto* m = mh.get()) m->Hockey();
  });
  u::button(card.gameObject(), "GoalKeeper", u::at({0.5f, 0.5f}, {0, -110}, {380, 88}), "button/orange", "GOALKEEPER", 32,
            [mh] {
              if (auto* m = mh.get()) m->GoalKeeper();
            });
  // Swaps the two panels directly, without going through Mainmenu. Each handle is tested by
  // itself, so one missing panel does not stop the other from switching.
  u::button(card.gameObject(), "Back", u::at({0, 1}, {44, -42}, {60, 60}), "icon/arrow_left", "", 0,
            [q = quick.gameObject().handle(), p = play.gameObject().handle()] {
              if (q) q->setActive(false);
              if (p) p->setActive(true);
            });
  // Hidden only after its buttons are made; buildMenuSound still finds them, since it searches
  // inactive children too.
  quick.gameObject().setActive(false);

  // ---- settings
  SettingsPanel& settings = buildSettingsPanel(root, menuObj);
  // The panel is reached through a handle for the same reason as the menu.
  auto sph = settings.handle<SettingsPanel>();
  u::button(bar.gameObject(), "SettingsButton", u::at({1, 0.5f}, {-50, 0}, {64, 64}), "icon/settings", "", 0, [sph] {
    if (auto* p = sph.get()) p->SettingsPanelStatus(true);
  });

  // ---- store (hides the menu while it shows)
  StoreSetup ss;
  ss.canvas = &root;
  // The part the store hides while it is open, which is why the top bar and the map sit under
  // menuRoot.
  ss.gameplayPanel = &menuRoot;
  ss.gameplaySounds = false;
  Storemanager& store = buildStore(e, ss);
  GameObject& storeButton = addStoreButton(bar.gameObject(), store, {1, 0.5f}, {-134, 0}, 68);

  // ---- the player account: its button in the top bar, its screens over the menu
  SSOManager& account = buildMenuAccount(e, root, bar.gameObject());
  // The developers' corner: the backend sample screen, when the settings or a developer login enable it.
  engine::Handle<engine::Button> sampleButton;
  // Stays null when the sample screen is off; the MenuBot wiring below accepts that.
  GameObject* sample = nullptr;
  if (sampleScreenInMenu) {
    sample = &buildSampleScreen(root);
    // Beside the privacy link, in its quiet style: clear of the islands and their tags.
    auto& b = u::button(play.gameObject(), "SampleScreenButton", u::at({0, 0}, {340, 40}, {180, 44}), "", "BACKEND",
                        20, [s = sample->handle()] { engine::setActive(s, true); });
    b.gameObject().getComponent<engine::Image>()->color = {0, 0, 0, 0.35f};
    sampleButton = b.handle<engine::Button>();
  }

  // ---- consent, over everything on first launch
  auto& consent = u::image(root, "Consent", u::fill(), "", {0, 0, 0, 0.7f});
  menu.Consent = consent.gameObject().handle();
  auto& cCard = u::card(consent.gameObject(), "Card", u::at({0.5f, 0.5f}, {0, 0}, {760, 440}), "BEFORE YOU PLAY");
  auto& body = u::label(cCard.gameObject(), "Body", u::at({0.5f, 0.5f}, {0, 30}, {640, 180}),
                        "We keep your coins, levels and settings on this device, and show optional "
                        "video ads that you choose to watch for rewards. Read how we handle your data "
                        "in our privacy policy.",
                        24, u::kInk);
  body.wrap = true;
  // The reference is kept because MenuBot presses this button too.
  auto& accept = u::button(cCard.gameObject(), "Accept", u::at({0.5f, 0}, {120, 70}, {240, 80}), "button/green", "ACCEPT",
                           32, [mh] {
                             if (auto* m = mh.get()) m->ConsentAccept();
                           });
  u::button(cCard.gameObject(), "Privacy", u::at({0.5f, 0}, {-140, 70}, {260, 80}), "button/blue", "PRIVACY POLICY", 22,
            [mh] {
              if (auto* m = mh.get()) m->Privacypolicy();
            });
  consent.gameObject().setActive(false);

  // ---- loading screen, over everything once a level is chosen
  engine::Handle<engine::Text> loadingLabel;
  // The last screen added to the canvas, hence above even the consent panel.
  GameObject& loading = buildLoadingScreen(root, loadingLabel);
  menu.Loading = loading.handle();
  menu.m_TextLoading = loadingLabel;

  // Runs here because every screen with buttons has been built by now.
  buildMenuSound(e, root);

  // The rest only hands MenuBot the buttons it is to press. They are found by object path, so
  // renaming or moving one of these objects means changing its path here.
  if (MenuBot::enabled) {
    auto& bot = e.createObject("MenuBot").addComponent<MenuBot>();
    bot.consentButton = accept.handle<engine::Button>();
    bot.islandButtons = islandButtons;
    // A path that leads nowhere gives an empty handle, but an object that is found must carry a
    // Button, as that pointer is used unchecked.
    auto button = [&](const char* path) {
      engine::Transform* t = store.StorePanel->transform().find(path);
      return t ? t->gameObject().getComponent<engine::Button>()->handle<engine::Button>() : engine::Handle<engine::Button>();
    };
    bot.storeButton = storeButton.getComponent<engine::Button>()->handle<engine::Button>();
    bot.puckTab = button("Shelf/PucksTab");
    bot.puckItem = button("Shelf/PuckStorePanel/Item3");
    bot.storeClose = button("Side/Close");
    // The login button and screen are optional, so their handles stay empty when the account has
    // none.
    if (auto* b = account.LoginButton ? account.LoginButton->getComponent<engine::Button>() : nullptr)
      bot.loginButton = b->handle<engine::Button>();
    if (engine::Transform* t = account.LoginScreen ? account.LoginScreen->transform().find("Card/Face/Login") : nullptr)
      bot.loginConfirm = t->gameObject().getComponent<engine::Button>()->handle<engine::Button>();
    // The tolerant lookup: a null object, an unknown path or a missing Button each give an empty
    // handle. A null path means the object itself, as for the profile button.
    auto buttonOf = [](engine::GameObject* go, const char* path) {
      engine::Transform* t = go ? (path ? go->transform().find(path) : &go->transform()) : nullptr;
      auto* b = t ? t->gameObject().getComponent<engine::Button>() : nullptr;
      return b ? b->handle<engine::Button>() : engine::Handle<engine::Button>();
    };
    bot.profileButton = buttonOf(account.ProfileButton.get(), nullptr);
    bot.profilePicture = account.ProfileMenu;
    bot.deleteButton = buttonOf(account.Deletebutton.get(), nullptr);
    bot.deleteCancel = buttonOf(account.DeletePopup.get(), "Card/Face/Cancel");
    bot.profileClose = buttonOf(account.ProfileScreen.get(), "Card/Face/Close");
    bot.rewardsButton = buttonOf(account.ProfileScreen.get(), "Card/Face/Rewards");
    bot.rewardsClose = buttonOf(account.ClaimRewards.get(), "Card/Face/Close");
    bot.sampleButton = sampleButton;
    // Only buttons that exist are added, so without a sample screen the list stays empty.
    for (const char* op : {"Operations/Xp10", "Operations/ClaimedList", "Operations/Rank"})
      if (auto b = buttonOf(sample, op)) bot.sampleActions.push_back(b);
  }
}

}  // namespace scenes
