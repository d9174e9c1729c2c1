#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/CPHelpers2.0/CPath.h"
#include "foundation/CPHelpers2.0/CSystemPath.h"
#include "pf/FourCC.h"
#include "pf/Url.h"

namespace Ovalith::CP {
class CFileType;
}

namespace Ovalith::CP::Private {

// All platform work for one path; CPath itself never calls the platform.
class _CNativePath {
 public:
  explicit _CNativePath(const v20::CPath* path) : m_path(path) {}
  virtual ~_CNativePath();

  // The path with one more component; nothing when it cannot be made.
  std::optional<std::wstring> append(const std::wstring& component) const;
  // The POSIX path of the HFS path held; empty when there is none.
  std::wstring convert() const;
  int compare(const v20::CPath& other) const;
  bool exists() const;
  bool is_directory() const;
  void get_name(std::wstring& out) const;
  void get_parent(std::wstring& out) const;
  void get_volume(std::wstring& out) const;
  void get_extension(std::wstring& out, bool withDot) const;
  void get_url(std::wstring& out) const;
  // The type of the item for its dotted extension; the caller owns the result.
  std::unique_ptr<CFileType> get_filetype(const std::string& dotExtension) const;

  static void get_system_path(CSystemPath::pathType type, v20::CPath& out);

 private:
  // The path as UTF-8 for the platform; nothing when it has no such form.
  std::optional<std::string> native() const;

  const v20::CPath* m_path;
};

// A file URL for a path: POSIX style, or with `hfs` a colon path.
std::optional<pf::Url> _string_to_url(const std::wstring& path, bool isFolder, bool hfs);
// The URL's POSIX path; true when it is not empty.
bool _url_to_string(const pf::Url& url, std::wstring& out);

// The folder domains of the system folders; a folder type is a four-character code.
enum folder_domain { domain_user, domain_local };
bool _get_application(v20::CPath& out, bool bundle);
bool _get_folder(folder_domain domain, uint32_t type, v20::CPath& out);

}  // namespace Ovalith::CP::Private
