#pragma once
// Sounds from the generated assets as engine clips, made once per process.

#include <future>
#include <memory>
#include <string>

namespace engine {
class AudioClip;
}

namespace scenes {

std::shared_ptr<engine::AudioClip> assetClip(const std::string& name);

// Makes the clip on a thread of its own (music takes tens of milliseconds);
// asking again for the same name returns the same future.
std::shared_future<std::shared_ptr<engine::AudioClip>> assetClipAsync(const std::string& name);

}  // namespace scenes
