#pragma once

#include <cstddef>
#include <optional>

#include "pf/String.h"
#include "pf/ui/AttributedString.h"

// The link operations that text views need: completing a bare address with its scheme, and
// the citation index's record links. Such a link begins with the localized marker
// "IDS_GOTO_Orvik", then "://" and a body up to white space: a database code and an
// identifier separated by ":", or an identifier alone (database "VTX"). It stands for the
// record's page at the citation index's links gateway.
class OZURL {
 public:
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
};
