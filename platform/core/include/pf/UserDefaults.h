#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pf/PreferenceStore.h"
#include "pf/Value.h"

namespace pf {

class AppPreferences;

// The program's user defaults: a key is looked up in the application's domain (stored
// through the current AppPreferences, so it is the same store the typed preferences use),
// then in the global domain, then in the registration domain, which the program fills at
// start from its defaults file and which is never saved.
class UserDefaults {
 public:
  using Status = PreferenceStore::Status;

  // The domain of the global defaults every program reads.
  static constexpr const char* GlobalDomain = "GlobalPreferences";

  // The current runtime's defaults, for the main bundle's "CFBundleIdentifier" (or, when
  // the bundle names none, the program's file name).
  static UserDefaults& standard();
  static UserDefaults* standardIfAny();

  explicit UserDefaults(std::string domain);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::string& domain() const { return domain_; }

  // --- registration domain
  // Adds entries; a key registered again takes the new value.
  void registerDefaults(const Value::Dictionary& defaults);
  // Registers the dictionary a property-list file holds; an unreadable file or one that
  // holds no dictionary is reported and registers nothing.
  [[nodiscard]] Status registerDefaultsFromFile(const std::filesystem::path& plist);
  Value::Dictionary registeredDefaults() const;

  // --- reads
  std::optional<Value> objectForKey(std::string_view key) const;
  // Strings as they are; numbers in decimal ("14", "12.5"); nothing for other kinds.
  std::optional<std::string> stringForKey(std::string_view key) const;
  // Numbers (truncated), booleans, and texts that begin with a decimal number; else 0.
  std::int64_t integerForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  // Booleans, numbers (non-zero), and texts "yes"/"true"/"y"/"t" in any case or a
  // non-zero number; else false.
  bool boolForKey(std::string_view key) const;
  std::optional<Value::Array> arrayForKey(std::string_view key) const;
  // An array whose elements are all strings.
  std::optional<std::vector<std::string>> stringArrayForKey(std::string_view key) const;
  std::optional<Value::Dictionary> dictionaryForKey(std::string_view key) const;
  std::optional<Value::Data> dataForKey(std::string_view key) const;

  // --- writes to the application's domain (saved by synchronize)
  // A null value removes the key; a value with no property-list form is refused.
  [[nodiscard]] Status setObject(std::string_view key, const Value& value);
  [[nodiscard]] Status setString(std::string_view key, std::string_view value);
  [[nodiscard]] Status setInteger(std::string_view key, std::int64_t value);
  [[nodiscard]] Status setBool(std::string_view key, bool value);
  [[nodiscard]] Status setDouble(std::string_view key, double value);
  void removeObjectForKey(std::string_view key);
  // Saves this program's changes and picks up other programs'.
  [[nodiscard]] Status synchronize();

 private:
  std::shared_ptr<AppPreferences> prefs() const;

  std::string domain_;
  mutable std::mutex lock_;
  Value::Dictionary registered_;
};

}  // namespace pf
