#pragma once
// The pitch's layout, shared by the shot cycle, the projectile and the level
// scenes: the spots lie this far apart along z, and a projectile stands this far
// before its spot's target.

namespace pitch {

inline constexpr float kSpotSpacing = 314.3f;
inline constexpr float kTargetAhead = 77.4f;

}  // namespace pitch
