#pragma once
// An RGBA8 picture in memory (straight alpha, row 0 at the top) and picture files.

#include <cstddef>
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

// The largest picture taken from outside the program (downloads, files a user can
// replace); a bigger one is refused before any pixel is decoded.
struct PictureLimit {
  int maxWidth = 4096;
  int maxHeight = 4096;
};

// Decodes PNG or JPEG bytes from outside the program into out (RGBA8, decoded in
// place, no second copy). The dimensions are read and checked first. False, with a
// reason in error and out left empty, for any other format, damaged data, a
// picture of 0 pixels or one above the limit.
bool decodePicture(const void* data, std::size_t size, Picture& out, std::string& error,
                   PictureLimit limit = {});
// The same for a file; a missing or unreadable file is an error too.
bool readPictureFile(const std::string& path, Picture& out, std::string& error,
                     PictureLimit limit = {});

// False (and nothing written) when the file cannot be written.
bool writePng(const Picture& picture, const std::string& path);
// A PNG or JPEG file within the default limit; an empty image when the file is
// missing or not such a picture.
Picture readPng(const std::string& path);

}  // namespace engine
