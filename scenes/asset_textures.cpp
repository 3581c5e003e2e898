#include "scenes/asset_textures.h"

#include "scenes/assets/registry.h"

namespace scenes {

bool assetTexture(std::string_view name, engine::Picture& out) {
  if (!assets::hasImage(name)) return false;
  const assets::Image& img = assets::image(name);
  if (img.width <= 0 || img.height <= 0) return false;
  out.width = img.width;
  out.height = img.height;
  out.rgba = img.rgba;
  return true;
}

}  // namespace scenes
