#pragma once

#include <cstddef>
#include <optional>

#include "HVServices/Types.h"
#include "pf/String.h"
#include "pf/ui/AttributedString.h"

// The link operations that text views need: completing a bare address with its scheme, and
// the citation index's record links. Such a link begins with the localized marker
// "IDS_GOTO_Orvik", then "://" and a body up to white space: a database code and an
// identifier separated by ":", or an identifier alone (database "VTX"). It stands for the
// record's page at the citation index's links gateway.
class OZRecord;
namespace pf {
class TextField;
}

// It also builds and opens a reference's OpenURL link: a query to the user's link resolver
// ("openURLPath") after the argument template ("openURLArguments"), whose placeholder
// values (AUFIRST, AULAST, ISSN, ISBN, ATITLE, TITLE, VOLUME, ISSUE, DATE, SPAGE, EPAGE) are
// filled from the reference's fields; and it opens URLs with the system, saying so when it
// cannot.
class OZURL {
 public:
  OZURL() = default;
  explicit OZURL(const OZRecord* record) : m_record(record) {}
  virtual ~OZURL() = default;

  // Builds and opens the reference's OpenURL link.
  void DoOpenLink();
  // Builds the link (empty without a resolver address or a reference).
  void FormatOpenURL();
  const pf::String& link() const { return m_link; }
  // Appends one parameter: the template's key for the placeholder ("=AULAST") and the
  // escaped value of the field; nothing when the template lacks it or the value is empty.
  void FormatURL(const pf::String& argumentTemplate, const pf::String& placeholder,
                 HVServices::FieldID field);
  // The ISSN or ISBN parameter, as the reference's type labels the field.
  void FormatISSN(const pf::String& argumentTemplate);
  // The field's plain text; false when there is no reference or the text is empty.
  bool GetFieldData(pf::String& text, HVServices::FieldID field) const;
  // The part of a field's text a placeholder asks for.
  static pf::String ExtractData(const pf::String& text, const pf::String& placeholder,
                                HVServices::FieldID field);

  // Opens the first URL of the text (scheme completed, escapes undone); an alert when the
  // system cannot open it.
  static void LaunchURL(const pf::String& text);
  // The field shows its whole text as a link to the URL (no link for an empty URL), in
  // the link colour, underlined; a click on it opens the URL.
  static void setHyperLinkTextField(pf::TextField& field, const pf::String& url);
  // The first URL of a text: a record link at its start, else up to the first white space.
  static pf::String ParseNextUrl(const pf::String& text);
  // The token up to the first white space: its last position; false for an empty token.
  static bool ParseOrvikUrl(const pf::String& text, std::size_t& end);
  // Percent-escapes (UTF-8) what may not stand in a URL and the extra characters, "%"
  // excepted; undoes the escapes except those of "&". True when the text was replaced.
  static bool EncodeURL(pf::String& text, const pf::String& extra = pf::String());
  static bool DecodeURL(pf::String& text);
  // Asks the system to open the (escaped) text; whether it did.
  static bool MFXJumpToURL(pf::String& text);

  // Whether the text begins with a URL scheme (a letter, then letters, digits, "+", "-" or
  // ".", then ":").
  static bool HasScheme(const pf::String& text);
  // A record link becomes its gateway address; a text without a scheme that begins with a
  // web, FTP or Gopher host prefix ("www.", "ftp.", "gopher.", in any case) gets that
  // scheme in front; anything else comes back unchanged.
  static pf::String PrependSchemeToURL(const pf::String& text);
  // The gateway address of a record link (the links-gateway preference followed by the
  // full-record query, its values percent-encoded); any other text unchanged.
  static pf::String CheckForOrvikURL(const pf::String& text);

  // Finds the next record link at or after start: its first and last character. A marker
  // with nothing after it is no link and the search goes on past it.
  static bool ParseNextOrvikUrl(const pf::String& text, std::size_t& start, std::size_t& end);
  // Removes every record link, each with up to two line feeds that follow it.
  static void StripOrvikUrls(pf::AttributedString& text);
  // Makes every record link a live link to its gateway address; whether there was one.
  static bool KludgeOrvikUrls(pf::AttributedString& text);
  // Links the characters first through last to their gateway address, when that is a URL.
  static void SetURLStyle(pf::AttributedString& text, std::size_t first, std::size_t last);

  // White space and line ends of the platform's set: what ends a word or a link.
  static bool IsWhitespaceOrNewline(char16_t c);
  // The marker, as localized.
  static pf::String OrvikMarker();

 private:
  const OZRecord* m_record = nullptr;
  pf::String m_link;
};
