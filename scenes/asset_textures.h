#pragma once
// The renderer's texture source: pictures from the generated-asset registry by
// its names ("ice", "rink_ice", "icon/coin", "puck/3", "ui/button_green", ...).

#include <string_view>

#include "engine/picture.h"

namespace scenes {

// False for a name the registry does not have.
bool assetTexture(std::string_view name, engine::Picture& out);

}  // namespace scenes
