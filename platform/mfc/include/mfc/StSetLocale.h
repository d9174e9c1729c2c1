#pragma once

#include <cstddef>

namespace MacMFC {

// A scope with the collators of a named locale: while it is open, CompareText
// and CompareTextNoCase collate by that locale. Scopes nest on a process-wide
// stack. A scope of an empty or unknown locale holds no collator, and the
// comparisons then use the default collation.
class StSetLocale {
 public:
  // Throws the service error 23000 (a short) when the locale is known but its
  // collators cannot be made.
  explicit StSetLocale(const wchar_t* localeName);
  ~StSetLocale();
  StSetLocale(const StSetLocale&) = delete;
  StSetLocale& operator=(const StSetLocale&) = delete;

  // 0 when equivalent, else negative or positive as a sorts before or after b.
  // Composition and width are ignored, punctuation counts; NoCase ignores case
  // too. A failure of the comparison is thrown as its status (an int).
  static int CompareText(const wchar_t* a, const wchar_t* b);
  static int CompareText(const wchar_t* a, std::size_t lengthA, const wchar_t* b,
                         std::size_t lengthB);
  static int CompareTextNoCase(const wchar_t* a, const wchar_t* b);
  static int CompareTextNoCase(const wchar_t* a, std::size_t lengthA, const wchar_t* b,
                               std::size_t lengthB);
};

}  // namespace MacMFC
