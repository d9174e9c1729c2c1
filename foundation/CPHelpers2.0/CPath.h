#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/CPHelpers2.0/CStringZadedozod.h"

namespace Ovalith::CP {
class CFileType;
}

namespace Ovalith::CP::v20 {

// A file or folder path held as wide text in POSIX form. Plain text: the file
// system is consulted only when asked whether it exists, what it is, or what
// its volume or file type is.
class CPath {
 public:
  enum pathItem {
    item_path = 0,           // the whole path
    item_name = 1,           // the last component
    item_parent = 2,         // the path without its last component
    item_volume = 3,         // the name of the volume that holds the item
    item_dot_extension = 4,  // ".txt"
    item_extension = 5,      // "txt"
    item_url = 6,            // the path as a file URL
  };

  CPath() = default;
  // Narrow text is UTF-8; text that is not valid UTF-8 gives the empty path,
  // and so does a null pointer.
  CPath(const char* utf8);
  CPath(const std::string& utf8);
  CPath(const wchar_t* text);
  CPath(const std::wstring& text);
  // A length byte and up to 255 UTF-8 bytes; with `hfs` the text is a colon
  // path beginning with a volume name, converted to the same item's POSIX path.
  CPath(const unsigned char* pascal, bool hfs);

  CPath& operator=(const char* utf8);  // a null pointer leaves the path unchanged
  CPath& operator=(const std::string& utf8);
  CPath& operator=(const wchar_t* text);
  CPath& operator=(const std::wstring& text);

  // Builds a path from UTF-8, saying whether the text was valid.
  [[nodiscard]] static std::optional<CPath> from_utf8(std::string_view utf8);

  // Adds one component with exactly one "/" before it. A narrow component
  // that is not valid UTF-8 empties the path, so that nothing is done with
  // the folder it would otherwise still name; append_utf8 reports it instead.
  CPath& append(const char* utf8);
  CPath& append(const std::string& utf8);
  CPath& append(const CPath& component);
  CPath& append(const wchar_t* component);
  CPath& append(const std::wstring& component);
  template <typename T>
  CPath& operator+=(const T& component) {
    return append(component);
  }
  // The checked form: false, and the path unchanged, for invalid UTF-8.
  [[nodiscard]] bool append_utf8(std::string_view component);

  void get_item(pathItem item, CPath& out) const;
  CPath& as_item(pathItem item);
  void copy_unicode_item(pathItem item, std::wstring& out) const;
  void _get_item(pathItem item, std::wstring& out) const;
  // The item as narrow text in `enc` (code page 1252). A character the
  // encoding lacks ends the text there: for display only.
  void copy_ansi_item(pathItem item, std::string& out, encoding enc) const;
  // The item as narrow text, or why it has none; `out` is written only on
  // success. File-system code hands paths over through this.
  [[nodiscard]] conversion_status copy_ansi_item_checked(pathItem item, std::string& out,
                                                         encoding enc) const;

  bool exists() const;
  bool is_directory() const;
  void get_filetype(CFileType& out) const;

  const wchar_t* c_str() const { return m_path.c_str(); }
  const std::wstring& str() const { return m_path; }
  const std::wstring* get_ptr() const { return &m_path; }
  operator const std::wstring&() const { return m_path; }
  bool empty() const { return m_path.empty(); }

  bool operator==(const CPath& other) const { return m_path == other.m_path; }
  bool operator!=(const CPath& other) const { return !(*this == other); }

 private:
  std::wstring m_path;
};

}  // namespace Ovalith::CP::v20
