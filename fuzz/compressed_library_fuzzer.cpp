// Expands the input as a compressed library (".ozkx", a ZIP archive) into a folder, as
// opening one does. Whatever the archive holds, nothing may be written outside that
// folder, no link may be made, and the files written may not hold more than the
// archive's entries declared (the room is checked against that before expanding).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/library/zip/CZipError.h"
#include "app/library/zip/CZipReader.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void FailZip(const char* what, const fs::path& path) {
  std::fprintf(stderr, "compressed library: %s: %s\n", what, path.c_str());
  std::abort();
}

const fs::path& WorkFolder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "ozkx-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const fs::path& work = WorkFolder();
  const fs::path archive = work / "Library.ozkx";
  const fs::path out = work / "Library Folder";
  {
    std::ofstream file(archive, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::optional<std::uint64_t> declared = CZipReader::DeclaredSize(archive.string());
  fs::create_directory(out);
  try {
    CZipReader reader(nullptr);
    if (reader.Open(archive.string())) (void)reader.Unzip(out.string());
  } catch (const CZipError&) {
    // A damaged or unsafe archive is refused with a message.
  }

  for (const auto& entry : fs::directory_iterator(work))
    if (entry.path() != archive && entry.path() != out)
      FailZip("something was written outside the folder", entry.path());
  std::uintmax_t written = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (entry.is_symlink()) FailZip("a link was made", entry.path());
    if (entry.is_regular_file()) written += entry.file_size();
  }
  if (written > 0 && (!declared || written > *declared))
    FailZip("more was written than the archive declared", out);
  fs::remove_all(out);
  return 0;
}
