// rinkshot_assets_dump DIR: writes every generated asset to DIR for inspection.
#include <cstdio>
#include <filesystem>
#include <string>

#include "scenes/assets/registry.h"

// Returns 2 for wrong usage, 1 when some file could not be written and 0 otherwise; a failed file
// is counted and the rest are still written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  // Slashes become underscores so that "puck_icon/3" lands in DIR as puck_icon_3.png and needs no
  // subdirectory.
  auto file = [&](std::string_view name, const char* ext) {
    std::string flat(name);
    for (char& c : flat)
      if (c == '/') c = '_';
    return (dir / (flat + ext)).string();
  };
  int failures = 0;
  for (std::string_view n : assets::imageNames())
    failures += !assets::writePng(assets::image(n), file(n, ".png"));
  for (std::string_view n : assets::soundNames())
    failures += !assets::writeWav(assets::sound(n), file(n, ".wav"));
  if (failures) std::fprintf(stderr, "%d files could not be written\n", failures);
  return failures ? 1 : 0;
}
