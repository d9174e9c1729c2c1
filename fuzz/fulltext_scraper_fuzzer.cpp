// Feeds arbitrary pages to Find Full Text's scraper: every primitive runs over the page with
// tags, containers, markers and offsets taken from the input's first line, and the results
// must stay inside the page.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/references/FindFullText/CFullTextScraper.h"
#include "app/references/FindFullText/ScrapingRules.h"

namespace {

// Traps in every build, where an assert would vanish under NDEBUG, so a broken rule always ends
// the run as a crash the fuzzer can record.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

using Scraper = CFullTextScraper;
using Tag = ScrapingRules::LinkSignature::LinkSignatureTag;
using Container = ScrapingRules::LinkSignature::LinkElementTags;

// The first line's words, cut at blanks: the tag, the attribute, a signature text, a
// container, two markers, then two offsets.
std::string word(const std::string& line, std::size_t index, const char* fallback) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < index && at != std::string::npos; ++i) {
    at = line.find(' ', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos || at >= line.size()) return fallback;
  return line.substr(at, line.find(' ', at) - at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs over 16384 bytes are skipped, which also keeps the casts of sizes to int in range.
  if (size > 1 << 14) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  // Without a newline the whole input is the page and the line is empty, so every word takes its
  // fallback.
  const std::string line = lineEnd == std::string::npos ? std::string() : input.substr(0, lineEnd);
  const std::string page = lineEnd == std::string::npos ? input : input.substr(lineEnd + 1);
  std::string search = page;
  ScrapingRules::ToLower(search);
  const int length = static_cast<int>(search.size());

  // Both are lower-cased because they are looked up in search, the lower-cased copy of the page.
  std::string tag = word(line, 0, "a"), attr = word(line, 1, "href");
  ScrapingRules::ToLower(tag);
  ScrapingRules::ToLower(attr);
  Scraper::SigTags tags{Tag{attr, false, false}, Tag{word(line, 2, "pdf"), false, false},
                        Tag{"abstract", true, false}};
  Container container;
  container.element = word(line, 3, "div");
  container.ruleTags.tags = {Tag{"class", false, false}};
  container.ruleTags.containers = {Container{"body", {}, false}};
  const Scraper::Containers containers{container};
  const std::string start = word(line, 4, "('"), end = word(line, 5, "'");
  // The offsets are the line's first two bytes, not words, so they overlap the tag. The signed
  // char cast gives -128 to 127 whatever the platform's plain char: "a href" gives 97 and 32.
  const int startOffset = static_cast<int>(static_cast<signed char>(line.empty() ? 0 : line[0]));
  const int endOffset = static_cast<int>(static_cast<signed char>(line.size() < 2 ? 0 : line[1]));

  const FullTextUrl pageLink(L"https://journal.example/a/b.html", L"", false, false);
  FullTextUrlList list;
  int position = -1;
  Scraper::FindTagAttribLinks(search, page, pageLink, tag, attr, tags, containers, list, true, true,
                              &position);
  // position starts at -1, so it must still be -1 when no link was listed and be a real index
  // otherwise.
  check(list.IsEmpty() ? position == -1 : position >= 0);
  for (const FullTextUrl& link : list.Links())
    check(Scraper::ContainsSchema(link.url));
  std::wstring value;
  Scraper::FindUniqueTagAttrib(search, page, pageLink, tag, attr, tags, {}, value, false);
  // Restarts from the page's beginning, since the earlier call may have left -1 or a match here.
  position = 0;
  std::wstring first, second;
  Scraper::GetAttributePairFromTagAndSigs(search, page, pageLink.url, tag, attr, "value", tags,
                                          first, second, position);
  check(position >= -1 && position <= length + 1);
  Scraper::FindUniqueDelimitedString(search, page, pageLink.url, tags, start, startOffset, end,
                                     endOffset, value);
  Scraper::GetAllUrlsBetweenTags(search, page, pageLink, start, end, tag, attr, list);
  Scraper::GetUrlsForForms(search, page, pageLink, "input", attr, tags, list);
  // The same list went through two more calls, and now only a non-empty address is demanded, not a
  // schema.
  for (const FullTextUrl& link : list.Links())
    check(!link.url.empty());
  Scraper::MatchesContainerElements(search, containers, length / 2);

  // Widens byte by byte without decoding UTF-8, so a two-byte character becomes two wide ones.
  std::wstring text(page.begin(), page.end());
  Scraper::DecodeHtmlEntities(text);
  Scraper::TrimWhiteSpace(text);
  std::wstring host, path;
  Scraper::SplitURL(text, host, path);
  return 0;
}
