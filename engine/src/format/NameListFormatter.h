#pragma once

#include <vector>

#include "engine/src/format/PersonName.h"
#include "formats/stylefile/BibStyleRec.h"
#include "foundation/Common/CStyledString.h"

namespace OZ::Format {

// Writes a list of names as a name format (AuthFmt) of a style says.
//
// Initials codes: 0 given names as entered, 5 no given names, 1 "J. P.", 2 "J.P.", 3 "J P",
// 4 "JP" (codes 6 to 69 count as 0). Name orders: 0 "Family, Given", 1 "Given Family",
// 2 "Family Given". Capitalization: 0 all capitals, 1 as entered, 2 small capitals,
// 3 each word capitalized. See docs/formatter/names.md.
class NameListFormatter {
 public:
  struct Options {
    int initials = -1;               // replaces the format's initials code when 0 or more
    bool initialsFirstOnly = false;  // the initials code for the first name only, others 5
    bool listAll = false;            // no abbreviation of long lists
    const Ovalith::AuthListAbb* abbreviation = nullptr;  // replaces the format's own
  };

  explicit NameListFormatter(const Ovalith::AuthFmt& format) : m_format(format) {}

  CStyledString Format(const std::vector<PersonName>& names, const Options& options) const;
  CStyledString Format(const std::vector<PersonName>& names) const { return Format(names, {}); }
  // One name in the first (or another) position.
  CStyledString FormatName(const PersonName& name, bool first, int initials) const;

  static std::wstring Initials(const std::wstring& given, int code);

 private:
  const Ovalith::AuthFmt& m_format;
};

}  // namespace OZ::Format
