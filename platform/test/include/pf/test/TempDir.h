#pragma once

#include <filesystem>
#include <string>

namespace pf::test {

// A fresh folder under the system's temporary folder, removed with its contents
// when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "refloom-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

  // Writes a file (creating its folders) and returns its path.
  std::filesystem::path write(const std::filesystem::path& rel, const std::string& contents) const;

 private:
  std::filesystem::path path_;
};

// Writes a whole file as bytes, creating its folders.
void writeFile(const std::filesystem::path& path, const std::string& contents);

// Reads a whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

}  // namespace pf::test
