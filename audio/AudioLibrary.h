#pragma once
// Effect kinds that the sound controllers play from their pools.

#include <cstdint>

enum class AudioLibrary : std::int32_t {
  ButtonClick = 0,
  BackClick = 1,
  PlayBtn = 2,
  FailSfx = 3,
  Coinsfx = 4,
};
