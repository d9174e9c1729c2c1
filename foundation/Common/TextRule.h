#pragma once

#include <string>
#include <string_view>

#include "pf/String.h"

// The program's text rule: what a missing localized string and a text that does not
// convert read as. Every part of the program that shows text follows it.
//
// Localized strings are looked up through LocalizedText and nothing else (the forms of
// app/core/Common/Text/LocalString.h and the resource ids' GCU_LoadString call it). A key
// without an entry in its table reads as the fallback the caller gives (English text kept
// beside the key, or a placeholder), else as the key itself: English keys ("Open...",
// "OK") are their own text and need no entry. A key that is no text of its own (an
// identifier such as "IDS_SYNC_ERROR" or "StyleFolderInvalid") and has no entry is a fault
// of the table: it is logged once per table and key, so that it is noticed, and reads as
// above. A table that cannot be read, or no main bundle, makes every key one without an
// entry. The lookup throws nothing and never reads as empty unless the entry or the
// fallback is empty.
//
// Text converts between UTF-8, UTF-16 and wide text by the replacing rule of
// pf/TextConversion.h: each bad byte of UTF-8 and each unpaired surrogate becomes one
// U+FFFD and the rest of the text is kept, never emptied (WideText). A path converts
// strictly, as pf/TextConversion.h asks of paths: one that is no Unicode text names no
// file, so it becomes the empty path, which every file operation refuses as it refuses a
// missing file, and the refusal is logged (WidePath).
namespace Common {

// The entry for key in the main bundle's table ("Localizable" when empty); without one,
// fallback when not empty, else the key.
std::string LocalizedText(std::string_view key, std::string_view fallback = {},
                          std::string_view table = {});

// Whether a key must have an entry: an identifier with an underscore or a lower-case letter
// followed by a capital, not text that shows as itself.
bool IsIdentifierKey(std::string_view key);

// Text as wide text, and UTF-8 as a platform string, by the replacing rule.
std::wstring WideText(const pf::String& text);
std::wstring WideText(std::string_view utf8);
pf::String PlatformText(std::string_view utf8);

// A path as wide text, strictly; empty (and logged) when it is no Unicode text.
std::wstring WidePath(const pf::String& path);
std::wstring WidePath(std::string_view utf8);

}  // namespace Common
