// Reads the input as a .docx package (a ZIP archive of parts) and asks what opening a
// document asks of it: content types, relationships, the main part. A package that reads
// is written, and the written package must read back with the same parts in the same
// order.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/word/src/Package.h"

namespace {

namespace fs = std::filesystem;
using pf::word::detail::Package;

[[noreturn]] void FailPackage(const char* what) {
  std::fprintf(stderr, "docx package: %s\n", what);
  std::abort();
}

const fs::path& PackageFolder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "docx-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const fs::path input = PackageFolder() / "Input.docx";
  const fs::path output = PackageFolder() / "Output.docx";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string error;
  std::optional<Package> package = Package::read(input, &error);
  if (!package) return 0;
  for (const std::string& name : package->names()) {
    (void)package->contentType(name);
    for (const auto& relationship : package->relationships(name))
      (void)Package::resolve(name, relationship.target);
  }
  (void)package->relationships("");
  const std::string main = package->mainPart();
  if (!main.empty()) (void)package->contentType(main);

  if (!package->write(output, &error)) FailPackage("a package read cannot be written");
  std::optional<Package> again = Package::read(output, &error);
  if (!again) FailPackage("a written package does not read");
  if (again->names() != package->names()) FailPackage("the parts changed in a round trip");
  for (const std::string& name : package->names())
    if (*again->bytes(name) != *package->bytes(name))
      FailPackage("a part's bytes changed in a round trip");
  return 0;
}
