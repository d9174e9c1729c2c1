#pragma once

#include <cstdint>

#include "HVServices/IWideStringPtr.h"
#include "pf/String.h"

// The pieces of the application's messages: grammatical words for counts, text that is
// safe as a format, and the text of an engine string.

// Localized "IDS_PLURAL" for counts above 1 (and 0 when zeroIsPlural), else empty.
pf::String getPluralStr(std::int64_t count, bool zeroIsPlural);
// "IDS_WAS" for 1, else "IDS_WERE".
pf::String getWasWereStr(std::int64_t count);
// "IDS_INDEFINITEARTICLE" for 1, else empty.
pf::String getIndefiniteArticleStr(std::int64_t count);
// Every "%" doubled, so the text can serve as a format that prints itself.
pf::String stringByEncodingPercentForFormat(const pf::String& text);

// The text of an engine wide string; empty for none or an empty one.
pf::String stringFromWideStringPtr(const HVServices::IWideStringPtr& text);
