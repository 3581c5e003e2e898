#pragma once
// Surroundings several levels share: stands full of spectators, pine trees,
// snow banks.

#include <cstdint>

#include "scenes/levels/level_common.h"

namespace scenes::levels {

// A stand of `rows` rows along z on one side (x < 0 faces +x, x > 0 faces −x).
void stand(engine::Engine& e, float x, float z, float length, int rows, std::uint32_t seed);
void pine(engine::Engine& e, glm::vec3 at, float height);
void snowBank(engine::Engine& e, glm::vec3 at, glm::vec3 size);

}  // namespace scenes::levels
