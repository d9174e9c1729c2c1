/*
 * Keeps a process-wide registry that maps type codes to extensions and back, and answers lookups
 * from it. Two maps are filled together by addPair and guarded by one mutex; the built-in pairs go
 * in on first use, ahead of any registered by callers. Extensions are stripped of a leading dot
 * and lower-cased before they are stored or looked up. Lists keep registration order and the first
 * element is the preferred answer, so a later registration adds an alternative without displacing
 * the main one.
 */
#include "foundation/CPHelpers2.0/CFileType.h"

#include <unicode/uchar.h>

#include <map>
#include <mutex>

#include "foundation/CPHelpers2.0/CException.h"
#include "foundation/CPHelpers2.0/CStringZadedozod.h"

namespace Ovalith::CP {

namespace Private {

// Key to the values registered for it, in registration order.
template <typename Key, typename Value>
class _CTypeMap {
 public:
  // Indexing creates the list for a new key and the push fills it at once, so a list returned by
  // find holds at least one value. Duplicates are kept.
  void add(const Key& key, const Value& value) { m_map[key].push_back(value); }
  // The pointer leads into the map, and a later add for the same key may reallocate the list's
  // storage, so callers copy the list while they hold the lock.
  const std::vector<Value>* find(const Key& key) const {
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : &it->second;
  }
  bool empty() const { return m_map.empty(); }

 private:
  std::map<Key, std::vector<Value>> m_map;
};

}  // namespace Private

namespace {

struct CommonType {
  uint32_t type;
  const wchar_t* extension;
};

// Registered in this order before anything else can register a pair.
constexpr CommonType saCommonTypes[] = {
    {0x424D5066, L"bmp"}, {0x47494666, L"gif"}, {0x4A504547, L"jpg"},  {0x4A504547, L"jpeg"},
    {0x504E4766, L"png"}, {0x54494646, L"tif"}, {0x54494646, L"tiff"}, {0x454D4666, L"mf"},
    {0x454D4666, L"emf"}, {0x49434F66, L"ico"}, {0x50494354, L"pct"},  {0x5738424E, L"doc"},
    {0x5744424E, L"doc"}, {0x444F5474, L"dot"}, {0x584C5338, L"xls"},  {0x584C5335, L"xls"},
    {0x584C5334, L"xls"}, {0x584C5333, L"xls"}, {0x73686C62, L"dll"},  {0x73686C62, L"bundle"},
    {0x52544620, L"rtf"}, {0x54455854, L"txt"}, {0x50444620, L"pdf"},  {0x4F445420, L"odt"},
    {0x3F3F3F3F, L"???"},
};

// The registry is process-wide; a lock keeps it sound if a worker thread
// ever classifies a file while the main thread registers a pair.
struct Registry {
  std::mutex lock;
  Private::_CTypeMap<uint32_t, std::wstring> sRegisteredTypes;
  Private::_CTypeMap<std::wstring, uint32_t> sRegisteredExtensions;
};

Registry& registry() {
  // Built on the first call, so it is ready even when a static initializer elsewhere registers a
  // type; the language makes that first construction thread-safe.
  static Registry r;
  return r;
}

std::wstring fromLatin1(const char* text) {
  return CStringZadedozod(text, enc_ansi, 1252).wide();
}

std::string toLatin1(const std::wstring& text) {
  return CStringZadedozod(text, enc_ansi, 1252).narrow();
}

}  // namespace

void CFileType::_normalize_case(std::wstring& extension) {
  for (wchar_t& c : extension) {
    const auto v = static_cast<uint32_t>(c);
    // Maps one code point to one, so the length never changes. Values above the Unicode range are
    // left as they are.
    if (v <= 0x10FFFF) c = static_cast<wchar_t>(u_tolower(static_cast<UChar32>(v)));
  }
}

namespace {

std::wstring prepared(std::wstring extension) {
  // Drops a single dot only: ".pdf" becomes "pdf", but "..pdf" becomes ".pdf".
  if (!extension.empty() && extension.front() == L'.') extension.erase(0, 1);
  return extension;
}

// Callers hold the registry's lock.
void addPair(Registry& r, uint32_t type, std::wstring extension) {
  r.sRegisteredTypes.add(type, extension);
  r.sRegisteredExtensions.add(extension, type);
}

void initLocked(Registry& r) {
  // The map doubles as the "already done" flag. This works because pairs are never removed and
  // register_type calls this before adding its own; a pair added earlier would keep the common
  // types out for good.
  if (!r.sRegisteredTypes.empty()) return;
  for (const CommonType& t : saCommonTypes)
    addPair(r, t.type, t.extension);
}

}  // namespace

void CFileType::_init() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  initLocked(r);
}

std::vector<std::wstring> CFileType::_get_extensions(uint32_t type) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  initLocked(r);
  // Returns a copy, which stays valid after the guard releases the lock.
  if (const auto* list = r.sRegisteredTypes.find(type)) return *list;
  if (const auto* unknown = r.sRegisteredTypes.find(kUnknownType)) return *unknown;
  return {L"???"};
}

std::vector<uint32_t> CFileType::_get_types(std::wstring extension) {
  extension = prepared(std::move(extension));
  // Has to match what register_type does to its keys, or a registered extension would not be
  // found.
  _normalize_case(extension);
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  initLocked(r);
  if (const auto* list = r.sRegisteredExtensions.find(extension)) return *list;
  if (const auto* unknown = r.sRegisteredExtensions.find(L"???")) return *unknown;
  return {kUnknownType};
}

void CFileType::_determine_type(const std::wstring& extension) {
  const std::vector<uint32_t> types = _get_types(extension);
  // Registration order decides: "xls" is listed under four codes and yields 0x584C5338, the first
  // of them.
  m_type = types.empty() ? kUnknownType : types.front();
}

CFileType::CFileType(uint32_t type) : m_type(type) {
  _init();
}

CFileType::CFileType(const wchar_t* extension) {
  _init();
  if (extension) _determine_type(extension);
}

CFileType::CFileType(const std::wstring& extension) {
  _determine_type(extension);
}

CFileType::CFileType(const char* extension) {
  _init();
  if (extension) _determine_type(fromLatin1(extension));
}

void CFileType::copy_main_extension(std::wstring& out) const {
  const std::vector<std::wstring> list = _get_extensions(m_type);
  // For 0x4A504547 the list is "jpg", "jpeg", so the result is "jpg".
  out = list.empty() ? L"???" : list.front();
}

void CFileType::copy_main_extension(std::string& out) const {
  std::wstring wide;
  copy_main_extension(wide);
  out = toLatin1(wide);
}

bool CFileType::register_type(uint32_t type, const wchar_t* extension) {
  if (!extension) throw CException(3);
  std::wstring ext = prepared(extension);
  _normalize_case(ext);
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  initLocked(r);
  // The pair goes at the end of both lists. Registering "jpe" for 0x4A504547 makes it findable,
  // yet "jpg" stays the main extension.
  addPair(r, type, std::move(ext));
  return true;
}

bool CFileType::register_type(uint32_t type, const char* extension) {
  if (!extension) throw CException(3);
  return register_type(type, fromLatin1(extension).c_str());
}

bool CFileType::find_extensions(uint32_t type, std::vector<std::wstring>& out) {
  Registry& r = registry();
  {
    // This scope must end before _get_extensions runs, since that takes the same non-recursive
    // mutex and would otherwise deadlock.
    std::lock_guard<std::mutex> guard(r.lock);
    initLocked(r);
  }
  out = _get_extensions(type);
  std::lock_guard<std::mutex> guard(r.lock);
  // Looks the type up again because the list alone cannot tell: a type without extensions also
  // comes back with a filled list, that of the unknown type.
  return r.sRegisteredTypes.find(type) != nullptr && type != kUnknownType;
}

bool CFileType::find_extensions(uint32_t type, std::vector<std::string>& out) {
  std::vector<std::wstring> wide;
  const bool own = find_extensions(type, wide);
  for (const std::wstring& ext : wide)
    out.push_back(toLatin1(ext));
  return own;
}

bool CFileType::find_types(const wchar_t* extension, std::vector<uint32_t>& out) {
  if (!extension) throw CException(3);
  out = _get_types(extension);
  // An unregistered extension gives false, but `out` still holds the unknown type rather than
  // being empty.
  return !out.empty() && out.front() != kUnknownType;
}

bool CFileType::find_types(const char* extension, std::vector<uint32_t>& out) {
  if (!extension) throw CException(3);
  return find_types(fromLatin1(extension).c_str(), out);
}

}  // namespace Ovalith::CP
