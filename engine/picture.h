#pragma once
// An RGBA8 picture in memory (straight alpha, row 0 at the top) and PNG files.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  bool empty() const { return width <= 0 || height <= 0; }
  const std::uint8_t* pixel(int x, int y) const {
    return rgba.data() + (static_cast<std::size_t>(y) * std::size_t(width) + std::size_t(x)) * 4;
  }
};

// False (and nothing written) when the file cannot be written.
bool writePng(const Picture& picture, const std::string& path);
// An empty image when the file is missing or not a picture.
Picture readPng(const std::string& path);

}  // namespace engine
