// Pictures from outside: any bytes either decode to a picture within the limit, its
// pixels all there, or are refused with a reason.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A smaller limit than the game's keeps each run quick; the checks are the same.
  const engine::PictureLimit limit{1024, 1024};
  engine::Picture pic;
  std::string error;
  if (engine::decodePicture(data, size, pic, error, limit)) {
    if (pic.width <= 0 || pic.height <= 0 || pic.width > limit.maxWidth || pic.height > limit.maxHeight ||
        pic.rgba.size() != std::size_t(pic.width) * std::size_t(pic.height) * 4)
      std::abort();
  } else if (error.empty() || !pic.rgba.empty()) {
    std::abort();
  }
  return 0;
}
