/*
 * Checks parse_query's value decoding, its handling of repeated and bare names, and its two name
 * modes.
 */
#include "common/query.hpp"

#include <gtest/gtest.h>

namespace {

TEST(QueryParsing, DecodesValuesAndLaterNamesWin) {
  for (const common::QueryNames names : {common::QueryNames::decoded, common::QueryNames::as_sent}) {
    // "+" decodes to a space and "%2B" to a literal plus. "id" without "=" is dropped, the second
    // t replaces the first, and "u=" keeps an empty value.
    const auto query = common::parse_query("q=a+b&r=a%20b&s=a%2Bb&id&t=1&t=2&&u=", names);
    EXPECT_EQ(query.at("q"), "a b");
    EXPECT_EQ(query.at("r"), "a b");
    EXPECT_EQ(query.at("s"), "a+b");
    EXPECT_FALSE(query.contains("id"));
    EXPECT_EQ(query.at("t"), "2");
    EXPECT_EQ(query.at("u"), "");
  }
}

TEST(QueryParsing, NamesAreDecodedOnlyWhenAsked) {
  // "%41" in a name becomes "A" only in decoded mode; as_sent keeps the three characters.
  EXPECT_EQ(common::parse_query("x%41=1", common::QueryNames::decoded).count("xA"), 1U);
  EXPECT_EQ(common::parse_query("x%41=1", common::QueryNames::as_sent).count("x%41"), 1U);
}

}  // namespace
