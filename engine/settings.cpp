/*
 * Keeps one process-wide JSON document of sections and hands each caller its own defaults with the
 * matching section laid over them. Loading replaces the whole document; sections handed out
 * earlier are copies and do not change with it.
 */
#include "engine/settings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace engine {

namespace {
struct State {
  nlohmann::json file = nlohmann::json::object();
  std::string origin = "built-in defaults";
};
State& state() {
  static State s;
  return s;
}
}  // namespace

void Settings::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw SettingsError("settings file " + path + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  loadText(text.str(), path);
}

void Settings::loadText(std::string_view json, const std::string& origin) {
  nlohmann::json parsed;
  try {
    // Parsed into a local first, so text that is not valid JSON, or not an object, leaves the
    // previous settings and origin in place.
    parsed = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {  // parse errors, numbers out of range
    throw SettingsError("settings file " + origin + ": not valid JSON (" + e.what() + ")");
  }
  if (!parsed.is_object())
    throw SettingsError("settings file " + origin + ": must be a JSON object of sections");
  state().file = std::move(parsed);
  state().origin = origin;
}

void Settings::reset() { state() = State{}; }

const std::string& Settings::origin() { return state().origin; }

nlohmann::json Settings::section(std::string_view name, const nlohmann::json& defaults) {
  nlohmann::json merged = defaults;
  auto it = state().file.find(std::string(name));
  if (it == state().file.end()) return merged;
  if (!it->is_object())
    throw SettingsError("settings file " + state().origin + ": " + std::string(name) +
                        ": must be an object");
  // The patch goes key by key into nested objects but replaces arrays whole, and a null in the
  // file removes that default.
  merged.merge_patch(*it);
  return merged;
}

}  // namespace engine
