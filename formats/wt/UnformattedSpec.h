#pragma once

#include <memory>
#include <vector>

#include "formats/wt/Citation.h"
#include "mfc/CString.h"

// Whether temporary citations use the other word processor tool's syntax; false
// at load, and nothing in the add-in changes it.
extern bool r_eDoRORiduzudad;

namespace WT {

// The syntax of temporary citations ("{Smith, 1999 #12}"): delimiters and
// markers from the user's preferences. Writes the text of a citation or a
// group, splits the text of a group into its citations, and escapes the
// characters the syntax reserves ("#", ",", ";", "@", the backquote and the
// prefix marker's first character) with a backquote in front.
class UnformattedSpec {
 public:
  // With a cache scope open, copies the cached syntax; otherwise reads the
  // preferences.
  explicit UnformattedSpec(bool quillon);
  UnformattedSpec(const UnformattedSpec&) = default;
  // Copies the syntax but not the Quillon mode.
  UnformattedSpec& operator=(const UnformattedSpec& other);

  void LoadProfile();
  // Stores each member that differs from the stored preference; true when
  // anything was stored.
  bool UpdateProfile();

  CString MakeDelimited(const CString& text) const;
  // The text without as many characters at each end as the delimiters have.
  CString StripDelimiters(const CString& text) const;
  CString MakeNote(const CString& text) const;

  // The text of one citation, without delimiters.
  CString MakeUnformatted(const Citation& citation) const;
  // The text of a group, with delimiters; citations separated by ";".
  CString MakeUnformatted(const std::vector<Citation>& citations) const;

  CString EscapeReserved(const CString& text) const;
  static CString UnescapeReserved(const CString& text);
  // Escapes the reserved characters not escaped yet.
  void FixUnescapedReserved(CString& text) const;
  bool IsReserved(wchar_t ch) const;
  // Every close delimiter of the current preference becomes a space.
  static CString StripDelims(const CString& text);

  // The separator ending the first citation of text, or its terminating zero;
  // null for null.
  const wchar_t* FindCitEnd(const wchar_t* text) const;
  // The n-th citation (from 0) of the inside of a group; false, out emptied,
  // when there is none.
  bool ExtractCitSubString(CString& out, const wchar_t* text, int n) const;
  // As ExtractCitSubString, except that a text that starts with the notes
  // marker is one note.
  bool ExtractCitation(CString& out, const wchar_t* text, int n) const;

  CString m_openDelimiter;
  CString m_closeDelimiter;
  CString m_recNumMarker;
  CString m_prefixMarker;
  CString m_notesMarker;
  int m_recordIDMode = 0;
  bool m_quillon = false;

 private:
  CString MakeUnformatted_OZ(const Citation& citation) const;
  CString MakeUnformatted_QV(const Citation& citation) const;
  wchar_t Separator() const;
};

// The text of one citation or of a group with the cached syntax when a cache
// scope is open, else with the preferences.
CString MakeUnformatted(const Citation& citation);
CString MakeUnformatted(const std::vector<Citation>& citations);

// Keeps one syntax for the length of a command: every UnformattedSpec made
// while a scope is open copies it. Main thread only.
class StCacheUnformattedSpec {
 public:
  StCacheUnformattedSpec();
  // When a syntax is cached already it takes this one's values.
  explicit StCacheUnformattedSpec(const UnformattedSpec& spec);
  ~StCacheUnformattedSpec();
  StCacheUnformattedSpec(const StCacheUnformattedSpec&) = delete;
  StCacheUnformattedSpec& operator=(const StCacheUnformattedSpec&) = delete;

  // The cached syntax while a scope is open, else null.
  static const UnformattedSpec* Cached();
};

}  // namespace WT
