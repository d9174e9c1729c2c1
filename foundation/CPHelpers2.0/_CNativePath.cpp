/*
 * Splits, joins and converts paths between wide text, UTF-8, colon paths and file URLs, and
 * locates the system folders. Splitting and joining work on the text alone, whereas existence,
 * volume and type are looked up through pf::FileInfo once native() has produced UTF-8.
 * get_filetype builds on get_extension, which builds on get_name. A _CNativePath keeps a pointer
 * to the CPath it was given, not a copy, so that path must outlive it. Failed conversions come
 * back as an absent value or as an empty string.
 */
#include "foundation/CPHelpers2.0/_CNativePath.h"

#include <vector>

#include "foundation/CPHelpers2.0/CFileType.h"
#include "pf/FileInfo.h"
#include "pf/KnownFolder.h"

namespace Ovalith::CP::Private {

namespace {

// An absent result means that the text cannot be converted, which is different from empty text
// converted to an empty string.
std::optional<std::string> toUtf8(const std::wstring& text) {
  std::string out;
  if (CStringZadedozod::checked_to_narrow(text, enc_utf8, 0, out) != conversion_status::ok)
    return std::nullopt;
  return out;
}

std::optional<std::wstring> fromUtf8(const std::string& text) {
  std::wstring out;
  if (CStringZadedozod::checked_to_wide(text, enc_utf8, 0, out) != conversion_status::ok)
    return std::nullopt;
  return out;
}

std::wstring withoutTrailingSlashes(std::wstring text) {
  // The size test keeps the root intact: "/a//" becomes "/a", but "///" stops at "/". Empty text
  // stays empty.
  while (text.size() > 1 && text.back() == L'/')
    text.pop_back();
  return text;
}

// A colon path ("Volume:folder:file") as the POSIX path of the same item. The
// start-up volume is the root; another volume is wherever it is mounted. A
// "/" inside an HFS name is a ":" in POSIX; an empty component goes up.
std::optional<std::wstring> hfsToPosix(const std::wstring& hfs) {
  // A leading colon marks a path relative to some current folder, so there is no volume to look
  // up.
  if (hfs.empty() || hfs.front() == L':') return std::nullopt;
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (true) {
    const size_t colon = hfs.find(L':', start);
    // The pieces keep empty components, because they carry meaning. "Data:docs::a/b" splits into
    // "Data", "docs", "" and "a/b"; with the volume mounted at "/media/Data" the result is
    // "/media/Data/docs/../a:b".
    parts.push_back(hfs.substr(start, colon == std::wstring::npos ? colon : colon - start));
    if (colon == std::wstring::npos) break;
    start = colon + 1;
  }
  // Only one empty piece is dropped. "Data:docs:" is the folder docs itself, while "Data:docs::"
  // keeps an empty piece and so means its parent.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();  // a folder's trailing ":"
  auto volume = toUtf8(parts.front());
  if (!volume) return std::nullopt;
  auto mount = pf::FileInfo::mountPointOfVolume(*volume);
  if (!mount) return std::nullopt;
  auto posix = fromUtf8(*mount);
  if (!posix) return std::nullopt;
  for (size_t i = 1; i < parts.size(); ++i) {
    std::wstring name = parts[i];
    if (name.empty()) name = L"..";
    for (wchar_t& c : name)
      if (c == L'/') c = L':';
    // A volume mounted at "/" already ends in a slash, and a second one is avoided.
    if (posix->empty() || posix->back() != L'/') posix->push_back(L'/');
    *posix += name;
  }
  return posix;
}

}  // namespace

_CNativePath::~_CNativePath() = default;

std::optional<std::string> _CNativePath::native() const {
  if (!m_path || m_path->empty()) return std::nullopt;
  return toUtf8(m_path->str());
}

std::optional<std::wstring> _CNativePath::append(const std::wstring& component) const {
  if (!m_path || m_path->empty()) return std::nullopt;
  // Components that could not be handed to the platform are refused.
  if (!toUtf8(component)) return std::nullopt;
  // Slashes are trimmed only at the ends of the component: "/a/" with "/b/c/" gives "/a/b/c". A
  // component that is empty or all slashes returns the base without its trailing slashes.
  size_t first = component.find_first_not_of(L'/');
  std::wstring name = first == std::wstring::npos ? std::wstring() : component.substr(first);
  while (!name.empty() && name.back() == L'/')
    name.pop_back();
  std::wstring base = withoutTrailingSlashes(m_path->str());
  if (name.empty()) return base;
  if (base.back() != L'/') base.push_back(L'/');
  return base + name;
}

std::wstring _CNativePath::convert() const {
  if (!m_path) return {};
  return hfsToPosix(m_path->str()).value_or(std::wstring());
}

int _CNativePath::compare(const v20::CPath& other) const {
  // A missing path behaves like an empty one: equal to an empty path and before any other. The
  // comparison is of text only, so two spellings of one item differ.
  return m_path ? m_path->str().compare(other.str()) : (other.empty() ? 0 : -1);
}

bool _CNativePath::exists() const {
  auto p = native();
  // The lookup follows links, so a link with a missing target does not exist in this sense.
  return p && pf::FileInfo::of(*p).has_value();
}

bool _CNativePath::is_directory() const {
  auto p = native();
  if (!p) return false;
  auto info = pf::FileInfo::of(*p);
  return info && info->isFolder();
}

void _CNativePath::get_name(std::wstring& out) const {
  out.clear();
  if (!m_path || m_path->empty()) return;
  const std::wstring p = withoutTrailingSlashes(m_path->str());
  // The root is its own name, since cutting after its only slash would leave nothing.
  if (p == L"/") {
    out = p;
    return;
  }
  const size_t slash = p.find_last_of(L'/');
  out = slash == std::wstring::npos ? p : p.substr(slash + 1);
}

void _CNativePath::get_parent(std::wstring& out) const {
  out.clear();
  if (!m_path || m_path->empty()) return;
  const std::wstring p = withoutTrailingSlashes(m_path->str());
  // The root is also its own parent, so code that climbs from parent to parent must stop when the
  // path no longer changes.
  if (p == L"/") {
    out = p;
    return;
  }
  const size_t slash = p.find_last_of(L'/');
  if (slash == std::wstring::npos) return;  // a relative name has no parent here
  // "/a//b" is cut to "/a/" and trimmed to "/a". For "/a" the cut leaves nothing, which stands for
  // the root.
  out = withoutTrailingSlashes(p.substr(0, slash));
  if (out.empty()) out = L"/";
}

void _CNativePath::get_volume(std::wstring& out) const {
  out.clear();
  if (!m_path || m_path->empty()) return;
  if (auto p = native()) {
    if (auto info = pf::FileInfo::of(*p)) {
      if (auto name = fromUtf8(info->volumeName()); name && !name->empty()) {
        out = *name;
        return;
      }
    }
  }
  // When the item or its volume name cannot be had, the text before the first colon or slash is
  // used. "Data:docs" gives "Data", an absolute POSIX path gives an empty string, and text without
  // either character is returned whole.
  const size_t stop = m_path->str().find_first_of(L":/");
  out = m_path->str().substr(0, stop);
}

void _CNativePath::get_extension(std::wstring& out, bool withDot) const {
  out.clear();
  std::wstring name;
  get_name(name);
  // The last dot counts, so "a.tar.gz" gives "gz", or ".gz" with the dot. A name ending in a dot
  // has no extension either.
  const size_t dot = name.find_last_of(L'.');
  // A name that only begins with a dot (".profile") has no extension.
  if (dot == std::wstring::npos || dot == 0 || dot + 1 == name.size()) return;
  out = (withDot ? L"." : L"") + name.substr(dot + 1);
}

void _CNativePath::get_url(std::wstring& out) const {
  out.clear();
  auto p = native();
  if (!p) return;
  // The folder state is looked up on disk, so an item that does not exist is passed on as a
  // non-folder.
  auto url = pf::Url::fromFilePath(*p, is_directory());
  if (!url) return;
  out = fromUtf8(url->text()).value_or(std::wstring());
}

// Sources are tried in order: the extension passed in, if it is a known type, then the existing
// item's type code, then the item's own extension. An item that offers none of these gives null.
std::unique_ptr<CFileType> _CNativePath::get_filetype(const std::string& dotExtension) const {
  std::optional<std::wstring> extension;
  if (!dotExtension.empty()) {
    extension = fromUtf8(dotExtension);
    if (extension) {
      auto type = std::make_unique<CFileType>(*extension);
      if (!type->is_unknown_type()) return type;
    }
  }
  auto p = native();
  auto info = p ? pf::FileInfo::of(*p) : std::nullopt;
  if (info) {
    if (const uint32_t code = info->typeCode()) return std::make_unique<CFileType>(code);
    std::wstring own;
    get_extension(own, false);
    if (own.empty()) return nullptr;
    // An extension with a character beyond ASCII is not turned into a type.
    for (wchar_t c : own)
      if (static_cast<uint32_t>(c) > 0x7F) return nullptr;
    return std::make_unique<CFileType>(own);
  }
  // The item cannot be examined here. If the caller named an extension, the answer is a default
  // CFileType; otherwise there is no type at all.
  if (!dotExtension.empty()) return std::make_unique<CFileType>();
  return nullptr;
}

std::optional<pf::Url> _string_to_url(const std::wstring& path, bool isFolder, bool hfs) {
  std::optional<std::wstring> posix = hfs ? hfsToPosix(path) : std::optional<std::wstring>(path);
  if (!posix) return std::nullopt;
  auto utf8 = toUtf8(*posix);
  if (!utf8) return std::nullopt;
  return pf::Url::fromFilePath(*utf8, isFolder);
}

// The output is emptied first, so a URL without a file path, or one whose path does not decode,
// leaves no earlier text behind.
bool _url_to_string(const pf::Url& url, std::wstring& out) {
  out.clear();
  auto p = url.filePath();
  if (!p) return false;
  out = fromUtf8(*p).value_or(std::wstring());
  return !out.empty();
}

bool _get_folder(folder_domain domain, uint32_t type, v20::CPath& out) {
  using K = pf::KnownFolder::Kind;
  std::optional<K> kind;
  // The domain is part of the key, because "asup" names one folder for the user and another for
  // the local machine. A code unknown in the given domain, such as "apps" for the user, fails.
  if (domain == domain_user) {
    if (type == pf::fourcc("pref")) kind = K::Preferences;
    if (type == pf::fourcc("asup")) kind = K::ApplicationSupport;
    if (type == pf::fourcc("docs")) kind = K::Documents;
    if (type == pf::fourcc("temp")) kind = K::Temporary;
    if (type == pf::fourcc("sdat")) kind = K::SharedData;
    if (type == pf::fourcc("desk")) kind = K::Desktop;
  } else {
    if (type == pf::fourcc("apps")) kind = K::LocalApplications;
    if (type == pf::fourcc("asup")) kind = K::LocalApplicationSupport;
  }
  if (!kind) return false;
  auto folder = pf::KnownFolder::path(*kind, true);
  if (!folder) return false;
  auto wide = fromUtf8(*folder);
  if (!wide) return false;
  out = *wide;
  return true;
}

bool _get_application(v20::CPath& out, bool bundle) {
  auto path = pf::KnownFolder::applicationBundle();
  if (!path) return false;
  auto wide = fromUtf8(*path);
  if (!wide) return false;
  v20::CPath p(*wide);
  // Without bundle the path is replaced by its parent, the folder that holds the application. Work
  // is done on a local copy, so out changes only on success.
  if (!bundle) p.as_item(v20::CPath::item_parent);
  if (p.empty()) return false;
  out = p;
  return true;
}

void _CNativePath::get_system_path(CSystemPath::pathType type, v20::CPath& out) {
  // An earlier value in out must not survive. The switch has no default, so a number outside the
  // enum leaves ok false and the result empty.
  out = std::wstring();
  bool ok = false;
  switch (type) {
    case CSystemPath::sys_app_folder:
      ok = _get_application(out, false);
      break;
    case CSystemPath::sys_app_bundle:
      ok = _get_application(out, true);
      break;
    case CSystemPath::sys_user_preferences:
      ok = _get_folder(domain_user, pf::fourcc("pref"), out);
      break;
    case CSystemPath::sys_user_app_support:
      ok = _get_folder(domain_user, pf::fourcc("asup"), out);
      break;
    case CSystemPath::sys_user_documents:
    case CSystemPath::sys_documents:
      ok = _get_folder(domain_user, pf::fourcc("docs"), out);
      break;
    case CSystemPath::sys_temp:
      ok = _get_folder(domain_user, pf::fourcc("temp"), out);
      break;
    case CSystemPath::sys_local_applications:
      ok = _get_folder(domain_local, pf::fourcc("apps"), out);
      break;
    case CSystemPath::sys_local_app_support:
      ok = _get_folder(domain_local, pf::fourcc("asup"), out);
      break;
    case CSystemPath::sys_shared_data:
      // Shared data is requested in the user domain because _get_folder knows "sdat" only there.
      ok = _get_folder(domain_user, pf::fourcc("sdat"), out);
      break;
    case CSystemPath::sys_desktop:
      ok = _get_folder(domain_user, pf::fourcc("desk"), out);
      break;
  }
  if (!ok) out = std::wstring();
}

}  // namespace Ovalith::CP::Private
