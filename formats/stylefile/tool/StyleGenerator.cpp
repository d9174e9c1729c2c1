// stylegen: writes the built-in output styles, the default style and beside it the summary
// layout, or the style cache's template for a folder of styles as installed.
//   stylegen STYLES_FOLDER DEFAULT_STYLE_FILE
//   stylegen --cache-template STYLES_FOLDER TEMPLATE_FILE
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "formats/stylefile/CStyleCache.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"
#include "formats/stylefile/builtin/BuiltInStyles.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--cache-template") == 0) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(argv[3]).parent_path(), ec);
    if (Ovalith::CStyleCache::WriteTemplateFor(argv[2], argv[3])) return 0;
    std::fprintf(stderr, "stylegen: %s could not be written\n", argv[3]);
    return 1;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: stylegen STYLES_FOLDER DEFAULT_STYLE_FILE\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  int failed = 0;
  for (const Ovalith::BuiltInStyles::NamedStyle& named :
       Ovalith::BuiltInStyles::MakeBuiltInStyles()) {
    const std::filesystem::path file = folder / Ovalith::StylePaths::FromWide(named.name + L".ozs");
    if (!Ovalith::StyleFile::SaveStyle(file, named.style)) {
      std::fprintf(stderr, "stylegen: %s could not be written\n", file.c_str());
      failed = 1;
    }
  }
  if (!Ovalith::StyleFile::SaveStyle(argv[2], Ovalith::BuiltInStyles::MakeDefaultStyle())) {
    std::fprintf(stderr, "stylegen: %s could not be written\n", argv[2]);
    failed = 1;
  }
  const std::filesystem::path summary =
      std::filesystem::path(argv[2]).parent_path() /
      Ovalith::StylePaths::FromWide(std::wstring(Ovalith::BuiltInStyles::kSummaryLayoutName) +
                                    L".ozs");
  if (!Ovalith::StyleFile::SaveStyle(summary, Ovalith::BuiltInStyles::MakeSummaryLayout())) {
    std::fprintf(stderr, "stylegen: %s could not be written\n", summary.c_str());
    failed = 1;
  }
  return failed;
}
