/*
 * Tests OperatorPin, which stores a salted PBKDF2 key of an operator PIN in a JSON file and counts
 * wrong tries toward a lockout. The fixture injects a low iteration count and a clock that reads
 * the mutable now field, so tests move time by assigning now. check, set and clear give a PinCheck
 * made of ok plus a status: set, locked seconds and tries left. set and clear wrap it in an
 * expected that fails when the new PIN is invalid. The tests also cover how malformed files are
 * read and the command layer that carries these answers to the interface.
 */
#include "shell/operator_pin.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "common/files.hpp"
#include "shell/commands.hpp"
#include "support/temp_dir.hpp"

namespace {

using common::json;
using shell::OperatorPin;
using shell::PinCheck;

// The count written into the file is the one used later, not the constructor's, as the
// stronger-count test shows.
constexpr std::uint32_t test_iterations = 1000;  // the real count makes each check slow on purpose

class OperatorPinTest : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  std::filesystem::path file = dir.path() / "operator_pin.json";
  std::int64_t now = 1'800'000'000;
  OperatorPin::Clock clock = [this] { return now; };
  // pin uses clock, so it must stay declared after it, because members are initialised in
  // declaration order.
  OperatorPin pin{file, test_iterations, clock};

  // An empty current PIN succeeds here only because no PIN is set yet.
  void set_pin(std::string_view next) { ASSERT_TRUE(pin.set("", next).value().ok); }
};

void expect_check(const PinCheck& check, bool ok, std::int64_t locked, std::uint32_t tries, const std::string& where) {
  EXPECT_EQ(check.ok, ok) << where;
  EXPECT_TRUE(check.status.set) << where;
  EXPECT_EQ(check.status.locked_seconds, locked) << where;
  EXPECT_EQ(check.status.tries_left, tries) << where;
}

// Writes each byte as two lowercase hex digits, the same form as the stored key that is compared
// against it.
std::string hex(const unsigned char* bytes, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

TEST(OperatorPinRules, PinsAreFourToEightAsciiDigits) {
  const std::pair<std::string_view, bool> cases[] = {
      {"1234", true},      {"12345678", true},  {"0000", true},  {"123", false},   {"123456789", false},
      {"", false},         {"12a4", false},     {" 1234", false}, {"1234\n", false}, {"-123", false},
      {"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94", false},  // full-width digits
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(shell::is_valid_pin(text), valid) << text;
}

TEST_F(OperatorPinTest, WithoutAPinEveryCheckPassesAndNothingIsWritten) {
  // With no PIN there is no lock and five tries. Every check passes and none counts as a failure.
  EXPECT_EQ(shell::to_json(pin.status()).dump(), R"({"set":false,"lockedSeconds":0,"triesLeft":5})");
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(pin.check("0000").ok);
  EXPECT_TRUE(pin.clear("").value().ok);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(OperatorPinTest, StoresASaltedSlowKeyAndNeverThePin) {
  set_pin("2468");
  const json stored = json::parse(common::read_file(file).value());
  const std::string text = stored.dump();
  EXPECT_EQ(text.find("2468"), std::string::npos) << text;
  EXPECT_EQ(stored["iterations"], test_iterations);

  // The stored key is PBKDF2-HMAC-SHA256 of the PIN under the stored salt and count.
  const std::string salt_hex = stored["salt"];
  // 32 hex characters decode to the 16-byte salt, and the 32-byte key becomes 64 hex characters.
  ASSERT_EQ(salt_hex.size(), 32u);
  unsigned char salt[16];
  for (int i = 0; i < 16; ++i) salt[i] = static_cast<unsigned char>(std::stoi(salt_hex.substr(i * 2, 2), nullptr, 16));
  unsigned char key[32];
  ASSERT_EQ(PKCS5_PBKDF2_HMAC("2468", 4, salt, sizeof salt, test_iterations, EVP_sha256(), sizeof key, key), 1);
  EXPECT_EQ(stored["key"], hex(key, sizeof key));

  // A second kiosk with the same PIN gets another salt, so another key.
  OperatorPin other{dir.path() / "other.json", test_iterations, clock};
  ASSERT_TRUE(other.set("", "2468").value().ok);
  const json other_stored = json::parse(common::read_file(dir.path() / "other.json").value());
  EXPECT_NE(other_stored["salt"], stored["salt"]);
  EXPECT_NE(other_stored["key"], stored["key"]);

  EXPECT_TRUE(pin.check("2468").ok);
  // These are four wrong PINs, including a longer one and an empty one. Four is fewer than five,
  // so no lock follows.
  for (const char* wrong : {"2469", "24680", "", "8642"}) EXPECT_FALSE(pin.check(wrong).ok) << wrong;
}

TEST_F(OperatorPinTest, FiveWrongTriesLockEveryCheckForAMinute) {
  set_pin("2468");
  struct Step {
    std::int64_t at;  // seconds after the start
    const char* pin;
    bool ok;
    std::int64_t locked;
    std::uint32_t tries;
  };
  // The fifth wrong try, at 6, locks until 66. At 7 there are 59 s left and at 65 there is 1. At
  // 66 the lock has ended, so that wrong try is the first of five new ones and leaves 4.
  static constexpr Step steps[] = {
      {0, "1111", false, 0, 4},
      {1, "2468", true, 0, 5},  // a right PIN clears the count
      {2, "1111", false, 0, 4},  {3, "1111", false, 0, 3}, {4, "1111", false, 0, 2}, {5, "1111", false, 0, 1},
      {6, "1111", false, 60, 0},  // the fifth wrong try in a row locks
      {7, "2468", false, 59, 0},  // while locked even the right PIN is refused, and counts for nothing
      {65, "1111", false, 1, 0},
      {66, "1111", false, 0, 4},  // the minute is over: five new tries
      {67, "2468", true, 0, 5},
  };
  const std::int64_t start = now;
  for (const Step& step : steps) {
    now = start + step.at;
    expect_check(pin.check(step.pin), step.ok, step.locked, step.tries, "at " + std::to_string(step.at));
  }
}

TEST_F(OperatorPinTest, TheLockOutlivesARestartButNotAClockSetBack) {
  set_pin("2468");
  // Five wrong tries lock for 60 s. After 30 s, a new object reading the same file reports 30 s
  // left, so the lock end is kept in the file.
  for (int i = 0; i < 5; ++i) pin.check("0000");
  now += 30;
  OperatorPin restarted{file, test_iterations, clock};
  EXPECT_EQ(restarted.status().locked_seconds, 30);
  EXPECT_FALSE(restarted.check("2468").ok);

  // Measured from the new now, the remaining lock would be 3630 s, longer than a lockout lasts.
  // The status reports 0 and the right PIN passes.
  now -= 3600;  // the clock jumped back an hour (no clock battery): the lock is dropped
  EXPECT_EQ(restarted.status().locked_seconds, 0);
  EXPECT_TRUE(restarted.check("2468").ok);
}

TEST_F(OperatorPinTest, ChangingOrRemovingAPinNeedsTheCurrentOne) {
  set_pin("2468");
  // The new PIN is validated before the current one, so this call uses up no try.
  EXPECT_EQ(pin.set("", "55").error(), "the PIN must be 4 to 8 digits") << "checked before the current PIN";
  EXPECT_EQ(pin.status().tries_left, 5u);

  // A wrong current PIN counts as a failed try, leaving 4 and then 3. The right check that follows
  // resets the count.
  expect_check(pin.set("1111", "9999").value(), false, 0, 4, "wrong current PIN");
  expect_check(pin.clear("1111").value(), false, 0, 3, "wrong current PIN");
  EXPECT_TRUE(pin.check("2468").ok);

  EXPECT_TRUE(pin.set("2468", "13579").value().ok);
  EXPECT_FALSE(pin.check("2468").ok);
  EXPECT_TRUE(pin.check("13579").ok);

  EXPECT_TRUE(pin.clear("13579").value().ok);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(pin.status().set);
}

TEST_F(OperatorPinTest, APinKeepsTheCountItWasStoredWith) {
  set_pin("2468");
  // Built with 3000 iterations, the object still verifies a key stored with 1000, and its set
  // writes the new key with 3000.
  OperatorPin stronger{file, test_iterations * 3, clock};
  EXPECT_TRUE(stronger.check("2468").ok);
  ASSERT_TRUE(stronger.set("2468", "1357").value().ok);
  EXPECT_EQ(json::parse(common::read_file(file).value())["iterations"], test_iterations * 3);
}

TEST_F(OperatorPinTest, AMalformedFileMeansNoPin) {
  const std::string salt(32, 'a');
  const std::string key(64, 'b');
  const auto stored = [&](const std::string& iterations, const std::string& s, const std::string& k,
                          const std::string& failures) {
    return R"({"iterations":)" + iterations + R"(,"salt":")" + s + R"(","key":")" + k + R"(","failures":)" +
           failures + R"(,"locked_until":0})";
  };
  ASSERT_TRUE(common::write_file_atomically(file, stored("1000", salt, key, "0")));
  ASSERT_TRUE(pin.status().set) << "the well-formed shape is accepted";
  // Each variant must read as no PIN: empty, cut short, an array, only a salt, zero or quoted
  // iterations, a short salt or key, non-hex salt characters, uppercase key hex, and negative
  // failures.
  const std::string files[] = {
      "",
      "{",
      "[]",
      R"({"salt":")" + salt + R"("})",
      stored("0", salt, key, "0"),
      stored("\"1000\"", salt, key, "0"),
      stored("1000", salt.substr(2), key, "0"),
      stored("1000", salt, key.substr(2), "0"),
      stored("1000", "zz" + salt.substr(2), key, "0"),
      stored("1000", salt, "AB" + key.substr(2), "0"),
      stored("1000", salt, key, "-1"),
  };
  for (const std::string& text : files) {
    ASSERT_TRUE(common::write_file_atomically(file, text));
    EXPECT_FALSE(pin.status().set) << text;
    // Reading the file as no PIN means every check passes.
    EXPECT_TRUE(pin.check("1234").ok) << text;
  }
}

TEST_F(OperatorPinTest, CommandsCarryTheRulesToTheInterface) {
  // Only operator_pin is set in the context, and it is all these commands need.
  const shell::CommandContext context{.operator_pin = std::make_shared<OperatorPin>(file, test_iterations, clock)};
  const auto call = [&](std::string_view command, const json& args = json::object()) {
    return shell::handle_command(context, command, args);
  };
  EXPECT_EQ(call("operator_pin_status")->dump(), R"({"set":false,"lockedSeconds":0,"triesLeft":5})");
  EXPECT_EQ(call("operator_pin_set", {{"pin", "2468"}})->dump(), R"({"ok":true,"set":true,"lockedSeconds":0,"triesLeft":5})");
  EXPECT_EQ(call("operator_pin_check", {{"pin", "1111"}})->dump(), R"({"ok":false,"set":true,"lockedSeconds":0,"triesLeft":4})");
  // The validation error passes through the command layer unchanged.
  EXPECT_EQ(call("operator_pin_set", {{"current", "2468"}, {"pin", "12"}}).error(), "the PIN must be 4 to 8 digits");
  EXPECT_EQ(call("operator_pin_clear", {{"current", "2468"}})->dump(), R"({"ok":true,"set":false,"lockedSeconds":0,"triesLeft":5})");

  // A missing PIN, a numeric PIN, a set without a new PIN, and a numeric or null current PIN must
  // each fail with an error that names the command.
  const std::pair<std::string, json> bad_calls[] = {
      {"operator_pin_check", json::object()},
      {"operator_pin_check", {{"pin", 2468}}},
      {"operator_pin_set", {{"current", "2468"}}},
      {"operator_pin_set", {{"pin", "2468"}, {"current", 2468}}},
      {"operator_pin_clear", {{"current", nullptr}}},
  };
  for (const auto& [command, args] : bad_calls) {
    const auto result = call(command, args);
    ASSERT_FALSE(result.has_value()) << command << " " << args.dump();
    EXPECT_NE(result.error().find(command), std::string::npos) << result.error();
  }
  // The earlier clear removed the file, and none of the rejected calls wrote a new one.
  EXPECT_FALSE(std::filesystem::exists(file));

  // The key derivation keeps the window's thread free: checks and changes run on a worker.
  for (const char* command : {"operator_pin_check", "operator_pin_set", "operator_pin_clear"}) {
    EXPECT_TRUE(shell::runs_on_worker(command)) << command;
  }
  // status only reads the stored state, so it stays on the calling thread.
  EXPECT_FALSE(shell::runs_on_worker("operator_pin_status"));
}

}  // namespace
