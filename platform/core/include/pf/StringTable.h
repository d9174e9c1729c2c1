#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pf {

// A localized string table: a UTF-8 ".strings" file of lines
//   "key" = "value";
// with /* */ and // comments and the escapes \" \\ \n \r \t \' and \uXXXX / \UXXXX.
class StringTable {
 public:
  StringTable() = default;

  // The table of a text; nothing, with a message naming the line, when it is malformed.
  static std::optional<StringTable> parse(std::string_view text, std::string* error = nullptr);
  // The table of a file: empty when the file is absent; nothing when it is unreadable or
  // malformed (error says why).
  static std::optional<StringTable> load(const std::filesystem::path& file,
                                         std::string* error = nullptr);

  const std::string* find(std::string_view key) const;
  // The entry for key; when there is none, value if it is not empty, else the key itself.
  std::string localized(std::string_view key, std::string_view value = {}) const;
  std::size_t size() const { return entries_.size(); }
  void set(std::string key, std::string value) { entries_[std::move(key)] = std::move(value); }

 private:
  std::unordered_map<std::string, std::string> entries_;
};

}  // namespace pf
