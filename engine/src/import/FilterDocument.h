#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OZ::Import {

// A setting's address: its id and modifier.
struct ParamKey {
  std::int32_t id = 0;
  std::int32_t modifier = 0;
  auto operator<=>(const ParamKey&) const = default;
};

// The settings of one import filter or connection file, as text by (id, modifier),
// with what a file held that this version does not know (parameters of unknown ids,
// elements of a later format) kept for writing back.
class FilterDocument {
 public:
  enum class Kind { kFilter, kConnection };
  static constexpr int kFormatVersion = 1;

  explicit FilterDocument(Kind kind = Kind::kFilter) : kind_(kind) {}

  Kind kind() const { return kind_; }
  const char* rootElement() const { return kind_ == Kind::kFilter ? "filter" : "connection"; }
  const char* extension() const { return kind_ == Kind::kFilter ? ".ozf" : ".ozz"; }

  // The file it was read from or written to; empty for a new one.
  const std::filesystem::path& path() const { return path_; }
  void setPath(std::filesystem::path path) { path_ = std::move(path); }
  // The name of a new one, until it has a file.
  void setUntitledName(std::wstring name) { untitled_ = std::move(name); }
  // The file name without extension, or the untitled name.
  std::wstring displayName() const;

  // A value as the filter object answers it: stored, or derived (name, path, the
  // number of templates of a type, the number of continuation rows). Nothing when
  // the setting has no value.
  std::optional<std::wstring> get(std::int32_t id, std::int32_t modifier) const;
  // Stores a value. Setting the number of templates of a type drops the templates
  // from that index on, and setting the number of continuation exceptions the rows
  // from that one on, so a list written again row by row leaves no stale rows. A
  // character no file can hold is stored as a space. False for a read-only id.
  bool set(std::int32_t id, std::int32_t modifier, std::wstring_view value);
  void erase(std::int32_t id, std::int32_t modifier) { values_.erase({id, modifier}); }
  // A stored value only; null when absent.
  const std::wstring* find(std::int32_t id, std::int32_t modifier = 0) const;
  // The stored value as an integer, or `fallback` when absent or not a number.
  std::int32_t integer(std::int32_t id, std::int32_t modifier, std::int32_t fallback) const;
  std::wstring text(std::int32_t id, std::int32_t modifier = 0) const;

  const std::map<ParamKey, std::wstring>& values() const { return values_; }
  // Elements of a later format, each as written back (canonical XML), in file order.
  std::vector<std::string>& foreignElements() { return foreign_; }
  const std::vector<std::string>& foreignElements() const { return foreign_; }
  int formatVersion() const { return version_; }
  void setFormatVersion(int version) { version_ = version; }

  // Templates of a reference type in index order: (index, tag, fields).
  struct Template {
    std::int32_t index = 0;
    std::wstring tag;
    std::wstring fields;
  };
  std::vector<Template> templates(std::int32_t refType) const;
  // The reference types that have templates, ascending.
  std::vector<std::int32_t> templateTypes() const;

 private:
  Kind kind_;
  std::filesystem::path path_;
  std::wstring untitled_;
  std::map<ParamKey, std::wstring> values_;
  std::vector<std::string> foreign_;
  int version_ = kFormatVersion;
};

}  // namespace OZ::Import
