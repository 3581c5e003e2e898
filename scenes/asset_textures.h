#pragma once
// Textures by name from the generated assets, for the renderer's texture source.

#include <string_view>

#include "engine/picture.h"

namespace scenes {

// Names: "ice", "rink", "grass", "snow", "boards", "net", "splash", "panel",
// "circle", "button/green|blue|orange|red|grey", "icon/<icon name>", "puck/<i>",
// "stick/<i>", "puck-icon/<i>", "stick-icon/<i>", "island/<level>" and
// "island/<level>/selected". False for any other name.
bool assetTexture(std::string_view name, engine::Picture& out);

}  // namespace scenes
