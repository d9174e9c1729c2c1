/*
 * Handles two kinds of link: record links embedded in text, and the OpenURL link built from one
 * reference. For the first, ParseNextOrvikUrl finds each marked token, CheckForOrvikURL turns it
 * into a gateway address, and SetURLStyle attaches that address to the characters. For the second,
 * DoOpenLink has FormatOpenURL collect the parameters in m_link, one FormatURL call at a time, and
 * passes the result to LaunchURL. The text helpers are static and keep no state; m_record is a
 * plain pointer that is not owned, so the reference must outlive the object.
 */
#include "app/core/Window/OZURL.h"

#include <optional>
#include <string>

#include "HVServices/FieldIds.h"
#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Refloom/ISpecialTransformService.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/OZLinkOpener.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/Url.h"
#include "pf/ui/Color.h"
#include "pf/ui/TextField.h"

namespace {

bool isAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Only the text is folded to lower case, so the prefix must be given in lower case.
bool beginsWithNoCase(const std::u16string& text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// A value of the gateway's query: nothing in it may start another parameter.
std::string queryValue(const std::u16string& value) {
  // Only ":" is exempted here, so "&" in an identifier is escaped: "12&x" becomes "12%26x". A
  // value with no UTF-8 form becomes empty.
  return pf::Url::percentEncode(pf::String(value).utf8().value_or(std::string()), ":");
}

}  // namespace

// The no-break space (U+00A0) ends a link too, while the zero-width space (U+200B) lies just
// outside the range and stays part of it.
bool OZURL::IsWhitespaceOrNewline(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C ||
         c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

pf::String OZURL::OrvikMarker() {
  return Common::localized("IDS_GOTO_Orvik");
}

bool OZURL::HasScheme(const pf::String& text) {
  const std::u16string& u = text.units();
  const std::size_t colon = u.find(u':');
  // An empty text has no colon, so the first test also keeps u[0] from being read there.
  if (colon == std::u16string::npos || colon == 0 || !isAsciiLetter(u[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char16_t c = u[i];
    if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
      return false;
  }
  return true;
}

pf::String OZURL::PrependSchemeToURL(const pf::String& text) {
  if (text.empty()) return text;
  const pf::String marker = OrvikMarker();
  // This comes before the scheme test because a record link, with its "://", can itself look like
  // a text with a scheme and would be returned unconverted.
  if (!marker.empty() && text.units().find(marker.units()) != std::u16string::npos)
    return CheckForOrvikURL(text);
  if (HasScheme(text)) return text;
  std::u16string u = text.units();
  // At most one of the three applies: once a scheme is in front, the text no longer begins with
  // any of the later prefixes. The host keeps its own case.
  if (beginsWithNoCase(u, u"www.")) u = u"http://" + u;
  if (beginsWithNoCase(u, u"ftp.")) u = u"ftp://" + u;
  if (beginsWithNoCase(u, u"gopher.")) u = u"gopher://" + u;
  return pf::String(u);
}

pf::String OZURL::CheckForOrvikURL(const pf::String& text) {
  const pf::String marker = OrvikMarker();
  const std::u16string& u = text.units();
  if (u.empty() || marker.empty() || u.find(marker.units()) == std::u16string::npos) return text;
  const std::size_t slashes = u.find(u"://");
  if (slashes == std::u16string::npos) return text;
  const std::size_t from = slashes + 3;
  // A second marker ends the body, so of two links run together only the first is converted: after
  // "://", "123" followed by another marker gives the body "123".
  const std::size_t next = u.find(marker.units(), from);
  const std::u16string body =
      u.substr(from, next == std::u16string::npos ? std::u16string::npos : next - from);
  std::u16string database = u"VTX", id = body;
  // Only the first colon separates: "ABC:12:3" gives database "ABC" and identifier "12:3", while
  // "123" alone keeps the default database.
  if (const std::size_t colon = body.find(u':'); colon != std::u16string::npos) {
    database = body.substr(0, colon);
    id = body.substr(colon + 1);
  }
  const std::wstring base =
      static_cast<const wchar_t*>(Common::Preferences::strLinksGatewayBaseUrl);
  // The values are escaped before they go into the localized pattern, so the pattern's own "&" and
  // "=" keep their meaning. The arguments' order must suit that pattern: page name, database,
  // identifier.
  const pf::String query = pf::String::format(
      Common::localized("IDS_GOTO_URL"), pf::String(u"FullRecord"),
      pf::String::literal(queryValue(database)), pf::String::literal(queryValue(id)));
  return pf::String::fromWide(base).value_or(pf::String()) + query;
}

// start is both input and output: the position to search from, then the first character of the
// link. end is the last character itself, not one past it. Neither is changed when false is
// returned.
bool OZURL::ParseNextOrvikUrl(const pf::String& text, std::size_t& start, std::size_t& end) {
  const pf::String marker = OrvikMarker();
  const std::u16string& u = text.units();
  // An empty marker would be found at every position, so it has to be ruled out before the search.
  if (marker.empty()) return false;
  std::size_t at = start;
  while (at < u.size()) {
    const std::size_t found = u.find(marker.units(), at);
    if (found == std::u16string::npos) return false;
    std::size_t tokenEnd = found + marker.length();
    while (tokenEnd < u.size() && !OZURL::IsWhitespaceOrNewline(u[tokenEnd]))
      ++tokenEnd;
    if (tokenEnd > found + marker.length()) {
      start = found;
      end = tokenEnd - 1;
      return true;
    }
    at = found + marker.length();
  }
  return false;
}

void OZURL::StripOrvikUrls(pf::AttributedString& text) {
  std::size_t at = 0, end = 0;
  // at is not advanced: each deletion pulls the following text up to it, so the next search starts
  // at the right place. Every pass removes at least the marker and one character, which ends the
  // loop.
  while (ParseNextOrvikUrl(text.string(), at, end)) {
    text.deleteCharacters(pf::Range{at, end - at + 1});
    // The length is tested again each time because the text shrinks. Of three line feeds after a
    // link, one remains.
    for (int i = 0; i < 2 && at < text.length() && text.string().at(at) == u'\n'; ++i)
      text.deleteCharacters(pf::Range{at, 1});
  }
}

bool OZURL::KludgeOrvikUrls(pf::AttributedString& text) {
  bool found = false;
  std::size_t at = 0, end = 0;
  while (ParseNextOrvikUrl(text.string(), at, end)) {
    found = true;
    SetURLStyle(text, at, end);
    // Adding an attribute does not move characters, so the search can go on right after this link.
    // found is true even when SetURLStyle could not make a URL of it.
    at = end + 1;
  }
  return found;
}

void OZURL::SetURLStyle(pf::AttributedString& text, std::size_t first, std::size_t last) {
  if (last < first || last >= text.length()) return;
  const pf::Range range{first, last - first + 1};
  // Text that is not a record link comes back as it was and is linked when it parses as a URL by
  // itself.
  const pf::String address = CheckForOrvikURL(text.string().substring(first, range.length));
  const std::optional<std::string> utf8 = address.utf8();
  if (!utf8) return;
  const std::optional<pf::Url> url = pf::Url::parse(*utf8);
  if (!url) return;
  text.addAttribute(pf::LinkAttributeName, pf::Value(url->text()), range);
}

void OZURL::setHyperLinkTextField(pf::TextField& field, const pf::String& url) {
  field.setAllowsEditingTextAttributes(true);
  field.setSelectable(true);
  pf::AttributedString text(field.stringValue());
  const pf::Range all{0, text.length()};
  // An empty field gets no attributes. With an empty url the colour and the underline are still
  // set, only the link is left out.
  if (all.length > 0) {
    if (!url.empty())
      text.addAttribute(pf::LinkAttributeName, pf::Value(url.utf8().value_or(std::string())), all);
    text.addAttribute(pf::ForegroundColorAttributeName,
                      pf::Value(pf::Ref<pf::Object>(pf::Color::named("linkColor"))), all);
    text.addAttribute(pf::UnderlineStyleAttributeName, pf::Value(1), all);
  }
  field.setAttributedStringValue(text);
}

// --- OpenURL links

bool OZURL::GetFieldData(pf::String& text, HVServices::FieldID field) const {
  // Without a reference text is left untouched; with one it is overwritten, even when the result
  // is empty and false is returned.
  if (!m_record) return false;
  text = pf::String::fromWide(m_record->GetField(field).text).value_or(pf::String());
  return !text.empty();
}

pf::String OZURL::ExtractData(const pf::String& text, const pf::String& placeholder,
                              HVServices::FieldID field) {
  using F = HVServices::Fields;
  const std::u16string& u = text.units();
  // "123-130" gives "123" for =SPAGE and "130" for =EPAGE. A single page "123" is the start page
  // and has an empty end page, for which FormatURL then adds no parameter.
  if (field == F::kPages) {
    const std::size_t dash = u.find(u'-');
    if (placeholder == pf::String(u"=SPAGE"))
      return dash == std::u16string::npos ? text : pf::String(u.substr(0, dash));
    return dash == std::u16string::npos ? pf::String() : pf::String(u.substr(dash + 1));
  }
  if (field == F::kIsbn) {
    // Positions count in the text as it is cleaned: earlier removals shift later ones.
    std::u16string cleaned;
    for (char16_t c : u) {
      const std::size_t position = cleaned.size();
      // An X survives only where a check character can stand: "1234-567X" has 8 characters before
      // it, a ten-character ISBN has 9 without hyphens and 12 with three. In "ISSN 1234-567X" the
      // letters and the blank are dropped first, so the X still falls on position 8.
      const bool checkCharacter =
          (c == u'X' || c == u'x') && (position == 8 || position == 9 || position == 12);
      if (c <= 255 && ((c >= u'0' && c <= u'9') || c == u'-' || checkCharacter))
        cleaned.push_back(c);
    }
    return pf::String(cleaned);
  }
  if (field == F::kAuthor) {
    // Only the first author counts: the name ends at the first slash or line end.
    std::u16string name = u.substr(0, u.find_first_of(u"/\r\n"));
    if (Refloom::ISpecialTransformService* transform = GetTransformService()) {
      const std::wstring wide = Common::WideText(pf::String(name));
      Ovalith::CBasePtr<HVServices::IWideString> shown;
      const HVServices::HVResult rc = transform->TransformText(0, wide.c_str(), 0, shown.Out());
      // The transformed name replaces the original only on success with a text; a failure must not
      // stop the link from being built.
      if (rc == 0 && shown && shown->c_str())
        name = pf::String::fromWide(shown->c_str()).value_or(pf::String(name)).units();
      else if (rc != 0)
        try {
          // The engine's message is queued; the name stays as it was.
          HVServices::FailOnError(static_cast<std::int16_t>(rc));
        } catch (short) {
          // The code FailOnError throws once it has queued the message.
        }
    }
    const std::size_t comma = name.find(u',');
    if (placeholder == pf::String(u"=AULAST"))
      return pf::String(comma == std::u16string::npos ? name : name.substr(0, comma));
    // For "Doe, Jane B." the part after the comma is " Jane B."; its first blank is the leading
    // one, so the result is "Jane B.".
    std::u16string given = comma == std::u16string::npos ? name : name.substr(comma + 1);
    const std::size_t blank = given.find(u' ');
    if (blank != std::u16string::npos) given = given.substr(blank + 1);
    return pf::String(given);
  }
  return text;
}

void OZURL::FormatURL(const pf::String& argumentTemplate, const pf::String& placeholder,
                      HVServices::FieldID field) {
  const std::u16string& t = argumentTemplate.units();
  const std::size_t at = t.find(placeholder.units());
  if (at == std::u16string::npos) return;
  pf::String text;
  if (!GetFieldData(text, field)) return;
  pf::String value = ExtractData(text, placeholder, field);
  if (value.empty()) return;
  // The parameter's name comes from the template: in "&aulast=AULAST&date=DATE" the placeholder
  // "=DATE" is at 19 and the "&" before it at 14, so the key is the 6 characters "&date=". An "&"
  // in the value is escaped, since it would otherwise start another parameter.
  const std::size_t amp = t.rfind(u'&', at);
  if (amp == std::u16string::npos) return;
  // The key as the template spells it, through the placeholder's "=".
  const pf::String key(t.substr(amp, at - amp + 1));
  (void)EncodeURL(value, pf::String(u"&"));
  m_link = m_link + key + value;
}

void OZURL::FormatISSN(const pf::String& argumentTemplate) {
  pf::String label;
  if (m_record) {
    auto table = GetReferenceTypeTable();
    // FailOnError throws here, which keeps the missing table from being used below. The exception
    // leaves FormatOpenURL with m_link partly built, and DoOpenLink then opens nothing.
    if (!table) HVServices::FailOnError(HVServices::kErrGeneric);
    Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> entry;
    HVServices::FailOnError(table->GetTypeByID(m_record->GetReferenceType(), entry.Out()));
    Ovalith::CBasePtr<HVServices::IString> name;
    // A label that cannot be read is no error: it stays empty and both parameters are tried below.
    if (entry && entry->GetFieldLabel(HVServices::Fields::kIsbn, name.Out()) == 0 && name)
      label = pf::String::fromUtf8(name->c_str()).value_or(pf::String());
  }
  if (label == pf::String(u"ISSN") || label == pf::String(u"ISBN")) {
    FormatURL(argumentTemplate, pf::String(u"=") + label, HVServices::Fields::kIsbn);
    return;
  }
  // The type does not say which number it is, so the same field is offered for both; each call
  // adds something only when the template holds its placeholder.
  FormatURL(argumentTemplate, pf::String(u"=ISSN"), HVServices::Fields::kIsbn);
  FormatURL(argumentTemplate, pf::String(u"=ISBN"), HVServices::Fields::kIsbn);
}

void OZURL::FormatOpenURL() {
  if (!m_record) return;
  using F = HVServices::Fields;
  const wchar_t* resolver = Common::Preferences::strOpenURLPath;
  // Starts afresh, so repeated calls do not pile up parameters. Without a reference the function
  // has already returned and the previous link stands.
  m_link = resolver ? pf::String::fromWide(resolver).value_or(pf::String()) : pf::String();
  if (m_link.empty()) return;
  const wchar_t* arguments = Common::Preferences::strOpenURLArguments;
  const std::u16string args =
      arguments ? pf::String::fromWide(arguments).value_or(pf::String()).units() : u"";
  const std::size_t amp = args.find(u'&');
  if (amp == std::u16string::npos) return;
  // Only what precedes the first "&" is copied as it stands. With "?sid=X&date=DATE" and the year
  // 1999 the resolver address is followed by "?sid=X" and then "&date=1999".
  m_link = m_link + pf::String(args.substr(0, amp));
  const pf::String rest(args.substr(amp));
  // The order of these calls, not that of the template, sets the order of parameters in the link.
  FormatURL(rest, pf::String(u"=AUFIRST"), F::kAuthor);
  FormatURL(rest, pf::String(u"=AULAST"), F::kAuthor);
  FormatISSN(rest);
  FormatURL(rest, pf::String(u"=ATITLE"), F::kTitle);
  // The "=" belongs to the placeholder, which keeps "=TITLE" from being found inside "=ATITLE".
  FormatURL(rest, pf::String(u"=TITLE"), F::kSecondaryTitle);
  FormatURL(rest, pf::String(u"=VOLUME"), F::kVolume);
  FormatURL(rest, pf::String(u"=ISSUE"), F::kNumber);
  FormatURL(rest, pf::String(u"=DATE"), F::kYear);
  FormatURL(rest, pf::String(u"=SPAGE"), F::kPages);
  FormatURL(rest, pf::String(u"=EPAGE"), F::kPages);
}

void OZURL::DoOpenLink() {
  if (!m_record) return;
  FormatOpenURL();
  if (!m_link.empty()) LaunchURL(m_link);
}

bool OZURL::EncodeURL(pf::String& text, const pf::String& extra) {
  if (text.empty()) return false;
  // What may stand in a URL as it is: the unreserved and reserved sets, and "%".
  std::string keep = ":/?#[]@!$&'()*+,;=%";
  // Each extra character loses its exemption and is escaped. The c < 128 test matters because of
  // the narrowing to char: U+0126 would become 0x26 and be taken for "&".
  for (char16_t c : extra.units())
    if (const auto at = keep.find(static_cast<char>(c)); c < 128 && at != std::string::npos)
      keep.erase(at, 1);
  // "%" is normally kept, so text that is already escaped is not escaped twice: "a%20b" stays, "a
  // b" becomes "a%20b". Text with no UTF-8 form becomes empty, and the function still returns
  // true.
  text = pf::String::literal(pf::Url::percentEncode(text.utf8().value_or(std::string()), keep));
  return true;
}

bool OZURL::DecodeURL(pf::String& text) {
  if (text.empty()) return false;
  const std::string in = text.utf8().value_or(std::string());
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // An incomplete or malformed escape, such as "%4" at the end, is copied as it is. Decoded
    // output is not scanned again: "%2541" gives "%41", not "A".
    if (in[i] == '%' && i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
      const char byte = static_cast<char>(hex(in[i + 1]) * 16 + hex(in[i + 2]));
      // An escaped "&" stays escaped: it would start another parameter.
      if (byte != '&') {
        out += byte;
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  // The bytes are converted together because one character may take several escapes, as "%C3%A9"
  // does. If they are not valid UTF-8, the text stays as it was, though true is still returned.
  text = pf::String::fromUtf8(out).value_or(text);
  return true;
}

bool OZURL::MFXJumpToURL(pf::String& text) {
  (void)EncodeURL(text);
  const std::optional<std::string> url = text.utf8();
  // Catches an empty text as well as one that EncodeURL emptied. The caller's text keeps the
  // escaped form whether or not it opens.
  if (!url || url->empty()) return false;
  return OZLinkOpener::openLink(*url, {}) == OZLinkOpener::Outcome::Opened;
}

// Measures the token only; whether it begins with the marker is not tested. end is left alone when
// false is returned.
bool OZURL::ParseOrvikUrl(const pf::String& text, std::size_t& end) {
  const std::u16string& u = text.units();
  std::size_t length = 0;
  while (length < u.size() && !IsWhitespaceOrNewline(u[length]))
    ++length;
  if (length == 0) return false;
  end = length - 1;
  return true;
}

pf::String OZURL::ParseNextUrl(const pf::String& text) {
  std::size_t start = 0, end = 0;
  // Matters when the localized marker itself holds white space, where the plain scan below would
  // stop inside it. A link further on in the text does not count.
  if (ParseNextOrvikUrl(text, start, end) && start == 0) return text.substring(0, end + 1);
  const std::u16string& u = text.units();
  std::size_t length = 0;
  while (length < u.size() && !IsWhitespaceOrNewline(u[length]))
    ++length;
  return pf::String(u.substr(0, length));
}

void OZURL::LaunchURL(const pf::String& text) {
  // The link opener completes, checks and opens the first URL, and says so when it cannot:
  // links come from imported and shared references, so only safe ones are opened.
  if (text.empty()) return;
  (void)OZLinkOpener::launchURL(Common::WideText(text), {});
}
