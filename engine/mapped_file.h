#pragma once
// A file mapped read-only into memory. Only the pages that are read become
// resident, and they are the page cache's, so a large file of which little is
// used (a font, of which the game draws a few hundred glyphs) costs that little.

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class MappedFile {
 public:
  MappedFile() = default;
  // Empty (ok() false) when the file cannot be opened or mapped; error() says why.
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return data_ != nullptr; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  const std::string& error() const { return error_; }

 private:
  void release();
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::string error_;
};

}  // namespace engine
