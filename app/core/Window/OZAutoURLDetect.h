#pragma once

#include <optional>
#include <string>

#include "pf/String.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/TextView.h"

// Turns the words of a text view that are URLs into links: each such word gets the link
// attribute with the URL's absolute address (a string). Words are runs of characters other
// than white space and line ends; touching punctuation belongs to the word.
class OZAutoURLDetect {
 public:
  // The characters a URL keeps as they are; every other one is percent-encoded (UTF-8).
  static constexpr const char* kValidURLCharacters =
      "!#$%&'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_abcdefghijklmnopqrstuvwxyz~";

  // The absolute address of the word after percent-encoding, or nothing when that is no URL.
  static std::optional<std::string> createURL(const pf::String& word);
  // The URL a word stands for: words with "://" or beginning "mailto:", or words that a
  // scheme completes ("www." → http, "ftp." → ftp, "gopher." → gopher); never
  // "attached-file://" words.
  static std::optional<std::string> findURL(const pf::String& word);
  // A word completed with the scheme its host prefix names, a citation-index record link
  // turned into its gateway address, or the word unchanged.
  static pf::String prependSchemeToURL(const pf::String& word);

  // Marks every URL word of the text, then links the citation index's record links to their
  // gateway addresses; links already there stay.
  static void autoURLDetect(pf::AttributedString& text);
  static void autoURLDetect(pf::TextView& view) { autoURLDetect(view.textStorage()); }
  // Removes the citation index's record links (where a summary must not show them).
  static void stripOrvikUrls(pf::AttributedString& text);
  static void stripOrvikUrls(pf::TextView& view) { stripOrvikUrls(view.textStorage()); }
};
