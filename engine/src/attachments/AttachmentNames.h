#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ozcore {

// File names for attachments stored in the data folder, made from outside text
// (a reference's fields, a downloaded file's name). A name made here is one
// path component: no separators, no control characters, no characters other
// systems refuse, no leading dots, not "." or "..", and its UTF-8 form within
// the file system's limit.
class AttachmentNames {
 public:
  // The longest name in bytes of UTF-8 (the file system's own limit, 255 where
  // it cannot be asked).
  static std::size_t NameLimit(const std::string& folder);

  // Text made safe as (part of) a file name: the first line only, refused
  // characters and runs of white space become one blank, dots and blanks at
  // the ends go.
  static std::wstring Clean(const std::wstring& text);
  // A file name from field texts: each cleaned and joined by "_", empty texts
  // left out, the extension (with its dot) kept, the stem cut at a character
  // boundary so that the name fits `limit` bytes. Empty when no text is left.
  static std::wstring FromFields(const std::vector<std::wstring>& texts,
                                 const std::wstring& extension, std::size_t limit);
  // A name kept within `limit` bytes by shortening its stem.
  static std::wstring Fit(const std::wstring& name, std::size_t limit);
  // The first of name, name_2, name_3, ... that no entry of `taken` equals
  // (compared without case, as a case-blind file system would), within the limit.
  static std::wstring Unique(const std::wstring& name, const std::vector<std::wstring>& taken,
                             std::size_t limit);
  // The extension with its dot ("" when none; a leading dot alone is no extension).
  static std::wstring Extension(const std::wstring& name);
  // The field ids of a rename pattern: decimal ids separated by white space,
  // at most three, zeros dropped.
  static std::vector<std::int32_t> PatternFieldIds(const wchar_t* pattern);
};

}  // namespace ozcore
