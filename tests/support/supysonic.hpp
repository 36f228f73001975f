// Debian's supysonic, a real Subsonic server, as a peer in tests: a configuration in its own
// directory, one user, one scanned music folder, and the server on a free loopback port. It
// accepts only password authentication (u + p).
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace test_support {

// Whether the supysonic programs are installed.
bool has_supysonic();

class Supysonic {
 public:
  // Writes the configuration into dir, adds the user, scans music and starts the server; waits
  // until it answers. Throws std::runtime_error when any step fails.
  Supysonic(const std::filesystem::path& dir, const std::filesystem::path& music, std::string user,
            std::string password);
  ~Supysonic();
  Supysonic(const Supysonic&) = delete;
  Supysonic& operator=(const Supysonic&) = delete;

  // "http://127.0.0.1:<port>"
  const std::string& base() const { return base_; }

 private:
  pid_t pid_ = -1;
  std::string base_;
};

}  // namespace test_support
