// The one Base64 of the client, the reference backend and the test peer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Utils/Base64.h"

namespace {

using rinkshot::base64Decode;
using rinkshot::base64Encode;

TEST(Base64, KnownVectorsBothWays) {
  struct Case {
    std::string bytes, text;
  };
  // The explicit length keeps the zero byte that would end a C string; the row's bytes encode to
  // both "/" and "+".
  for (const Case& c : std::vector<Case>{{"", ""},
                                         {"f", "Zg=="},
                                         {"fo", "Zm8="},
                                         {"foo", "Zm9v"},
                                         {"foob", "Zm9vYg=="},
                                         {"fooba", "Zm9vYmE="},
                                         {"foobar", "Zm9vYmFy"},
                                         {std::string("\x00\xff\xfe\x80", 4), "AP/+gA=="}}) {
    EXPECT_EQ(base64Encode(c.bytes), c.text) << c.text;
    EXPECT_EQ(base64Decode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, AnythingButWholePaddedGroupsIsRefused) {
  // "Zg" and "Zg=" lack padding, "Zg==Zg==" goes on after it, and "-" and "_" belong to the URL
  // form of the alphabet. Even a trailing newline is refused, so callers must strip it first.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v\n", "Zm-v", "Zm_v", "=Zm9"})
    EXPECT_FALSE(base64Decode(bad)) << bad;
}

}  // namespace
