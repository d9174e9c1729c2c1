#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Ovalith::CP {

// The kind of a file as a four-character type code, mapped to and from file
// name extensions through one process-wide registry that starts with the
// common image, document and library types.
class CFileType {
 public:
  static constexpr uint32_t kUnknownType = 0x3F3F3F3F;  // "????", extension "???"

  CFileType() = default;
  explicit CFileType(uint32_t type);
  // The first type registered for the extension ("pdf", ".PDF", ...); a null
  // extension gives the unknown type.
  explicit CFileType(const wchar_t* extension);
  explicit CFileType(const std::wstring& extension);
  // The extension in Windows Latin 1.
  explicit CFileType(const char* extension);

  uint32_t get_type() const { return m_type; }
  void set_type(uint32_t type) { m_type = type; }
  bool is_unknown_type() const { return m_type == kUnknownType; }
  bool operator==(const CFileType& other) const { return m_type == other.m_type; }

  // The first extension of the type, or "???" for a type without any.
  void copy_main_extension(std::wstring& out) const;
  void copy_main_extension(std::string& out) const;  // in Windows Latin 1

  // Adds a pair; a null extension throws CException code 3.
  static bool register_type(uint32_t type, const wchar_t* extension);
  static bool register_type(uint32_t type, const char* extension);
  // Replaces the list with the type's extensions; false when the type has none
  // of its own (the list then holds "???").
  static bool find_extensions(uint32_t type, std::vector<std::wstring>& out);
  // Appends the type's extensions in Windows Latin 1; same result.
  static bool find_extensions(uint32_t type, std::vector<std::string>& out);
  // Replaces the list with the extension's types; true when the first of them
  // is not the unknown type. A null extension throws CException code 3.
  static bool find_types(const wchar_t* extension, std::vector<uint32_t>& out);
  static bool find_types(const char* extension, std::vector<uint32_t>& out);

 private:
  static void _init();
  static std::vector<std::wstring> _get_extensions(uint32_t type);
  static std::vector<uint32_t> _get_types(std::wstring extension);
  static void _normalize_case(std::wstring& extension);
  void _determine_type(const std::wstring& extension);

  uint32_t m_type = kUnknownType;
};

}  // namespace Ovalith::CP
