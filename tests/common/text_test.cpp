/*
 * Checks the common text helpers: full Unicode lowering, replacement of invalid UTF-8,
 * Unicode-aware trimming, query percent-decoding and percent-encoding, and stable_id's hashing of
 * joined parts.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>

#include "common/stable_id.hpp"

namespace {

TEST(UnicodeLower, UsesFullLocaleIndependentCaseMapping) {
  const std::pair<std::string, std::string> cases[] = {
      {"ABBA", "abba"},
      {"ÉCLAIR", "éclair"},
      {"Straße", "straße"},
      {"İSTANBUL", "i\xCC\x87stanbul"},  // dotted capital I keeps its dot as a combining mark
      {"ΣΑΣ", "σας"},                    // final sigma
      {"Ǆ", "ǆ"},
      {"", ""},
  };
  // Several cases need more than one-to-one character tables: a capital that lowers to two code
  // points, and a sigma whose lower form depends on its place in the word.
  for (const auto& [input, expected] : cases) EXPECT_EQ(common::unicode_lower(input), expected) << input;
}

TEST(LossyUtf8, ReplacesOnlyInvalidSequences) {
  EXPECT_EQ(common::lossy_utf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(common::lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // A lead byte cut off at the end of the text becomes one replacement character.
  EXPECT_EQ(common::lossy_utf8("\xC3"), "\xEF\xBF\xBD");
  EXPECT_FALSE(common::is_valid_utf8("\xED\xA0\x80"));  // an encoded surrogate
}

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(common::trim(" \t yes \n"), "yes");
  EXPECT_EQ(common::trim("\xC2\xA0on\xE3\x80\x80"), "on");  // no-break and ideographic spaces
  EXPECT_EQ(common::trim("   "), "");
  EXPECT_EQ(common::trim("a b"), "a b");
}

TEST(PercentCoding, DecodesQueryValuesAndEncodesUnreserved) {
  const std::pair<std::string, std::string> decode_cases[] = {
      {"a+b", "a b"},   {"a%20b", "a b"}, {"a%2Bb", "a+b"}, {"%e2%82%ac", "€"},
      {"100%", "100%"}, {"%zz", "%zz"},   {"%4", "%4"},     {"%ff", "\xEF\xBF\xBD"},
  };
  for (const auto& [input, expected] : decode_cases) {
    // Malformed escapes such as "%zz", "%4" and a trailing "%" pass through unchanged. "%ff"
    // decodes to a byte that is not valid UTF-8, so it becomes the replacement character.
    EXPECT_EQ(common::percent_decode_query(input), expected) << input;
  }
  // Only letters, digits and "-._~" stay as they are; the space, each UTF-8 byte of é, "/" and "&"
  // are escaped with upper-case digits.
  EXPECT_EQ(common::percent_encode("Abc-._~ é/&"), "Abc-._~%20%C3%A9%2F%26");
}

TEST(StableId, IsFnv1aOfThePartsJoinedWithoutSeparator) {
  EXPECT_EQ(common::stable_id({}), "cbf29ce484222325");
  EXPECT_EQ(common::stable_id({"a"}), "af63dc4c8601ec8c");
  EXPECT_EQ(common::stable_id({"artist", "abba"}), "fa7ffa1872e11284");
  EXPECT_EQ(common::stable_id({"album", "ab", "c"}), "5763abddc9b91e44");
  // Parts are joined without a separator, so different splits of the same text give the same id.
  EXPECT_EQ(common::stable_id({"album", "a", "bc"}), common::stable_id({"album", "ab", "c"}));
}

}  // namespace
