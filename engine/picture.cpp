#include "engine/picture.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace engine {

bool writePng(const Picture& image, const std::string& path) {
  if (image.empty() || image.rgba.size() < std::size_t(image.width) * std::size_t(image.height) * 4)
    return false;
  return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                        image.width * 4) != 0;
}

Picture readPng(const std::string& path) {
  Picture out;
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) return out;
  out.width = w;
  out.height = h;
  out.rgba.assign(data, data + std::size_t(w) * std::size_t(h) * 4);
  stbi_image_free(data);
  return out;
}

}  // namespace engine
