/*
 * Checks to_hex and from_hex as inverses over lower-case digit pairs, and that from_hex rejects
 * odd lengths, upper case, non-hex characters, spaces and signs.
 */
#include "common/hex.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Hex, BytesRoundTripAsLowerCaseDigits) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {std::string("\x00\x01\x7f\x80\xff", 5), "00017f80ff"},
      {"JL", "4a4c"},
  };
  for (const auto& [bytes, digits] : cases) {
    EXPECT_EQ(common::to_hex(bytes), digits);
    EXPECT_EQ(common::from_hex(digits), bytes) << digits;
  }
}

TEST(Hex, OnlyPairsOfLowerCaseDigitsDecode) {
  for (const char* text : {"0", "abc", "4A4C", "zz", "4a 4c", "-1"}) EXPECT_EQ(common::from_hex(text), std::nullopt) << text;
}

}  // namespace
