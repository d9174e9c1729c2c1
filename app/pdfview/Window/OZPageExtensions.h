#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "pf/Geometry.h"
#include "pf/String.h"
#include "pf/pdf/Backend.h"
#include "pf/pdf/Outline.h"
#include "pf/pdf/Page.h"
#include "pf/pdf/Selection.h"

namespace Refloom {

// What the viewer asks of a text selection and a page beyond the platform's own model.

// Private-use characters (symbols of embedded fonts that map to nothing) removed.
pf::String stringByRemovingAliens(const pf::String& text);
// Runs of white space and line ends made one space, the ends trimmed.
pf::String stringByCollapsingWhitespaceAndNewlinesAndRemovingSurroundingWhitespaceAndNewlines(
    const pf::String& text);
// The selection's text as a note or a search shows it: both of the above.
pf::String cleanedString(const pf::pdf::Selection& selection);

// The page when the selection has characters on it; null otherwise.
pf::pdf::Page* safePage(const pf::pdf::Selection& selection, pf::pdf::Page* page);
pf::pdf::Page* safeFirstPage(const pf::pdf::Selection& selection);
pf::pdf::Page* safeLastPage(const pf::pdf::Selection& selection);
bool hasCharacters(const pf::pdf::Selection& selection);
constexpr std::size_t kNoCharacter = static_cast<std::size_t>(-1);
// The first and last character of the selection on a page (inclusive); kNoCharacter when
// it has none there.
std::size_t safeIndexOfFirstCharacterOnPage(const pf::pdf::Selection& selection,
                                            const pf::pdf::Page* page);
std::size_t safeIndexOfLastCharacterOnPage(const pf::pdf::Selection& selection,
                                           const pf::pdf::Page* page);
// Where the selection starts: its first page, at the top left of its bounds there.
std::optional<pf::pdf::Destination> destination(const pf::pdf::Selection& selection);

// A one-page PDF of the page cut to a rectangle: the whole page for the zero rectangle,
// nothing for another empty one.
std::optional<std::string> PDFDataForRect(pf::pdf::Page& page, const pf::Rect& rect);

// A TIFF picture of a rectangle of page space as the page is shown (turned by its rotation):
// the whole page for the zero rectangle or the rectangle of the crop or media box, nothing
// for another empty one. What lies outside the crop box comes out transparent.
std::optional<std::string> TIFFDataForRect(pf::pdf::Page& page, const pf::Rect& rect);

// The page drawn to fit a size (its shape kept), as shown (turned by its rotation); nothing
// for an empty size or a page that does not draw.
std::optional<pf::pdf::Image> thumbnailWithSize_forBox(pf::pdf::Page& page, pf::Size size);

class OZReadingBar;

// The page's box as a picture on a card: the page drawn so that the picture's longer side
// is size (size 0: the page at full size), on white, with a shadow of blur (pixels) cast by
// offset (y up), and the reading bar's band when the bar is on this page. The crop box is
// what pages draw: another box gives the same picture. Nothing when the page does not draw.
std::optional<pf::pdf::Image> thumbnailWithSize_forBox_shadowBlurRadius_shadowOffset_readingBar(
    pf::pdf::Page& page, double size, pf::pdf::Box box, double blur, pf::Size offset,
    const OZReadingBar* bar);
// The shadow follows the size: blur round(size / 32), cast down by ceil(0.75 blur).
std::optional<pf::pdf::Image> thumbnailWithSize_forBox_readingBar(pf::pdf::Page& page, double size,
                                                                  pf::pdf::Box box,
                                                                  const OZReadingBar* bar);
// The page at full size, without a shadow.
std::optional<pf::pdf::Image> pageImage(pf::pdf::Page& page);

// A new folder under the temporary folder that only the user may enter, for drawn pages
// that a renderer reads by name; empty when none could be made.
std::filesystem::path makePrivateImageFolder(const char* prefix);

}  // namespace Refloom
