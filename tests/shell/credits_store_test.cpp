/*
 * Tests CreditsStore, which keeps coins, bank and songs counters in a JSON file guarded by a ck
 * value from shell::checksum. The helpers build file text in the same compact form the store
 * writes and compare the reported states; the CreditsChange overload asserts success before
 * comparing. The tests cover the first write, the counters each operation changes, handling of a
 * checksum mismatch, rejection of malformed files and failed writes, and pulses sent concurrently
 * from several threads. A final test kills a writer process partway through.
 */
#include "shell/credits_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/files.hpp"
#include "support/fixture_library.hpp"
#include "support/temp_dir.hpp"

namespace {

using shell::CreditsState;
using shell::CreditsStore;

// {"coins":C,"bank":B,"songs":S,"ck":K} with the given ck text (the correct one by default).
std::string credits_file(const std::string& coins, const std::string& bank, const std::string& songs,
                         const std::string& ck) {
  // The keys appear in this order with no spaces, because the first test compares the written file
  // to this text byte for byte.
  return R"({"coins":)" + coins + R"(,"bank":)" + bank + R"(,"songs":)" + songs + R"(,"ck":)" + ck + "}";
}

std::string valid_file(std::uint64_t coins, std::uint64_t bank, std::uint64_t songs) {
  return credits_file(std::to_string(coins), std::to_string(bank), std::to_string(songs),
                      std::to_string(shell::checksum(coins, bank, songs)));
}

void expect_state(const CreditsState& s, std::uint64_t coins, std::uint64_t bank, std::uint64_t songs,
                  bool integrity) {
  EXPECT_EQ(s.coins, coins);
  EXPECT_EQ(s.bank, bank);
  EXPECT_EQ(s.songs, songs);
  EXPECT_EQ(s.integrity, integrity);
}

void expect_state(const shell::CreditsChange& change, std::uint64_t coins, std::uint64_t bank, std::uint64_t songs,
                  bool integrity) {
  // An ASSERT inside a helper returns only from the helper. The calling test keeps running but is
  // marked failed.
  ASSERT_TRUE(change.has_value()) << change.error();
  expect_state(*change, coins, bank, songs, integrity);
}

class CreditsStoreTest : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  std::filesystem::path file = dir.path() / "credits.json";
  CreditsStore store{file};
};

TEST_F(CreditsStoreTest, FirstPulseWritesACheckedCompactFile) {
  expect_state(store.get_state(), 0, 0, 0, false);
  EXPECT_FALSE(std::filesystem::exists(file)) << "reading never writes";

  expect_state(store.add_pulse(2), 2, 2, 0, true);
  EXPECT_EQ(common::read_file(file), valid_file(2, 2, 0));
  expect_state(store.get_state(), 2, 2, 0, true);
}

TEST_F(CreditsStoreTest, OperationsChangeOnlyTheirCounters) {
  store.add_pulse(3);
  expect_state(store.spend(5), 3, 0, 0, true);
  store.add_pulse(4);
  expect_state(store.spend(1), 7, 3, 0, true);
  expect_state(store.record_song(), 7, 3, 1, true);
  expect_state(store.reset_bank(), 7, 0, 1, true);
  expect_state(store.add_pulse(0), 7, 0, 1, true);
}

TEST_F(CreditsStoreTest, EditedBankIsResetButCoinsAndSongsAreKept) {
  std::string text = valid_file(10, 4, 6);
  // Changing the bank from 4 to 9 leaves ck mismatched. The store then reports a bank of 0, keeps
  // coins and songs, and reports integrity false until the next write.
  text.replace(text.find("\"bank\":4"), 8, "\"bank\":9");
  test_support::write_text(file, text);

  expect_state(store.get_state(), 10, 0, 6, false);
  expect_state(store.get_state(), 10, 0, 6, false);  // reported until a command writes
  // Spending from a bank of 0 leaves it at 0, but the write stores a fresh checksum, so integrity
  // returns.
  expect_state(store.spend(1), 10, 0, 6, true);
  expect_state(store.get_state(), 10, 0, 6, true);
}

TEST_F(CreditsStoreTest, MalformedFilesReadAsZeroWithoutIntegrity) {
  const std::string ck = std::to_string(shell::checksum(1, 1, 1));
  const std::string valid = credits_file("1", "1", "1", ck);
  // Each entry must be rejected as a whole: a negative, a fractional or a quoted count; 2^64,
  // which does not fit in 64 bits; a negative ck; a missing key; a duplicated coins key; trailing
  // text; an array wrapper; an appended key; and a file cut short.
  const std::string bad_files[] = {
      "",
      "not json",
      credits_file("-1", "1", "1", ck),
      credits_file("1.5", "1", "1", ck),
      credits_file("\"1\"", "1", "1", ck),
      credits_file("18446744073709551616", "1", "1", ck),
      credits_file("1", "1", "1", "-" + ck),
      R"({"bank":1,"songs":1,"ck":)" + ck + "}",
      R"({"coins":1,)" + valid.substr(1),
      valid + " x",
      "[" + valid + "]",
      valid.substr(0, valid.size() - 1) + ",\"n\":\"\xff\"}",
      valid.substr(0, 20),  // cut short by a crash
  };
  for (const std::string& text : bad_files) {
    test_support::write_text(file, text);
    expect_state(store.get_state(), 0, 0, 0, false);
  }
}

TEST_F(CreditsStoreTest, ExtraKeysAndSurroundingSpaceAreAccepted) {
  const std::string valid = valid_file(1, 2, 3);
  // Leading and trailing whitespace, plus unknown keys before and after the required ones, are
  // tolerated.
  test_support::write_text(file, " \n{\"note\":\"x\"," + valid.substr(1, valid.size() - 2) + ",\"more\":[1]}\n");
  expect_state(store.get_state(), 1, 2, 3, true);
}

TEST_F(CreditsStoreTest, AFailedWriteIsReportedAndChangesNothing) {
  test_support::write_text(dir.path() / "blocker", "a file where a directory should be");
  // blocker is a regular file, so no file can be created under it. Reading afterwards still gives
  // zeros, so the failed pulse was not kept in memory either.
  CreditsStore unwritable(dir.path() / "blocker" / "credits.json");
  const auto added = unwritable.add_pulse(2);
  ASSERT_FALSE(added.has_value());
  EXPECT_TRUE(added.error().starts_with("Credits could not be saved: ")) << added.error();
  expect_state(unwritable.get_state(), 0, 0, 0, false);
}

TEST_F(CreditsStoreTest, ConcurrentPulsesAreAllCounted) {
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 25; ++i) store.add_pulse(1);
    });
  }
  // Clearing the vector joins all four jthreads before the count is read: 4 × 25 = 100 pulses.
  threads.clear();
  expect_state(store.get_state(), 100, 100, 0, true);
}

// A process killed in the middle of writing leaves the old or the new counters, never a torn file.
TEST_F(CreditsStoreTest, KilledWriterNeverLeavesATornFile) {
  store.add_pulse(1);
  for (int round = 0; round < 20; ++round) {
    // The child adds pulses forever until it is killed. The sleep varies from 2 to 8 ms with round
    // % 7, so the kill lands at different points of a write.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CreditsStore writer(file);
      while (true) writer.add_pulse(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + round % 7));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Each round, a fresh read must still match its checksum and must hold at least the coin
    // written before the first fork.
    const CreditsState state = store.get_state();
    EXPECT_TRUE(state.integrity) << "round " << round;
    EXPECT_GE(state.coins, 1u);
  }
}

}  // namespace
