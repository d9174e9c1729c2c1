#pragma once

#include <string>

#include "app/references/FindFullText/FullTextUrl.h"

// The per-record search of Find Full Text. What is here so far are its link utilities, which
// need no engine: adding links without duplicates, the host of a URL, and the repair of
// percent-encoding.
class CFindFullTextEngine {
 public:
  // The URL delimiters that candidate links are decoded for.
  static constexpr const wchar_t* kUrlDelimiters = L"!*'();:@&=+$,/?%#[]";

  // Inserts a copy of the link (its URL decoded for the delimiters when asked) unless it is
  // empty or already in the list or in checkList.
  static bool AddLinkToList(const FullTextUrl& link, FullTextUrlList& list, bool atFront,
                            bool decode, const FullTextUrlList* checkList);
  // Appends the text as a link derived from pageLink unless it is empty or already there.
  static bool AddLinkToList(const std::wstring& text, const FullTextUrl& pageLink,
                            FullTextUrlList& list);

  // The URL's host, "/" after it when asked; a text the URL parser refuses is cut before its
  // path and parsed again.
  static bool GetHostFromUrl(const std::wstring& url, std::wstring& host, bool withSlash);

  // A form link with every stray '#' escaped: any but the first character and one after '&'.
  static void NormalizeFormLink(const std::wstring& in, std::wstring& out);
  // "%" and two upper-case hexadecimal digits for 1 to 127, else nothing.
  static void CharToPercentEncoding(wchar_t character, std::wstring& out);
  // Decodes, once, the escapes of the characters in chars.
  static void PercentDecodeSpecificChars(std::wstring& text, const std::wstring& chars);
  // Encodes the characters of chars from position `from` on; true when any was.
  static bool PercentEncodeSpecificChars(std::wstring& text, const std::wstring& chars,
                                         std::size_t from);
  // Takes every escape out (as UTF-8) and escapes what may not stand in a URL; unchanged when
  // either step fails.
  static void Mac_PercentEncode(std::wstring& text);
  // Re-encodes a link the URL parser refuses, when that makes it acceptable.
  static bool Mac_AdjustLinkPercentEncoding(std::wstring& text);
  static bool Mac_AdjustLinkPercentEncoding(FullTextUrl& link);
};
