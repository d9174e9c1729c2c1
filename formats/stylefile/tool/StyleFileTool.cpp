// stylefile: prints an output style file as text, one member a line.
//   stylefile FILE        the whole style
//   stylefile --info FILE the style information alone
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/stylefile/StyleDump.h"
#include "formats/stylefile/StyleFile.h"

int main(int argc, char** argv) {
  const bool infoOnly = argc == 3 && std::strcmp(argv[1], "--info") == 0;
  if (!(argc == 2 || infoOnly) || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: stylefile [--info] FILE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  Ovalith::BibStyleRec style;
  const bool read =
      infoOnly ? Ovalith::StyleFile::ReadStyleInfo(path, style.info)
               : Ovalith::StyleFile::ReadStyle(path, style, Ovalith::StyleFile::Codes::kAny);
  if (!read) {
    std::fprintf(stderr, "stylefile: %s is not a readable style file\n", path);
    return 1;
  }
  std::string text = Ovalith::DumpStyle(style);
  if (infoOnly) text = text.substr(0, text.find("bibliography."));
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
