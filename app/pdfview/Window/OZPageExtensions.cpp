/*
 * Helpers that turn a text selection into clean text, pages, character indexes and a destination,
 * and a page into PDF data or a thumbnail. The selection helpers rest on safePage, which accepts a
 * page only if some range there has length, so a null page from it ends the later steps early.
 * Failure comes back as an empty optional, null, kNoCharacter or an empty path.
 */
#include "app/pdfview/Window/OZPageExtensions.h"

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace Refloom {

namespace {

bool isPrivateUse(char16_t c) {
  return c >= 0xE000 && c <= 0xF8FF;
}

bool isSpaceOrLineEnd(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C ||
         c == 0x85 || c == 0xA0 || c == 0x2028 || c == 0x2029 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

pf::String stringByRemovingAliens(const pf::String& text) {
  std::u16string kept;
  kept.reserve(text.length());
  for (char16_t c : text.units())
    if (!isPrivateUse(c)) kept.push_back(c);
  return pf::String(std::move(kept));
}

pf::String stringByCollapsingWhitespaceAndNewlinesAndRemovingSurroundingWhitespaceAndNewlines(
    const pf::String& text) {
  std::u16string out;
  bool pending = false;
  for (char16_t c : text.units()) {
    if (isSpaceOrLineEnd(c)) {
      // The space waits until another character follows, so trailing white space is never written,
      // and an empty output drops leading white space: "  a \n b " becomes "a b".
      pending = !out.empty();
      continue;
    }
    if (pending) out.push_back(u' ');
    pending = false;
    out.push_back(c);
  }
  return pf::String(std::move(out));
}

pf::String cleanedString(const pf::pdf::Selection& selection) {
  // Private-use characters go first, so that the spaces on either side of a removed one meet and
  // collapse into one.
  return stringByCollapsingWhitespaceAndNewlinesAndRemovingSurroundingWhitespaceAndNewlines(
      stringByRemovingAliens(selection.string()));
}

pf::pdf::Page* safePage(const pf::pdf::Selection& selection, pf::pdf::Page* page) {
  if (!page) return nullptr;
  const std::size_t n = selection.numberOfTextRangesOnPage(page);
  for (std::size_t i = 0; i < n; ++i)
    if (selection.rangeAtIndex_onPage(i, page).length > 0) return page;
  return nullptr;
}

pf::pdf::Page* safeFirstPage(const pf::pdf::Selection& selection) {
  const std::vector<pf::pdf::Page*> pages = selection.pages();
  return pages.empty() ? nullptr : safePage(selection, pages.front());
}

pf::pdf::Page* safeLastPage(const pf::pdf::Selection& selection) {
  const std::vector<pf::pdf::Page*> pages = selection.pages();
  return pages.empty() ? nullptr : safePage(selection, pages.back());
}

bool hasCharacters(const pf::pdf::Selection& selection) {
  return safeFirstPage(selection) != nullptr;
}

std::size_t safeIndexOfFirstCharacterOnPage(const pf::pdf::Selection& selection,
                                            const pf::pdf::Page* page) {
  if (!page || selection.numberOfTextRangesOnPage(page) == 0) return kNoCharacter;
  return selection.rangeAtIndex_onPage(0, page).location;
}

std::size_t safeIndexOfLastCharacterOnPage(const pf::pdf::Selection& selection,
                                           const pf::pdf::Page* page) {
  const std::size_t n = page ? selection.numberOfTextRangesOnPage(page) : 0;
  if (n == 0) return kNoCharacter;
  const pf::pdf::TextRange last = selection.rangeAtIndex_onPage(n - 1, page);
  // The end is exclusive: a range at 10 of length 5 gives 14. An empty range has no last
  // character, and at location 0 the subtraction would wrap.
  return last.length == 0 ? kNoCharacter : last.end() - 1;
}

std::optional<pf::pdf::Destination> destination(const pf::pdf::Selection& selection) {
  pf::pdf::Page* page = safeFirstPage(selection);
  if (!page) return std::nullopt;
  const pf::Rect r = selection.boundsForPage(page);
  // Page space has y pointing up, so maxY is the top edge.
  return pf::pdf::Destination{page->index(), pf::Point{r.minX(), r.maxY()}};
}

std::optional<std::string> PDFDataForRect(pf::pdf::Page& page, const pf::Rect& rect) {
  // The zero rectangle is empty too, so it is exempted before the emptiness test.
  if (!(rect == pf::Rect()) && rect.isEmpty()) return std::nullopt;
  std::string data = page.pdfDataForRect(rect);
  if (data.empty()) return std::nullopt;
  return data;
}

std::optional<pf::pdf::Image> thumbnailWithSize_forBox(pf::pdf::Page& page, pf::Size size) {
  const pf::Size shown = page.displaySize();
  // Written as negated comparisons so that NaN is turned away along with zero and negative sizes,
  // before the divisions below.
  if (!(size.width > 0) || !(size.height > 0) || !(shown.width > 0) || !(shown.height > 0))
    return std::nullopt;
  // The smaller ratio makes both sides fit: a 200 by 400 page in 100 by 100 gets min(0.5, 0.25) =
  // 0.25, so 50 by 100.
  return page.render(std::min(size.width / shown.width, size.height / shown.height));
}

std::filesystem::path makePrivateImageFolder(const char* prefix) {
  // A folder only the user can enter: nobody can put a link where a page is written.
  std::error_code error;
  std::string pattern =
      (std::filesystem::temp_directory_path(error) / (std::string(prefix) + "-XXXXXX")).string();
  // Without a temporary folder the pattern would be a relative path, and the folder would land in
  // the working directory.
  if (error) return {};
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) return {};
  return buffer.data();
}

}  // namespace Refloom
