/*
 * Locates a bundle's folders and serves files, strings and code from them. The paths are settled
 * when a bundle is made, while the string tables and the shared object are read on first use and
 * then kept. One mutex guards the table caches; load() and symbol() work on the handle without
 * taking it. Names given for resources and tables are checked for separators and dot names before
 * they become part of a path.
 */
#include "pf/Bundle.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "pf/Runtime.h"

namespace pf {

namespace {

namespace fs = std::filesystem;

struct MainBundleSlot {
  Ref<Bundle> bundle;
};

// An empty path stands for a link that could not be read; the folders worked out from it are then
// relative to the working directory.
fs::path executableFile() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

// A non-empty environment variable wins and is not checked. Otherwise /opt/app/bin/prog gives
// /opt/app/Resources if that is a folder, else /opt/app/bin/Resources, which need not exist.
fs::path mainResourceFolder(const fs::path& exe) {
  if (const char* env = std::getenv("REFLOOM_RESOURCE_DIR"); env && *env) return fs::path(env);
  std::error_code ec;
  auto dir = exe.parent_path();
  auto sibling = dir.parent_path() / "Resources";
  if (fs::is_directory(sibling, ec)) return sibling;
  return dir / "Resources";
}

bool plainName(std::string_view s) {
  // A NUL is refused too, since it would cut the path short in a system call.
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos &&
         s.find('\0') == std::string_view::npos;
}

}  // namespace

Ref<Bundle> Bundle::mainBundle() {
  auto& rt = Runtime::current();
  auto& slot = rt.obtain<MainBundleSlot>([] {
    auto exe = executableFile();
    auto res = mainResourceFolder(exe);
    auto s = std::make_shared<MainBundleSlot>();
    s->bundle = make<Bundle>(res.parent_path(), res, exe);
    return s;
  });
  return slot.bundle;
}

Ref<Bundle> Bundle::withPath(const fs::path& bundlePath) {
  std::error_code ec;
  if (!fs::is_directory(bundlePath, ec)) return {};
  auto abs = fs::absolute(bundlePath, ec);
  if (ec) abs = bundlePath;
  auto res = abs / "Resources";
  // A folder without a Resources subfolder serves as its own resource folder.
  if (!fs::is_directory(res, ec)) res = abs;
  // For /a/Foo.bundle this is /a/Foo.bundle/Foo.so. Whether it exists is left to load() to find
  // out.
  auto exe = abs / (abs.stem().string() + ".so");
  return make<Bundle>(abs, res, exe);
}

Bundle::Bundle(fs::path bundlePath, fs::path resourcePath, fs::path executablePath)
    : bundlePath_(std::move(bundlePath)),
      resourcePath_(std::move(resourcePath)),
      executablePath_(std::move(executablePath)) {}

// A loaded object stays loaded: code in it may still be referenced (registered
// callbacks, statics), so unloading it is never safe.
Bundle::~Bundle() = default;

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view ext,
                                                std::string_view subfolder) const {
  if (!plainName(name)) return std::nullopt;
  std::string file(name);
  if (!ext.empty()) {
    // Both "png" and ".png" are accepted as the extension.
    if (ext.front() != '.') file += '.';
    file += ext;
  }
  // Checked a second time because the extension may have brought in a separator.
  if (!plainName(file)) return std::nullopt;
  fs::path dir = resourcePath_;
  if (!subfolder.empty()) {
    // Going part by part lets "a/b" through but refuses "../b", "/b" and a trailing slash, which
    // yields an empty last part.
    for (auto& part : fs::path(subfolder))
      if (!plainName(part.string())) return std::nullopt;
    dir /= subfolder;
  }
  std::error_code ec;
  auto p = dir / file;
  if (!fs::exists(p, ec)) return std::nullopt;
  return p;
}

Value Bundle::infoValue(std::string_view key) const {
  std::lock_guard g(lock_);
  if (!info_) {
    std::string error;
    auto t = StringTable::load(resourcePath_ / "Info.strings", &error);
    if (!t) Runtime::current().log("bundle: " + error);
    // A failed read is kept as an empty table, so the file is tried and the error logged once.
    info_ = t ? std::move(*t) : StringTable();
  }
  if (auto* v = info_->find(key)) return Value(*v);
  return Value();
}

const StringTable& Bundle::stringTable(std::string_view table) const {
  std::string name(table.empty() ? "Localizable" : table);
  std::lock_guard g(lock_);
  auto it = tables_.find(name);
  if (it != tables_.end()) return it->second;
  StringTable loaded;
  // A refused name skips the file but is still cached below with an empty table, as is a file that
  // fails to load.
  if (plainName(name)) {
    std::string error;
    auto t = StringTable::load(resourcePath_ / "English.lproj" / (name + ".strings"), &error);
    if (t) {
      loaded = std::move(*t);
    } else {
      Runtime::current().log("bundle: " + error);
    }
  }
  return tables_.emplace(name, std::move(loaded)).first->second;
}

std::string Bundle::localizedString(std::string_view key, std::string_view value,
                                    std::string_view table) const {
  return stringTable(table).localized(key, value);
}

bool Bundle::load() {
  if (handle_) return true;
  std::error_code ec;
  if (!fs::is_regular_file(executablePath_, ec)) {
    loadError_ = executablePath_.string() + ": no such shared object";
    return false;
  }
  ::dlerror();
  // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
  // the object's symbols out of the lookups of others.
  handle_ = ::dlopen(executablePath_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    loadError_ = why ? why : (executablePath_.string() + ": cannot be loaded");
    return false;
  }
  loadError_.clear();
  return true;
}

void* Bundle::symbol(const char* name) {
  // Loads on demand; after a failed load the handle is still null, so the next call tries again.
  if (!name || !load()) return nullptr;
  ::dlerror();
  return ::dlsym(handle_, name);
}

}  // namespace pf
