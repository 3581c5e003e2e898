#pragma once
// Deployment settings: one JSON file of sections ("backend", "ads", ...). Each
// subsystem owns its section and its defaults; the file only overrides them.

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace engine {

class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Settings {
 public:
  // Reads the file; throws SettingsError naming the file when it can't be read
  // or isn't a JSON object of sections.
  static void load(const std::string& path);
  static void loadText(std::string_view json, const std::string& origin = "settings");
  static void reset();  // back to defaults only
  static const std::string& origin();

  // The subsystem's defaults with the file's section merged over them. A
  // section that is present but not an object is an error naming it.
  static nlohmann::json section(std::string_view name, const nlohmann::json& defaults);
};

}  // namespace engine
