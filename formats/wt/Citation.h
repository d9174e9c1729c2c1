#pragma once

#include "foundation/Common/CStyledString.h"
#include "mfc/CString.h"

namespace WT {

// One citation of one record, as the add-in keeps it in a document and sends
// it over the link.
struct Citation {
  CString Author;
  CString Year;
  CString RecNum;  // decimal digits
  CString IDText;  // identifies the record when there is no record number
  CString Note;    // not empty: the citation is a note
  int ExcludeAuth = 0;
  int ExcludeYear = 0;
  int AuthorYear = 0;
  int Hidden = 0;
  int SharedGroups = 0;
  CString Prefix;
  CString Suffix;
  CString Pages;
  CStyledString DisplayText;
  CString MDL;  // the cited record as record XML

  // All members equal; DisplayText with its style runs.
  friend bool operator==(const Citation& a, const Citation& b);
};

enum FootnoteInfo { kNotInNote = 0, kNoteStart = 1, kInNoteText = 2 };

// A citation with its place in the document.
struct FormattedCitation {
  Citation citation;
  int Footnote = 0;    // a FootnoteInfo
  int Contiguous = 0;  // continues the group of the citation before it
  int NoteID = 0;
  int SectionID = 0;

  friend bool operator==(const FormattedCitation&, const FormattedCitation&) = default;
};

}  // namespace WT
