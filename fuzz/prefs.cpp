// The preference store's file: any bytes as prefs.db either open (a damaged file
// moved aside and replaced) or stop with a PreferencesError; reads and a write work
// on whatever opened.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/log.h"
#include "engine/prefs.h"

namespace {
std::filesystem::path dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::setEcho(false);
  // Memory-backed where there is one: the store syncs every write.
  std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  dir = base / ("rinkshot-fuzz-prefs-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::error_code ec;
  for (auto& f : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(f.path(), ec);
  const std::string path = (dir / "prefs.db").string();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  try {
    engine::Preferences p(path, std::chrono::milliseconds(0));
    int coins = p.getInt("coins", 0);
    (void)p.getFloat("sfx", 1.0f);
    (void)p.getString("name");
    (void)p.hasKey("levelUnlocked1");
    p.setInt("coins", coins == 0 ? 1 : 0);
  } catch (const engine::PreferencesError&) {
  }
  return 0;
}
