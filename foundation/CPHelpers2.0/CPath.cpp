/*
 * Builds, extends and takes apart a path held as wide text. Narrow input is decoded strictly
 * first, and the append overloads end in the wide-string one. Item queries pass through _get_item,
 * which hands the work to a short-lived _CNativePath made from this object. An empty path is
 * answered without the file system when asked whether it exists or is a directory.
 */
#include "foundation/CPHelpers2.0/CPath.h"

#include "foundation/CPHelpers2.0/CFileType.h"
#include "foundation/CPHelpers2.0/_CNativePath.h"

namespace Ovalith::CP::v20 {

namespace {

// UTF-8 to wide; nothing when the text is not valid UTF-8.
std::optional<std::wstring> decode(std::string_view utf8) {
  // A zero byte is refused as well as bad UTF-8, since the checked conversion rejects both. The
  // 1252 has no effect here: the code page counts only for enc_code_page.
  std::wstring out;
  if (CStringZadedozod::checked_to_wide(utf8, enc_utf8, 1252, out) != conversion_status::ok)
    return std::nullopt;
  return out;
}

bool encodable(const std::wstring& text) {
  std::string ignored;
  return CStringZadedozod::checked_to_narrow(text, enc_utf8, 1252, ignored) ==
         conversion_status::ok;
}

}  // namespace

CPath::CPath(const char* utf8) {
  if (utf8) m_path = decode(utf8).value_or(std::wstring());
}

CPath::CPath(const std::string& utf8) : m_path(decode(utf8).value_or(std::wstring())) {}

CPath::CPath(const wchar_t* text) : m_path(text ? text : L"") {}

CPath::CPath(const std::wstring& text) : m_path(text) {}

CPath::CPath(const unsigned char* pascal, bool hfs) {
  if (!pascal) return;
  // The first byte is the length, so the bytes 3, a, b, c give "abc" and no terminator is needed.
  const std::string bytes(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
  auto text = decode(bytes);
  if (!text) return;
  m_path = *text;
  // The converter is built from this object, so m_path must already hold the colon text.
  if (hfs) m_path = Private::_CNativePath(this).convert();
}

CPath& CPath::operator=(const char* utf8) {
  // Null keeps the old path, but invalid UTF-8 replaces it with the empty one.
  if (utf8) m_path = decode(utf8).value_or(std::wstring());
  return *this;
}

CPath& CPath::operator=(const std::string& utf8) {
  m_path = decode(utf8).value_or(std::wstring());
  return *this;
}

CPath& CPath::operator=(const wchar_t* text) {
  if (text) m_path = text;
  return *this;
}

CPath& CPath::operator=(const std::wstring& text) {
  m_path = text;
  return *this;
}

std::optional<CPath> CPath::from_utf8(std::string_view utf8) {
  auto text = decode(utf8);
  // Keeps invalid text apart from valid empty text, which gives an empty path.
  if (!text) return std::nullopt;
  return CPath(*text);
}

CPath& CPath::append(const std::wstring& component) {
  // A component with no platform form (a zero, a lone surrogate) must not
  // leave the path naming its folder as if the append had worked.
  if (!encodable(component)) {
    m_path.clear();
    return *this;
  }
  // A missing or empty join result leaves m_path unchanged, whereas an unencodable component above
  // clears it.
  if (auto joined = Private::_CNativePath(this).append(component); joined && !joined->empty())
    m_path = std::move(*joined);
  return *this;
}

CPath& CPath::append(const wchar_t* component) {
  if (!component) return *this;
  return append(std::wstring(component));
}

CPath& CPath::append(const CPath& component) {
  return append(component.m_path);
}

CPath& CPath::append(const std::string& utf8) {
  auto text = decode(utf8);
  if (!text) {
    m_path.clear();
    return *this;
  }
  return append(*text);
}

CPath& CPath::append(const char* utf8) {
  // Null means nothing to add, so it does not clear the path as invalid UTF-8 does.
  if (!utf8) return *this;
  return append(std::string(utf8));
}

bool CPath::append_utf8(std::string_view component) {
  auto text = decode(component);
  // Both checks run before append, so its branches that clear the path cannot be reached from
  // here.
  if (!text || !encodable(*text)) return false;
  append(*text);
  return true;
}

void CPath::_get_item(pathItem item, std::wstring& out) const {
  if (m_path.empty()) {
    // The range test relies on item_path being the first enumerator and item_url the last. An
    // unknown item leaves out alone, as it does for a path that is not empty.
    if (item >= item_path && item <= item_url) out.clear();
    return;
  }
  const Private::_CNativePath native(this);
  switch (item) {
    case item_path:
      out = m_path;
      break;
    case item_name:
      native.get_name(out);
      break;
    case item_parent:
      native.get_parent(out);
      break;
    case item_volume:
      native.get_volume(out);
      break;
    case item_dot_extension:
      native.get_extension(out, true);
      break;
    case item_extension:
      native.get_extension(out, false);
      break;
    case item_url:
      native.get_url(out);
      break;
    default:
      break;  // an unknown item leaves the output alone
  }
}

void CPath::copy_unicode_item(pathItem item, std::wstring& out) const {
  _get_item(item, out);
}

void CPath::get_item(pathItem item, CPath& out) const {
  // A URL is not a path in POSIX form, so it is not stored in a CPath; out keeps its value.
  if (item == item_url) return;
  _get_item(item, out.m_path);
}

CPath& CPath::as_item(pathItem item) {
  if (item == item_path || item == item_url) return *this;
  // Starting from a copy means an unknown item leaves the path unchanged. The separate string also
  // keeps m_path intact while the item is worked out from it.
  std::wstring out = m_path;
  _get_item(item, out);
  m_path = std::move(out);
  return *this;
}

void CPath::copy_ansi_item(pathItem item, std::string& out, encoding enc) const {
  // Starts empty, so an unknown item gives empty text here rather than leaving out alone.
  std::wstring wide;
  _get_item(item, wide);
  out = CStringZadedozod(wide, enc, 1252).narrow();
}

conversion_status CPath::copy_ansi_item_checked(pathItem item, std::string& out,
                                                encoding enc) const {
  std::wstring wide;
  _get_item(item, wide);
  return CStringZadedozod::checked_to_narrow(wide, enc, 1252, out);
}

bool CPath::exists() const {
  // The empty test comes first, so no native query is made for an empty path.
  return !m_path.empty() && Private::_CNativePath(this).exists();
}

bool CPath::is_directory() const {
  return !m_path.empty() && Private::_CNativePath(this).is_directory();
}

void CPath::get_filetype(CFileType& out) const {
  std::string dotExtension;
  // An extension that cannot be converted is treated as none, and the lookup goes on with the path
  // alone. For "a.txt" the lookup receives ".txt". If it finds no type, out is not changed.
  if (copy_ansi_item_checked(item_dot_extension, dotExtension, enc_utf8) != conversion_status::ok)
    dotExtension.clear();
  if (auto type = Private::_CNativePath(this).get_filetype(dotExtension))
    out.set_type(type->get_type());
}

}  // namespace Ovalith::CP::v20
