/*
 * Collects the run report from the engine, the game's static counters, the menu and result panels,
 * and the sign-on and backend clients. It reads them as they stand at the call, so the scene must
 * still be loaded for its objects to be found. Where an object is absent, its entry keeps a
 * neutral value, such as an empty unlocked list or "none". The ordered JSON type keeps the keys in
 * the order they are assigned.
 */
#include "app/report.h"

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/log.h"
#include "GamingApi/GamingAPIController.h"
#include "game/DataController.h"
#include "game/GameController.h"
#include "SSO/AuthManager.h"
#include "SSO/SSODataManager.h"
#include "ui/IngameController.h"

namespace app {

namespace {

// Level numbers the menu knows (its map has seven islands; 0 is always open).
constexpr int kLevelNumbers = 8;

bool showing(const engine::Handle<engine::GameObject>& panel) {
  // The handle is tested first, so an empty one counts as not showing and is not dereferenced.
  return panel && panel->activeInHierarchy();
}

}  // namespace

std::string runReport(engine::Engine& e) {
  nlohmann::ordered_json r;
  r["scene"] = e.activeSceneIndex();
  r["sceneName"] = e.activeSceneName();
  r["countspawn"] = GameController::countspawn;
  r["hockeyshots"] = GameController::hockeyshots;
  r["goalshot"] = GameController::goalshot;
  r["coins"] = e.prefs().getInt("coins", 0);
  auto unlocked = nlohmann::ordered_json::array();
  if (DataController* data = DataController::instance()) {
    for (int level = 0; level < kLevelNumbers; ++level)
      if (data->GetUnlockLevel(level)) unlocked.push_back(level);
  }
  r["unlocked"] = unlocked;
  std::string result = "none";
  if (IngameController* ui = IngameController::instance.get()) {
    // If both panels show, "complete" wins.
    if (showing(ui->LevelComplete)) result = "complete";
    else if (showing(ui->LevelFail)) result = "fail";
  }
  r["result"] = result;
  std::string login = "none";
  if (auto* auth = e.findObjectOfType<Tessra::SSO::AuthManager>(true))
    login = std::string(Tessra::SSO::ToString(auth->States().Authentication));
  r["login"] = login;
  r["user"] = Tessra::SSO::SSODataManager::UserName();
  auto backend = nlohmann::ordered_json::object();
  for (const auto& [operation, n] : GamingAPI::GamingAPIController::RequestCounts())
    backend[operation] = {{"sent", n.sent}, {"succeeded", n.succeeded}};
  r["backend"] = backend;
  r["errors"] = engine::Log::countOf(engine::LogLevel::Error);
  return r.dump(2);
}

}  // namespace app
