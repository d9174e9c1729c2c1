#pragma once

#include <string>

namespace Ovalith {

// The name of the current output style, in memory only: empty at start (no current style),
// set by the style manager when the user chooses a style and for the length of one job by
// the callers that format in a style of their own.
class CGlobalStyleSettings {
 public:
  // The current runtime's object, made on first use.
  static CGlobalStyleSettings& GetInstance();

  const std::wstring& CurrentStyle() const { return m_currentStyle; }
  // Nothing changes when the name is the one held already.
  void SetOutputStyle(const std::wstring& name);

 private:
  std::wstring m_currentStyle;
};

// Sets a style for the life of the object and puts the previous one back afterwards, also
// when the job fails.
class ScopedOutputStyle {
 public:
  explicit ScopedOutputStyle(const std::wstring& name);
  ~ScopedOutputStyle();
  ScopedOutputStyle(const ScopedOutputStyle&) = delete;
  ScopedOutputStyle& operator=(const ScopedOutputStyle&) = delete;

 private:
  std::wstring m_previous;
};

}  // namespace Ovalith
