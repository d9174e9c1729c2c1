#pragma once

#include <map>
#include <string>

// The table of site settings: service addresses, limits and logging switches,
// each a text by number, with built-in defaults that a "Settings.xml" file may
// override. An empty text means "not set".
class CSiteSettings {
 public:
  // The defaults, with what the file at path overrides (defaults alone when
  // the path is empty or the file is missing, unreadable or malformed).
  static CSiteSettings Load(const std::wstring& path);
  // "Settings.xml" in the folder "Refloom" of the user's application-support
  // folder; empty when that folder cannot be found.
  static std::wstring DefaultPath();
  // The process's table, built from DefaultPath at the first call, also when
  // several threads make that call at once.
  static const CSiteSettings& Shared();

  // The setting's text, or null when it is not set.
  const std::wstring* Find(int number) const;

 private:
  void Set(int number, std::wstring value) { m_values[number] = std::move(value); }
  void ReadFile(const std::wstring& path, bool& gaveSecureServer);
  void Derive(bool gaveSecureServer);

  std::map<int, std::wstring> m_values;
};
