#include "pf/KnownFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace pf {

namespace {

std::optional<std::string> home() {
  const char* h = std::getenv("HOME");
  if (h && h[0] == '/') return std::string(h);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return std::string(pw->pw_dir);
  return std::nullopt;
}

// An XDG variable counts only when it holds an absolute path.
std::optional<std::string> xdg(const char* variable, const char* fallbackUnderHome) {
  const char* v = std::getenv(variable);
  if (v && v[0] == '/') return std::string(v);
  auto h = home();
  if (!h) return std::nullopt;
  return *h + "/" + fallbackUnderHome;
}

bool makeFolders(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash), mode))
    return false;
  if (::mkdir(path.c_str(), mode) == 0) return true;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

}  // namespace

std::optional<std::string> KnownFolder::path(Kind kind, bool create) {
  std::optional<std::string> p;
  mode_t mode = 0700;  // the base directory convention's mode for user folders
  switch (kind) {
    case Kind::Preferences:
      p = xdg("XDG_CONFIG_HOME", ".config");
      break;
    case Kind::ApplicationSupport:
      p = xdg("XDG_DATA_HOME", ".local/share");
      break;
    case Kind::Caches:
      p = xdg("XDG_CACHE_HOME", ".cache");
      break;
    case Kind::Documents:
      if (auto h = home()) p = *h + "/Documents";
      break;
    case Kind::Desktop:
      if (auto h = home()) p = *h + "/Desktop";
      break;
    case Kind::Temporary: {
      const char* t = std::getenv("TMPDIR");
      p = (t && t[0] == '/') ? std::string(t) : std::string("/tmp");
      mode = 01777;
      break;
    }
    case Kind::LocalApplications:
      p = "/opt";
      mode = 0755;
      break;
    case Kind::LocalApplicationSupport:
      p = "/usr/local/share";
      mode = 0755;
      break;
    case Kind::SharedData:
      p = "/srv";
      mode = 0755;
      break;
  }
  if (!p) return std::nullopt;
  *p = withoutTrailingSlash(*p);
  struct stat st {};
  if (::stat(p->c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
    return p;
  }
  if (!create || !makeFolders(*p, mode)) return std::nullopt;
  return p;
}

std::optional<std::string> KnownFolder::executable() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(n));
}

std::optional<std::string> KnownFolder::applicationBundle() {
  auto exe = executable();
  if (!exe) return std::nullopt;
  std::string folder = exe->substr(0, exe->find_last_of('/'));
  const size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) return std::nullopt;
  return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

}  // namespace pf
