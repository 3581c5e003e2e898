// Files mapped read-only: their bytes as written, and a clear refusal for what
// cannot be mapped.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/mapped_file.h"

namespace {

namespace fs = std::filesystem;

// Each test writes its own files into a fresh directory, maps them through engine::MappedFile and
// compares what the mapping shows. Mappings are locals of the test body, so they are gone before
// TearDown deletes the directory.
class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("rinkshot-mapped-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before a caller maps it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir_;
};

TEST_F(MappedFileTest, HoldsTheFileBytesAndMovesWithThem) {
  std::string bytes(70000, '\0');  // over a page, with every byte value
  // 7 and 256 share no factor, so any 256 bytes in a row hold each value once.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 % 256);
  engine::MappedFile f(write("data.bin", bytes));
  ASSERT_TRUE(f.ok()) << f.error();
  ASSERT_EQ(f.size(), bytes.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()), f.size()), bytes);

  engine::MappedFile moved = std::move(f);
  // Reads the moved-from object on purpose: it must report that it holds nothing.
  EXPECT_FALSE(f.ok());
  ASSERT_TRUE(moved.ok());
  // 69999 * 7 = 489993, which leaves 9 modulo 256.
  EXPECT_EQ(moved.data()[69999], std::uint8_t(69999 * 7 % 256));
  engine::MappedFile other(write("one.bin", "x"));
  other = std::move(moved);  // the old mapping goes, the moved one stays readable
  ASSERT_EQ(other.size(), bytes.size());
  // one.bin has no index 1, so a 7 here can only come from data.bin.
  EXPECT_EQ(other.data()[1], std::uint8_t(7));
}

TEST_F(MappedFileTest, WhatCannotBeMappedIsEmptyWithAReason) {
  const std::string empty = write("empty.bin", "");
  fs::create_directories(dir_ / "folder");
  struct Case {
    std::string path, reason;
  } cases[] = {
      {(dir_ / "missing.bin").string(), "No such file or directory"},
      {empty, "empty file"},
      {(dir_ / "folder").string(), "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    engine::MappedFile f(c.path);
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(f.data(), nullptr);
    EXPECT_EQ(f.size(), 0u);
    EXPECT_EQ(f.error(), c.reason);
  }
}

}  // namespace
