// Pictures from outside the program: PNG and JPEG only, dimensions checked before
// any pixel is decoded.

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/picture.h"
#include "tests/support/runner.h"

namespace {

// Row 0 comes out pure red and each later row pure blue, so a test can tell top from bottom after
// decoding. Quality 100 keeps the JPEG close to these colours, but not exact.
std::string encode(int w, int h, bool jpeg) {
  std::vector<unsigned char> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rgb.insert(rgb.end(), {(unsigned char)(y ? 0 : 255), 0, (unsigned char)(y ? 255 : 0)});
  std::string out;
  // The lambda captures nothing, so it converts to the plain function pointer stb takes, and the
  // output string travels through ctx. It appends because stb may hand over the data in several
  // pieces.
  auto collect = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<char*>(data), std::size_t(size));
  };
  if (jpeg)
    stbi_write_jpg_to_func(collect, &out, w, h, 3, rgb.data(), 100);
  else
    stbi_write_png_to_func(collect, &out, w, h, 3, rgb.data(), w * 3);
  return out;
}

// The CRC-32 that PNG chunks carry, over bytes from up to but not including to, one bit at a time.
// 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is mixed
// in without a branch.
std::uint32_t crc32(const std::string& bytes, std::size_t from, std::size_t to) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = from; i < to; ++i) {
    c ^= static_cast<unsigned char>(bytes[i]);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Most significant byte first, as PNG stores numbers: 16000 is 0x3E80 and becomes 00 00 3E 80. It
// overwrites in place, so s must already reach at + 4.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}

// The same PNG declaring another size in its header (checksum kept valid).
std::string pngDeclaring(std::uint32_t w, std::uint32_t h) {
  std::string png = encode(3, 2, false);
  put32(png, 16, w);
  put32(png, 20, h);
  // The checksum covers the chunk type at 12 and the 13 header bytes after it, so it must be
  // computed after both sizes are in place.
  put32(png, 29, crc32(png, 12, 29));
  return png;
}

std::string jpegDeclaring(int w, int h) {
  std::string jpg = encode(3, 2, true);
  // FF C0 opens the baseline frame header: two marker bytes, two of length, one of precision, then
  // height at +5 and width at +7, high byte first. 5000 is 0x1388, stored as 13 88. No checksum
  // guards it.
  auto sof = jpg.find("\xff\xc0");
  jpg[sof + 5] = char(h >> 8);
  jpg[sof + 6] = char(h & 0xff);
  jpg[sof + 7] = char(w >> 8);
  jpg[sof + 8] = char(w & 0xff);
  return jpg;
}

}  // namespace

TEST(Pictures, PngAndJpegDecodeToRgba) {
  for (bool jpeg : {false, true}) {
    SCOPED_TRACE(jpeg ? "jpeg" : "png");
    std::string bytes = encode(3, 2, jpeg);
    engine::Picture pic;
    std::string error;
    ASSERT_TRUE(engine::decodePicture(bytes.data(), bytes.size(), pic, error)) << error;
    EXPECT_EQ(pic.width, 3);
    EXPECT_EQ(pic.height, 2);
    ASSERT_EQ(pic.rgba.size(), 3u * 2 * 4);
    // A threshold instead of 255, because JPEG is lossy.
    EXPECT_GT(pic.pixel(0, 0)[0], 200);  // red top row
    EXPECT_GT(pic.pixel(2, 1)[2], 200);  // blue bottom row
    // The source has three channels, so the decoder has to fill in an opaque alpha.
    EXPECT_EQ(pic.pixel(1, 1)[3], 255);
  }
}

TEST(Pictures, AnythingElseIsRefusedWithAReason) {
  std::string png = encode(3, 2, false);
  struct Case {
    const char* name;
    // A std::string, because the samples hold zero bytes; those are built with an explicit length
    // so they are not cut at the first one.
    std::string bytes;
    engine::PictureLimit limit;
    const char* reason;
  } cases[] = {
      {"empty", "", {}, "not a PNG or JPEG"},
      // Formats other decoders take: a 16-bit PGM and a GIF declaring a huge canvas.
      {"pgm", std::string("P5\n1 1\n65535\n\xff\xff", 15), {}, "not a PNG or JPEG"},
      {"gif", std::string("GIF89a\xff\xff\xff\xff\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00"
                          "\xff\xff\xff\xff\x00\x02\x02\x44\x01\x00;", 35),
       {}, "not a PNG or JPEG"},
      {"png declaring 16000x16000", pngDeclaring(16000, 16000), {}, "16000x16000 is larger than 4096x4096"},
      {"png one wider than the limit", pngDeclaring(4097, 1), {}, "larger than 4096x4096"},
      {"png of 0x0", pngDeclaring(0, 0), {}, "PNG"},
      {"jpeg declaring 5000x8", jpegDeclaring(5000, 8), {}, "5000x8 is larger than 4096x4096"},
      {"picture above a smaller limit", png, {2, 2}, "3x2 is larger than 2x2"},
      {"png cut short", png.substr(0, png.size() - 20), {}, "damaged PNG"},
      {"jpeg header only", encode(3, 2, true).substr(0, 20), {}, "damaged JPEG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Picture pic;
    pic.width = 7;  // what was there before goes
    std::string error;
    EXPECT_FALSE(engine::decodePicture(c.bytes.data(), c.bytes.size(), pic, error, c.limit));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(pic.empty());
    EXPECT_TRUE(pic.rgba.empty());
  }
}

TEST(Pictures, APictureAtTheLimitDecodes) {
  // The limit is inclusive: 4096 passes here, while 4097 is refused above.
  std::string wide = encode(4096, 1, false);
  engine::Picture pic;
  std::string error;
  ASSERT_TRUE(engine::decodePicture(wide.data(), wide.size(), pic, error)) << error;
  EXPECT_EQ(pic.width, 4096);
  EXPECT_EQ(pic.rgba.size(), 4096u * 4);
}

TEST(Pictures, FilesGoThroughTheSameChecks) {
  testing_support::TempDir dir;
  engine::Picture pic;
  std::string error;
  EXPECT_FALSE(engine::readPictureFile(dir.file("missing.png"), pic, error));
  EXPECT_NE(error.find("missing.png"), std::string::npos);

  std::string path = dir.file("SavedTexture.png");
  {
    // The inner scope closes the stream, so the bytes are in the file before it is read.
    std::ofstream f(path, std::ios::binary);
    f << pngDeclaring(16000, 16000);
  }
  EXPECT_FALSE(engine::readPictureFile(path, pic, error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
  EXPECT_TRUE(engine::readPng(path).empty());

  pic.width = 2;
  pic.height = 1;
  // PNG is lossless, so these two pixels must come back byte for byte. The write also replaces the
  // oversized file at the same path.
  pic.rgba = {1, 2, 3, 255, 4, 5, 6, 255};
  ASSERT_TRUE(engine::writePng(pic, path));
  engine::Picture back = engine::readPng(path);
  EXPECT_EQ(back.width, 2);
  EXPECT_EQ(back.rgba, pic.rgba);
}
