/*
 * Tests Z85 encoding against fixed vectors and rejects lengths that are not a multiple of four. It
 * also checks the shape of invoke keys and runs constantTimeEquals over equal, differing, shorter
 * and embedded-NUL strings.
 */
#include "bridge/z85.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
  EXPECT_EQ(z85Encode({0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}), "HelloWorld");
  EXPECT_EQ(z85Encode({0, 0, 0, 0}), "00000");
  EXPECT_EQ(z85Encode({0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
  EXPECT_EQ(z85Encode({}), "");
  // Three bytes are not a whole group, so the result is nullopt.
  EXPECT_FALSE(z85Encode({1, 2, 3}));
}

TEST(Z85, InvokeKeysAreTwentyAlphabetCharactersAndDiffer) {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  const std::string a = makeInvokeKey();
  const std::string b = makeInvokeKey();
  EXPECT_EQ(a.size(), 20u);
  EXPECT_EQ(a.find_first_not_of(alphabet), std::string::npos);
  // Two keys differing rests on the random source; a collision over 16 random bytes is not
  // expected.
  EXPECT_NE(a, b);
}

TEST(ConstantTimeEquals, Rows) {
  struct Row {
    std::string a, b;
    bool equal;
  };
  const Row rows[] = {{"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false},
                      {"", "", true},       {"", "a", false},      {std::string("a\0b", 3), "a", false}};
  for (const auto& r : rows) EXPECT_EQ(constantTimeEquals(r.a, r.b), r.equal) << r.a << "|" << r.b;
}

}  // namespace
}  // namespace tavrin
