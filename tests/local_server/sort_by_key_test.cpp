// Sorting in place by a key computed once per item: every item ends where a stable sort puts it,
// whatever cycles the permutation has, and items are moved, never copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "local_server/album_grouping.hpp"

namespace {

struct Item {
  int key;
  std::unique_ptr<std::string> label;  // move-only, so a copy would not compile
};

std::vector<Item> items_of(const std::vector<int>& keys) {
  std::vector<Item> items;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    items.push_back({keys[i], std::make_unique<std::string>(std::to_string(keys[i]) + "#" +
                                                            std::to_string(i))});
  }
  return items;
}

TEST(SortByKey, GivesTheStableOrderForEveryShapeOfPermutation) {
  const std::vector<std::vector<int>> cases = {
      {},
      {7},
      {1, 2, 3},           // already in order: no cycle
      {3, 2, 1},           // one swap, middle fixed
      {2, 3, 1},           // one cycle through all
      {4, 3, 2, 1, 6, 5},  // several cycles
      {2, 1, 2, 1, 2, 1},  // equal keys keep their order
      {5, 5, 5},
  };
  for (const std::vector<int>& keys : cases) {
    std::vector<Item> items = items_of(keys);
    std::vector<std::string> expected;
    for (const Item& item : items) expected.push_back(*item.label);
    std::ranges::stable_sort(expected, {}, [](const std::string& label) { return std::stoi(label); });

    local_server::sort_by_key(items, [](const Item& item) { return item.key; });
    std::vector<std::string> sorted;
    for (const Item& item : items) sorted.push_back(item.label ? *item.label : "(moved out)");
    EXPECT_EQ(sorted, expected) << ::testing::PrintToString(keys);
  }
}

}  // namespace
