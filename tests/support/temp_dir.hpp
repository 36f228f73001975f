// A fresh temporary directory that is removed, with everything in it, when the owner goes.
#pragma once
#include <filesystem>

namespace test_support {

class TempDir {
 public:
  TempDir();  // a new directory under the system's temporary folder
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
