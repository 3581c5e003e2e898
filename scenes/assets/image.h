#pragma once
// Pictures the game draws for itself: textures, store skins, the level map,
// splash art, icons and user-interface shapes. Every generator is a pure
// function of its arguments, so the same call always gives the same bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

// RGBA8, straight (not premultiplied) alpha, row 0 at the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  const std::uint8_t* pixel(int x, int y) const {
    return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
};

// Writes a PNG for inspection; false when the file cannot be written.
bool writePng(const Image& image, const std::string& path);

// Surfaces. Tiles wrap seamlessly in both directions unless noted.
Image makeIce(std::uint32_t seed, int size = 256);  // tile: scratches and frost
Image makeRinkIce(std::uint32_t seed, int width = 512,
                  int height = 1024);                 // whole rink, faint markings, does not tile
Image makeGrass(std::uint32_t seed, int size = 256);  // two mowing stripes per tile
Image makeSnow(std::uint32_t seed, int size = 256);
Image makeBoards(std::uint32_t seed, int width = 1024, int height = 128);  // wraps in x only
Image makeNet(int size = 128);                      // white mesh on transparent
Image makeSea(std::uint32_t seed, int size = 256);  // open water behind the level map
Image makeSky(int width = 512, int height = 256);   // daytime sky with clouds; wraps in x

// Store items.
inline constexpr int kPuckSkinCount = 8;
inline constexpr int kStickSkinCount = 8;
const char* puckSkinName(int index);            // "Classic", "Blaze", ...
const char* stickSkinName(int index);           // "Wood", "Carbon", ...
Image makePuckSkin(int index, int size = 256);  // the puck's face; the rim colour fills the corners
Image makeStickSkin(int index, int size = 256);  // wraps along the stick (x) and around it (y)
Image makePuckIcon(int index, int size = 128);   // store button picture
Image makeStickIcon(int index, int size = 128);  // store button picture

// A hockey shirt made to be tinted by the team colour: white cloth, grey
// stripes, the number in dark ink with a white rim.
Image makeJersey(int number, int size = 256);

// Level map.
inline constexpr int kIslandCount = 7;
Image makeIsland(int level, int size = 256);  // transparent background
// The selected level's island: a glow round the coast under the island's own
// picture (made from it rather than drawn again).
Image makeIslandHighlight(const Image& island, int level);

// Title picture with the product name.
Image makeSplash(int width = 1280, int height = 720);
// Launcher and window icon: stick and puck on a rounded tile.
Image makeAppIcon(int size = 256);

enum class Icon {
  Coin,
  Lock,
  Star,
  StarEmpty,
  Pause,
  Play,
  Home,
  Retry,
  Next,
  Settings,
  Sound,
  SoundOff,
  Music,
  Close,
  Cart,
  ArrowLeft,
  ArrowRight,
  Check,
};
inline constexpr int kIconCount = static_cast<int>(Icon::Check) + 1;
const char* iconName(Icon icon);  // "coin", "lock", ...
Image makeIcon(Icon icon, int size = 96);

// User-interface shapes. Panels and buttons are drawn for 9-slicing: the corners
// lie within kSliceBorder pixels of the edges, the middle stretches evenly.
inline constexpr int kSliceBorder = 40;
Image makePanel(int size = 128);   // light rounded panel with outline
Image makeCircle(int size = 128);  // white disc with soft edge shading
enum class ButtonColor { Green, Blue, Orange, Red, Grey };
Image makeButton(ButtonColor color, int width = 256, int height = 112);
Image makeSlot(bool selected, int size = 128);  // store item frame, gold when selected
Image makeProgressBar(bool fill, int width = 256, int height = 48);  // track, or the bar inside it
Image makeConfetti(int width = 24, int height = 12);  // white piece, tinted per piece

// Effects drawn in the world: trajectory dots, the aim target, a soft contact shadow.
Image makeMarker(int size = 64);
Image makeTarget(int size = 128);
Image makeShadow(int size = 128);

}  // namespace assets
