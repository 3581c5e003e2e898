#include "scenes/asset_textures.h"

#include <string>
#include <utility>

#include "scenes/assets/registry.h"

namespace scenes {
namespace {

// Earlier short names that scenes still use, and the registry's names for them.
std::string registryName(std::string_view name) {
  if (assets::hasImage(name)) return std::string(name);
  auto after = [&](std::string_view prefix) {
    return name.substr(0, prefix.size()) == prefix ? name.substr(prefix.size()) : std::string_view();
  };
  if (name == "circle" || name == "panel") return "ui/" + std::string(name);
  if (name == "rink") return "rink_ice";
  if (auto c = after("button/"); !c.empty()) return "ui/button_" + std::string(c);
  if (auto i = after("puck-icon/"); !i.empty()) return "puck_icon/" + std::string(i);
  if (auto i = after("stick-icon/"); !i.empty()) return "stick_icon/" + std::string(i);
  if (auto i = after("island/"); !i.empty()) {
    if (auto slash = i.find('/'); slash != std::string_view::npos && i.substr(slash) == "/selected")
      return "island_highlight/" + std::string(i.substr(0, slash));
  }
  return std::string(name);
}

}  // namespace

bool assetTexture(std::string_view name, engine::Picture& out) {
  std::string known = registryName(name);
  if (!assets::hasImage(known)) return false;
  // Once uploaded the renderer keeps only its GL texture, so a picture nobody
  // else has asked for is made for it alone instead of also staying cached.
  assets::Image img;
  if (const assets::Image* cached = assets::imageIfMade(known))
    img = *cached;
  else
    img = assets::generateImage(known);
  if (img.width <= 0 || img.height <= 0) return false;
  out.width = img.width;
  out.height = img.height;
  out.rgba = std::move(img.rgba);
  return true;
}

}  // namespace scenes
