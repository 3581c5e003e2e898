/*
 * Converts the backend settings between JSON and the struct, checking each text on the way in.
 * fromJson fetches values through text(), which finds the key with member(), checks its type and
 * then runs the validator. The path of the enclosing object is passed along so that an error names
 * the full key. The first problem throws, so a caller never gets a half-filled struct.
 */
#include "GamingApi/BackendSettings.h"

#include <cctype>

#include <nlohmann/json.hpp>

namespace GamingAPI {
namespace {

// The usual DNS rule for one label: 1 to 63 letters, digits or hyphens, with no hyphen at either
// end. "gaming-api" passes; "-api" and "a.b" do not.
bool isLabel(const std::string& s) {
  if (s.empty() || s.size() > 63 || s.front() == '-' || s.back() == '-') return false;
  // The cast matters: isalnum is undefined for the negative values a plain char can hold.
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
  return true;
}

// Checks each piece between dots. For ".co.uk" the search from 1 finds the dot at 3 and checks
// "co", then checks "uk" from 4 and ends. ".com." fails, because its last piece is empty.
bool isTopLevelDomain(const std::string& s) {
  if (s.size() < 2 || s.front() != '.') return false;
  std::size_t start = 1;
  while (true) {
    auto dot = s.find('.', start);
    if (!isLabel(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start)))
      return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

// The result refers into obj, which must outlive it.
const nlohmann::json& member(const nlohmann::json& obj, const std::string& path,
                             const char* key) {
  if (!obj.is_object()) throw SettingsError(path + ": must be an object");
  auto it = obj.find(key);
  if (it == obj.end()) throw SettingsError(path + "." + key + ": missing");
  return *it;
}

// A null validator accepts any string, the empty one included.
std::string text(const nlohmann::json& obj, const std::string& path, const char* key,
                 bool (*valid)(const std::string&), const char* what) {
  const auto& v = member(obj, path, key);
  if (!v.is_string()) throw SettingsError(path + "." + key + ": must be a string");
  auto s = v.get<std::string>();
  if (valid && !valid(s)) throw SettingsError(path + "." + key + ": " + what + ", got \"" + s + "\"");
  return s;
}

constexpr const char* kLabel = "must be a host label (letters, digits and inner '-')";

}  // namespace

BackendSettings BackendSettings::fromJson(const nlohmann::json& section) {
  const std::string root = "backend";
  if (!section.is_object()) throw SettingsError(root + ": must be an object");
  BackendSettings s;
  const auto& domains = member(section, root, "domainLabels");
  s.stagingDomain = text(domains, root + ".domainLabels", "staging", isLabel, kLabel);
  s.prodDomain = text(domains, root + ".domainLabels", "prod", isLabel, kLabel);
  s.topLevelDomain = text(section, root, "topLevelDomain", isTopLevelDomain,
                          "must be a dot followed by host labels, like \".com\"");
  const auto& hosts = member(section, root, "hostLabels");
  const std::string hp = root + ".hostLabels";
  s.identityHost = text(hosts, hp, "identity", isLabel, kLabel);
  s.gamingApiHost = text(hosts, hp, "gamingApi", isLabel, kLabel);
  s.dashboardApiHost = text(hosts, hp, "dashboardApi", isLabel, kLabel);
  s.profileApiHost = text(hosts, hp, "profileApi", isLabel, kLabel);
  s.dashboardPortalHost = text(hosts, hp, "dashboardPortal", isLabel, kLabel);
  s.ledgerHost = text(hosts, hp, "ledger", isLabel, kLabel);
  // The one key that may be missing; gameKey then stays empty. If present, it must still be a
  // string.
  if (section.contains("gameKey")) s.gameKey = text(section, root, "gameKey", nullptr, "");
  return s;
}

// Writes the same layout that fromJson reads, so a new setting has to be added to both.
nlohmann::json BackendSettings::toJson() const {
  return {{"domainLabels", {{"staging", stagingDomain}, {"prod", prodDomain}}},
          {"topLevelDomain", topLevelDomain},
          {"hostLabels",
           {{"identity", identityHost},
            {"gamingApi", gamingApiHost},
            {"dashboardApi", dashboardApiHost},
            {"profileApi", profileApiHost},
            {"dashboardPortal", dashboardPortalHost},
            {"ledger", ledgerHost}}},
          {"gameKey", gameKey}};
}

}  // namespace GamingAPI
