#pragma once

#include <string>

#include "formats/stylefile/BibStyleRec.h"

// Style files by path, for the style editor, the subject bibliography and printing. Every
// method answers false on any failure and tells the user nothing. A path that names no
// file is tried again with ".ozs" added.
class StyleEditorUtils {
 public:
  // Refreshes the style cache for that user style folder.
  static bool LoadStyles(const std::wstring& folder);
  // The style information alone; the header codes are not compared.
  static bool GetStyleInfoWithPath_info(const std::wstring& path, Ovalith::BibStyleInfoRec& info);
  // The whole style, read into the record as it is (pass a default record); after a
  // failure it may hold the part read.
  static bool GetStyleWithPath_style(const std::wstring& path, Ovalith::BibStyleRec& style);
  // A new file with the whole style, written through a temporary file.
  static bool SaveStyleWithPath_style(const std::wstring& path, const Ovalith::BibStyleRec& style);
};
