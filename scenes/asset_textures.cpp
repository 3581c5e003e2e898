#include "scenes/asset_textures.h"

#include <charconv>
#include <string>

#include "scenes/assets/image.h"

namespace scenes {
namespace {

bool take(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

bool number(std::string_view s, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= 0;
}

}  // namespace

bool assetTexture(std::string_view name, engine::Picture& out) {
  assets::Image img;
  std::string_view rest = name;
  int i = 0;
  if (name == "ice") img = assets::makeIce(1);
  else if (name == "rink") img = assets::makeRinkIce(1);
  else if (name == "grass") img = assets::makeGrass(1);
  else if (name == "snow") img = assets::makeSnow(1);
  else if (name == "boards") img = assets::makeBoards(1);
  else if (name == "net") img = assets::makeNet();
  else if (name == "splash") img = assets::makeSplash();
  else if (name == "panel") img = assets::makePanel();
  else if (name == "circle") img = assets::makeCircle();
  else if (take(rest, "button/")) {
    using C = assets::ButtonColor;
    const std::pair<std::string_view, C> colors[] = {
        {"green", C::Green}, {"blue", C::Blue}, {"orange", C::Orange}, {"red", C::Red}, {"grey", C::Grey}};
    for (auto& [n, c] : colors)
      if (rest == n) img = assets::makeButton(c);
  } else if (take(rest, "icon/")) {
    for (int k = 0; k < assets::kIconCount; ++k)
      if (rest == assets::iconName(assets::Icon(k))) img = assets::makeIcon(assets::Icon(k));
  } else if (take(rest, "puck-icon/") && number(rest, i)) img = assets::makePuckIcon(i);
  else if (take(rest, "stick-icon/") && number(rest, i)) img = assets::makeStickIcon(i);
  else if (take(rest, "puck/") && number(rest, i)) img = assets::makePuckSkin(i);
  else if (take(rest, "stick/") && number(rest, i)) img = assets::makeStickSkin(i);
  else if (take(rest, "island/")) {
    bool selected = false;
    if (auto slash = rest.find('/'); slash != std::string_view::npos) {
      selected = rest.substr(slash) == "/selected";
      if (!selected) return false;
      rest = rest.substr(0, slash);
    }
    if (number(rest, i)) img = assets::makeIsland(i, selected);
  }
  if (img.width <= 0 || img.height <= 0) return false;
  out.width = img.width;
  out.height = img.height;
  out.rgba = std::move(img.rgba);
  return true;
}

}  // namespace scenes
