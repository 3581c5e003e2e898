// The settings file: any bytes either load and give every section's settings, or
// stop with a SettingsError; nothing else may escape.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "GamingApi/BackendSettings.h"
#include "SSO/SSOSettings.h"
#include "ads/Ad_Ids.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "game/WebPages.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::setEcho(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    engine::Settings::loadText(text, "fuzz.json");
    GamingAPI::BackendSettings::fromSettingsFile();
    Tessra::SSO::SSOSettings::fromSettingsFile();
    Ad_Ids::fromSettings();
    PrivacyPolicyUrl();
  } catch (const engine::SettingsError&) {
  }
  engine::Settings::reset();
  return 0;
}
