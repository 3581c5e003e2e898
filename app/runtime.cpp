#include "app/runtime.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <nlohmann/json.hpp>

#include "ads/Ad_Ids.h"
#include "ads/ScreenAdPresenter.h"
#include "account/DeveloperCorner.h"
#include "game/WebPages.h"
#include "scenes/sample_screen.h"
#include "scenes/asset_textures.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/font.h"
#include "engine/http.h"
#include "engine/picture.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/settings.h"
#include "engine/ui.h"
#include "scenes/autoplay.h"
#include "scenes/build_list.h"
#include "scenes/menu_scenes.h"
#include "scenes/save_notice.h"
#include "ui/MenuBot.h"
#include "ui/SettingsPanel.h"
#include "app/report.h"
#include "GamingApi/BackendSettings.h"
#include "GamingApi/GamingAPIConfig.h"
#include "SSO/SSOLauncher.h"
#include "SSO/SSOSettings.h"

namespace app {
namespace {

void say(const std::string& line) { std::fprintf(stderr, "rinkshot: %s\n", line.c_str()); }

}  // namespace

Runtime::Runtime(Options options) : options_(std::move(options)) {}

Runtime::~Runtime() {
  adPresenter_.reset();
  // Scene objects go before the devices they draw and sound through.
  engine_.reset();
}

int Runtime::run() {
  if (int rc = setUp(); rc != 0) return rc;
  loop();
  settle();
  quitAndDrain();
  return writeReport() ? 0 : 1;
}

int Runtime::setUp() {
  if (!options_.logFile.empty() && !engine::Log::setFile(options_.logFile)) {
    say("--log: cannot write " + options_.logFile);
    return 2;
  }
  if (!options_.reportFile.empty() && !std::ofstream(options_.reportFile, std::ios::app)) {
    say("--report: cannot write " + options_.reportFile);
    return 2;
  }
  if (!options_.settingsFile.empty()) {
    try {
      engine::Settings::load(options_.settingsFile);
    } catch (const std::exception& e) {
      say(std::string("--settings: ") + e.what());
      return 2;
    }
  }
  if (!options_.momentsDir.empty() && options_.headless) {
    say("--moments: needs a window; leave out --headless (use xvfb-run -a without a display)");
    return 2;
  }
  if ((!options_.screenshot.empty() || options_.screenshotEvery > 0) && options_.headless) {
    say("--screenshot: needs a window; leave out --headless (use xvfb-run -a without a display)");
    return 2;
  }
  if (!options_.headless && !engine::Window::displayAvailable()) {
    say("no display to open a window on; run with --headless, or under a virtual display: "
        "xvfb-run -a build/bin/rinkshot");
    return 1;
  }

  std::string dataDir = options_.dataDir.empty() ? defaultDataDir() : options_.dataDir;
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) {
    say((options_.dataDir.empty() ? "data directory " : "--data-dir: cannot create ") + dataDir +
        ": " + ec.message());
    return options_.dataDir.empty() ? 1 : 2;
  }

  engine_ = std::make_unique<engine::Engine>();
  engine::Engine& e = *engine_;
  e.application().persistentDataPath = dataDir;
  e.application().recordOnly = options_.headless;
  try {
    e.setPreferences(std::make_unique<engine::Preferences>(dataDir + "/prefs.db"));
  } catch (const engine::PreferencesError& ex) {
    say(ex.what());
    return 1;
  }
  if (options_.seed) e.random().seed(*options_.seed);
  // The deployment's addresses and trust settings, before anything can send.
  // Every section is checked here, so a malformed one stops start-up instead of the
  // first click that reads it.
  try {
    engine::Http::of(e).applySettings();
    GamingAPI::GamingAPIConfig::Configure(GamingAPI::BackendSettings::fromSettingsFile());
    auto sso = Tessra::SSO::SSOSettings::fromSettingsFile();
    if (sso.browserGiven) e.application().setBrowserCommand(sso.browser);
    // The autoplay bot logs in through the menu when a developer login is set.
    MenuBot::login = !sso.developerLogin.empty();
    scenes::sampleScreenInMenu = DeveloperCornerEnabled(!sso.developerLogin.empty());
    Ad_Ids::fromSettings();
    PrivacyPolicyUrl();
  } catch (const std::exception& ex) {
    std::string what = ex.what();
    const std::string& file = engine::Settings::origin();
    if (what.find(file) == std::string::npos) what = "settings file " + file + ": " + what;
    say("--settings: " + what);
    return 2;
  }
  e.screenWidth = options_.width;
  e.screenHeight = options_.height;
  e.renderScale = options_.renderScale ? *options_.renderScale
                                       : e.prefs().getFloat(SettingsPanel::kRenderScaleKey, 1.0f);

  // Interface text is laid out with the real font in every mode, so headless
  // runs place it where windowed runs draw it.
  try {
    engine::UISystem::get(e).setFontMetrics(engine::makeFontMetrics());
  } catch (const std::exception& ex) {
    say(ex.what());
    return 1;
  }
  scenes::registerScenes(e);
  scenes::SaveNotice::install(e);
  auto has = [&](const char* flag) {
    return std::find(options_.extra.begin(), options_.extra.end(), flag) != options_.extra.end();
  };
  if (has("--account-tour")) {
    MenuBot::enabled = true;
    MenuBot::accountTour = true;
  } else if (has("--autoplay")) {
    MenuBot::enabled = true;
    scenes::Autoplay::Options bot;
    if (options_.seed) bot.seed = std::uint32_t(*options_.seed);
    // Stay on the last result panel once another level would not fit in the run.
    if (options_.seconds) bot.leavePanelsUntil = *options_.seconds - 75.0;
    scenes::Autoplay::install(e, bot);
  }
  Tessra::SSO::SSOLauncher::loginOnInit = has("--login");
  int start = -1;
  if (int rc = resolveScene(start); rc != 0) return rc;
  // The menu's pictures are made while the window and renderer start.
  if (!options_.headless && (start == 0 || start == 1)) scenes::prepareMenuPictures();
  if (!options_.headless && !openDevices()) return 1;
  // The backend client lives from launch, also when the run starts past the splash
  // (the renderer's test scene runs alone).
  if (start != e.sceneIndex("test")) scenes::addBackendClient(e);
  e.openScene(start);
  return 0;
}

int Runtime::resolveScene(int& index) {
  engine::Engine& e = *engine_;
  const std::string& s = options_.scene;
  if (s.empty()) {
    index = scenes::firstScene(e);
  } else if (s.find_first_not_of("0123456789") == std::string::npos) {
    // All of it: a number too large for an int is no scene either.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), index);
    if (ec != std::errc() || end != s.data() + s.size()) index = -1;
    // A number counts along the build order only.
    if (index >= e.sceneCount()) index = -1;
  } else {
    index = e.sceneIndex(s);
  }
  if (index < 0) {
    say("--scene: no scene \"" + s + "\" (give a build index below " +
        std::to_string(e.sceneCount()) + ", a scene name, or \"test\")");
    return 2;
  }
  return 0;
}

bool Runtime::openDevices() {
  engine::Engine& e = *engine_;
  engine::WindowOptions wo;
  wo.width = options_.width;
  wo.height = options_.height;
  wo.fullscreen = options_.fullscreen;
  wo.vsync = true;
  wo.gles = options_.gles;
  std::string error;
  auto window = engine::Window::open(e, wo, error);
  if (!window) {
    say(error + "; run with --headless, or under a virtual display: xvfb-run -a build/bin/rinkshot");
    return false;
  }
  window_ = &e.addService(std::move(window));
  try {
    engine::RendererOptions ro;
    ro.glesShaders = options_.gles;
    renderer_ = &e.addService(std::make_unique<engine::Renderer>(e, window_, ro));
  } catch (const std::exception& ex) {
    say(ex.what());
    return false;
  }
  renderer_->setTextureSource(&scenes::assetTexture);
  engine::Log::info("renderer: " + renderer_->glRendererName() + ", OpenGL " + renderer_->glVersion());
  // Sound is optional: without a card the silent device keeps the game going
  // (the audio system logs the one line that says so).
  engine::AudioSystem::get(e).openDefaultDevice();
  // Advertisements show as a panel in the window (headless runs play them unseen).
  adPresenter_ = ScreenAdPresenter::install(e);
  return true;
}

void Runtime::quitAndDrain() {
  engine::Engine& e = *engine_;
  if (!e.application().quitRequested()) e.quit();
  // What the last frames sent (the quit callbacks' included) still leaves; a dead
  // network holds the exit at most that long. One more frame then runs the
  // handlers of the answers that came in.
  engine::Http::drainBeforeQuit(e);
  e.step(0);
}

void Runtime::loop() {
  engine::Engine& e = *engine_;
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  double nextShot = options_.screenshotEvery;
  const double fixed = 1.0 / 60.0;
  while (!e.application().quitRequested()) {
    double dt = fixed;
    if (!options_.headless) {
      auto now = Clock::now();
      dt = std::chrono::duration<double>(now - last).count();
      last = now;
    }
    e.step(dt);
    auto moments = e.application().takeMoments();  // taken every frame, saved when asked
    bool done = (options_.frames && long(e.frameCount()) >= *options_.frames) ||
                (options_.seconds && e.realtimeSinceStartup() + 1e-9 >= *options_.seconds) ||
                e.application().quitRequested();
    if (renderer_) {
      if (options_.screenshotEvery > 0 && e.realtimeSinceStartup() + 1e-9 >= nextShot) {
        char name[32];
        std::snprintf(name, sizeof name, "shot-%04d.png", ++screenshotsTaken_);
        std::error_code ec;
        std::filesystem::create_directories(options_.screenshotDir, ec);
        capture(options_.screenshotDir + "/" + name);
        while (nextShot <= e.realtimeSinceStartup() + 1e-9) nextShot += options_.screenshotEvery;
      }
      for (auto& moment : moments) {
        if (options_.momentsDir.empty() || !momentsSaved_.insert(moment).second) continue;
        std::error_code ec;
        std::filesystem::create_directories(options_.momentsDir, ec);
        capture(options_.momentsDir + "/" + moment + ".png");
      }
      if (done && !options_.screenshot.empty()) capture(options_.screenshot);
      renderer_->present();
    }
    if (done) break;
  }
}

void Runtime::settle() {
  // A headless run outpaces the network: requests still out when its limit is
  // reached (a login, say) get a little real time to finish, so the report says
  // how they ended.
  if (!options_.headless || engine_->application().quitRequested()) return;
  auto* http = engine_->service<engine::Http>();
  if (!http) return;
  using Clock = std::chrono::steady_clock;
  auto end = Clock::now() + std::chrono::seconds(10);
  while (http->inFlight() > 0 && Clock::now() < end) {
    engine_->step(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void Runtime::capture(const std::string& path) {
  engine::Picture pic;
  if (!renderer_->readPixels(pic) || !engine::writePng(pic, path))
    engine::Log::error("screenshot: cannot write " + path);
}

bool Runtime::writeReport() {
  if (options_.reportFile.empty()) return true;
  std::ofstream out(options_.reportFile);
  out << runReport(*engine_) << "\n";
  out.close();
  if (out) return true;
  say("--report: cannot write " + options_.reportFile);
  return false;
}

}  // namespace app
