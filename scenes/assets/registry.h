#pragma once
// Assets by name, generated on first use and kept for the life of the process,
// so the renderer and the audio can ask for "ice" or "music_game" and get the
// same object every time. Safe to call from several threads. The names, with
// what makes each, are in the tables of registry.cpp; imageNames() and
// soundNames() list them.

#include <string_view>
#include <vector>

#include "scenes/assets/image.h"
#include "scenes/assets/sound.h"

namespace assets {

// Both throw std::out_of_range for a name that is not in the table.
const Image& image(std::string_view name);
const SoundClip& sound(std::string_view name);

// The cached picture when something has already asked for it, else nullptr
// (nothing is made).
const Image* imageIfMade(std::string_view name);
const SoundClip* soundIfMade(std::string_view name);

bool hasImage(std::string_view name);
bool hasSound(std::string_view name);
std::vector<std::string_view> imageNames();
std::vector<std::string_view> soundNames();

// Heavy assets (the music loops) are left for their first use.
bool isHeavy(std::string_view name);

// Generates every asset that is not heavy, spread over `threads` threads
// (0: one per core). Later lookups then find them ready.
void preload(unsigned threads = 0);

// A fresh, uncached copy: for inspection and measurement.
Image generateImage(std::string_view name);
SoundClip generateSound(std::string_view name);

}  // namespace assets
