/*
 * Builds small pieces of message text, looking grammatical words up by key and giving empty text
 * where none applies.
 */
#include "app/core/Application/MessageWords.h"

#include <string>

#include "app/core/Common/Text/LocalString.h"

pf::String stringFromWideStringPtr(const HVServices::IWideStringPtr& text) {
  if (!text || text->length() == 0 || !text->c_str()) return {};
  // Text that does not convert comes back empty, like a missing string.
  return pf::String::fromWide(text->c_str()).value_or(pf::String());
}

// A negative count gets the empty form, as 1 does.
pf::String getPluralStr(std::int64_t count, bool zeroIsPlural) {
  if (count > 1 || (count == 0 && zeroIsPlural)) return Common::localized("IDS_PLURAL");
  return {};
}

pf::String getWasWereStr(std::int64_t count) {
  return Common::localized(count == 1 ? "IDS_WAS" : "IDS_WERE");
}

pf::String getIndefiniteArticleStr(std::int64_t count) {
  return count == 1 ? Common::localized("IDS_INDEFINITEARTICLE") : pf::String();
}

// For example "50%" becomes "50%%"; the reserve covers the original length only, so added signs
// may make the buffer grow.
pf::String stringByEncodingPercentForFormat(const pf::String& text) {
  std::u16string out;
  out.reserve(text.length());
  for (char16_t c : text.units()) {
    out += c;
    if (c == u'%') out += u'%';
  }
  return pf::String(std::move(out));
}
