#pragma once
// Secrets on this machine: files that hold them, and small values kept protected
// at rest under a key that belongs to this installation.

#include <optional>
#include <string>

namespace engine {

enum class PrivateFile { Ok, Missing, ReadableByOthers, NotRegular, Unreadable };

// Reads a file that holds secrets. A file that users other than its owner may read
// (group or other read bits) is refused unread, so a login left open is noticed.
PrivateFile readPrivateFile(const std::string& path, std::string& contents);
const char* describe(PrivateFile status);

}  // namespace engine
