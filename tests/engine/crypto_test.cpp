// The engine's digests, Base64 and secure random source.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "engine/crypto.h"

namespace {

namespace crypto = engine::crypto;

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: where plain char is signed, a byte of 0x80 or more would shift to a
  // negative index. Byte 0xa9 gives indexes 10 and 9, so "a9".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(Crypto, DigestsOfKnownTexts) {
  EXPECT_EQ(hex(crypto::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(crypto::sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hex(crypto::sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Crypto, Base64BothWays) {
  // RFC 4648's test vectors, and bytes that use "+" and "/".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(crypto::base64(bytes), text);
    EXPECT_EQ(crypto::base64Decode(text), bytes) << text;
  }
  // Each text breaks a different rule or position: "Zm9" is not a multiple of four long, "Zm=v"
  // and "Zg=a" have data after padding, "Z!==" has a character outside the alphabet, and "====" is
  // padding alone.
  for (const char* bad : {"Zm9", "Zm=v", "Z!==", "Zg=a", "===="})
    EXPECT_FALSE(crypto::base64Decode(bad)) << bad;
}

TEST(Crypto, RandomBytesAndGuids) {
  EXPECT_EQ(crypto::randomBytes(32).size(), 32u);
  EXPECT_NE(crypto::randomBytes(32), crypto::randomBytes(32));
  // The fixed 4 is the UUID version for random ones; [89ab] is a digit whose top two bits are 10,
  // the standard variant.
  std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto g = crypto::randomGuid();
    EXPECT_TRUE(std::regex_match(g, shape)) << g;
    seen.insert(g);
  }
  // The set drops duplicates, so one repeated GUID would leave 99.
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
