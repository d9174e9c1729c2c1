#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/StringTable.h"
#include "pf/Value.h"

namespace pf {

// A folder of resources, and for a loadable bundle ("OZCore.bundle") its shared object
// ("OZCore.so", named after the folder). Info keys come from "Info.strings" in the
// resource folder; string tables from "English.lproj/<table>.strings".
//
// The main bundle's resource folder is $REFLOOM_RESOURCE_DIR when set, else
// <executable's folder>/../Resources when that exists, else <executable's folder>/Resources.
class Bundle : public Object {
 public:
  // The current runtime's main bundle.
  static Ref<Bundle> mainBundle();
  // The bundle at a folder; null when there is no such folder.
  static Ref<Bundle> withPath(const std::filesystem::path& bundlePath);

  Bundle(std::filesystem::path bundlePath, std::filesystem::path resourcePath,
         std::filesystem::path executablePath);
  ~Bundle() override;

  const std::filesystem::path& bundlePath() const { return bundlePath_; }
  const std::filesystem::path& resourcePath() const { return resourcePath_; }
  const std::filesystem::path& executablePath() const { return executablePath_; }

  // A resource file "name.ext" in the resource folder (or its subfolder); nothing when
  // absent. name must be a plain file name, never a path.
  std::optional<std::filesystem::path> pathForResource(std::string_view name,
                                                       std::string_view ext = {},
                                                       std::string_view subfolder = {}) const;

  // An Info key's value (a string), or null.
  Value infoValue(std::string_view key) const;

  // The localized string of table ("Localizable" when empty): the table's entry, else
  // value when not empty, else the key.
  std::string localizedString(std::string_view key, std::string_view value = {},
                              std::string_view table = {}) const;
  // The whole table; empty when the file is absent or malformed (which is logged once).
  const StringTable& stringTable(std::string_view table) const;

  // Loads the shared object. False when it cannot be loaded; loadError() says why (the
  // loader's own text).
  [[nodiscard]] bool load();
  bool isLoaded() const { return handle_ != nullptr; }
  const std::string& loadError() const { return loadError_; }
  // An exported symbol, loading first; null when absent or not loadable.
  void* symbol(const char* name);

 private:
  std::filesystem::path bundlePath_;
  std::filesystem::path resourcePath_;
  std::filesystem::path executablePath_;
  void* handle_ = nullptr;
  std::string loadError_;
  mutable std::mutex lock_;
  mutable std::map<std::string, StringTable, std::less<>> tables_;
  mutable std::optional<StringTable> info_;
};

}  // namespace pf
