// Texts copied into a pool stay readable, whole and in place, however many blocks they fill.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "local_server/text_pool.hpp"

namespace {

TEST(TextPool, CopiesStayWholeAcrossBlocksAndMoves) {
  local_server::TextPool pool;
  std::vector<std::string> texts;
  std::vector<std::string_view> views;
  // Small texts fill many blocks; one longer than a block and an empty one fall in between.
  for (int i = 0; i < 20000; ++i) {
    texts.push_back(i == 7000 ? std::string(200 * 1024, 'x') : i == 9000 ? "" : "text " + std::to_string(i));
    views.push_back(pool.copy(texts.back()));
  }
  const local_server::TextPool moved = std::move(pool);
  for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(views[i], texts[i]) << i;
}

TEST(TextPool, KeepsOneCopyOfEqualTexts) {
  local_server::TextPool pool;
  const std::string_view first = pool.keep("shared");
  const std::string_view copied = pool.copy("shared");
  EXPECT_EQ(pool.keep(std::string("shar") + "ed").data(), first.data());
  EXPECT_NE(copied.data(), first.data());
  EXPECT_NE(pool.keep("other").data(), first.data());
  EXPECT_EQ(pool.keep(""), "");
}

}  // namespace
