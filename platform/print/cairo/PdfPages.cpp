/*
 * Renders a print job to a PDF file with cairo, behind one exported C entry. A job that brings its
 * own pages has each drawn at its own size with its marks on top; otherwise its text runs are
 * split into words and flowed into lines and pages between the margins, with headers or border
 * texts on each page. Both paths share the cairo context's current font, so the font must be
 * selected before text is measured or shown. Success is decided from two states, the context's
 * before it is destroyed and the surface's after it is finished.
 */
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <type_traits>

#include "platform/print/src/PdfPagesModule.h"

namespace pf::print {

namespace {

constexpr double kFontSize = 11;
// Line distance for text of kFontSize. Larger text scales it by the same ratio, 14 to 11.
constexpr double kLineHeight = 14;
// Distance from the top margin up to the baseline of the job's own headers; border texts use
// kBorderBand instead.
constexpr double kHeaderGap = 24;
// Height of the strips at the top and bottom paper edges in which border texts are centred,
// whatever the margins are.
constexpr double kBorderBand = 72;

// One step of the layout: a word to draw, a line break or an image. The text is copied, but both
// pointers refer into the vector given to wordsOf, so they are good only as long as that vector
// lives.
struct PrintWord {
  std::string text;
  bool underline = false;
  bool lineBreak = false;  // a line ends after this word
  // Kept as a flag and not as text, so the drawing code can drop the space when the word opens a
  // line.
  bool spaceBefore = false;
  const PrintRun* image = nullptr;  // an image run, drawn on a line of its own
  const PrintRun* run = nullptr;    // the run the word is of: its face and size
};

// Draws with the run's face and size from here on.
void selectRunFont(cairo_t* cr, const PrintRun* run) {
  // A null run means the plain face at kFontSize, and so does a size of 0 or less for the size
  // alone.
  cairo_select_font_face(cr, "Sans",
                         run && run->italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         run && run->bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, run && run->fontSize > 0 ? run->fontSize : kFontSize);
}

// The runs as words: white space between words is one space; line breaks stay.
std::vector<PrintWord> wordsOf(const std::vector<PrintRun>& runs) {
  std::vector<PrintWord> out;
  // Lives across runs: "one " followed by a run "two" gives a space before "two", while "one"
  // followed by "two" gives none, so a style may change inside a word.
  bool space = false;
  for (const PrintRun& run : runs) {
    if (!run.image.empty()) {
      PrintWord picture;
      picture.image = &run;
      out.push_back(picture);
      continue;
    }
    std::string word;
    // Does nothing without a pending word, and then leaves the space flag alone. That is how
    // several blanks in a row, or blanks at the start of a run, become a single space before the
    // next word.
    auto flush = [&] {
      if (word.empty()) return;
      out.push_back(PrintWord{word, run.underline, false, space, nullptr, &run});
      word.clear();
      space = false;
    };
    for (char c : run.text) {
      if (c == '\n' || c == '\r') {
        flush();
        out.push_back(PrintWord{"", false, true, false, nullptr, &run});
        space = false;
      } else if (c == ' ' || c == '\t') {
        flush();
        space = true;
      } else {
        word += c;
      }
    }
    // A word ends with its run because it carries one run's style and underline.
    flush();
  }
  return out;
}

// Takes the header by value, so the job's text keeps its token for the next page.
std::string withPageNumber(std::string header, int page) {
  const std::string token = PrintJob::kPageNumberToken;
  for (auto at = header.find(token); at != std::string::npos; at = header.find(token))
    header.replace(at, token.size(), std::to_string(page));
  return header;
}

// Measures in the font now selected. The advance is used rather than the ink width, which would be
// 0 for a space.
double widthOf(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

// The image of a file as a cairo surface: a PNG's pixels, or a JPEG handed to the PDF as
// it is; null for anything else or a file that does not read.
cairo_surface_t* printImageSurface(const std::filesystem::path& file) {
  // The pixels are held in memory while the page is drawn: an image larger than this
  // (a figure from a shared library may be anything) prints nothing.
  constexpr unsigned long kLargestSide = 6000;
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // The length test covers the size fields read below, bytes 16 to 23.
  if (bytes.size() > 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    // The size is in the header chunk, which comes first.
    const unsigned long width = (byte(16) << 24) | (byte(17) << 16) | (byte(18) << 8) | byte(19);
    const unsigned long height = (byte(20) << 24) | (byte(21) << 16) | (byte(22) << 8) | byte(23);
    // Checked before cairo decodes the file, so an oversized image costs no pixel memory.
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) return nullptr;
    cairo_surface_t* png = cairo_image_surface_create_from_png(file.string().c_str());
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) return png;
    cairo_surface_destroy(png);
    return nullptr;
  }
  // A JPEG's size is in its start-of-frame segment.
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xD8)
    return nullptr;
  // Skips the two-byte start marker; from here each segment is 0xFF, a marker byte and a two-byte
  // length.
  std::size_t at = 2;
  int width = 0, height = 0;
  // The furthest byte read in the loop is at + 8. A file that breaks off, or a position that is
  // not on a marker, ends the search with the size still 0, and the function returns null.
  while (at + 9 < bytes.size() && byte(at) == 0xFF) {
    const unsigned marker = byte(at + 1);
    const std::size_t length = (byte(at + 2) << 8) | byte(at + 3);
    // Markers C0 to CF open a frame, except C4, C8 and CC, which have other uses and hold no size.
    // Height comes before width in the segment.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      height = (byte(at + 5) << 8) | byte(at + 6);
      width = (byte(at + 7) << 8) | byte(at + 8);
      break;
    }
    // The length counts its own two bytes but not the marker's two: a segment at 2 with length 16
    // puts the next one at 20.
    at += 2 + length;
  }
  if (width <= 0 || height <= 0 || static_cast<unsigned long>(width) > kLargestSide ||
      static_cast<unsigned long>(height) > kLargestSide)
    return nullptr;
  // The pixels stay blank; the surface supplies the size, and the JPEG bytes attached below are
  // what the PDF gets.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // Held on the heap because cairo needs the bytes after this function returns. Once they are
  // attached, cairo frees them through the callback.
  auto* data = new std::string(std::move(bytes));
  if (cairo_surface_set_mime_data(
          surface, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(data->data()),
          data->size(), [](void* d) { delete static_cast<std::string*>(d); },
          data) != CAIRO_STATUS_SUCCESS) {
    // The attachment failed, so cairo has not taken the bytes over and they are still ours to
    // free.
    delete data;
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

// A mark's text in lines broken between words inside its rectangle; lines after the first
// that would pass its bottom are not drawn.
void drawMarkText(cairo_t* cr, const PrintMark& mark) {
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, mark.fontSize);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  const double inset = 2;
  const double left = mark.x + inset, right = mark.x + mark.width - inset;
  // Text is placed by its baseline, so the ascent brings the top of the letters to the inset.
  const double firstLine = mark.y + inset + font.ascent;
  double y = firstLine;
  double x = left;
  // The run is a temporary that may be gone once the loop starts, so only the words' copied text
  // and flags may be used here, not their run pointers.
  for (const PrintWord& w : wordsOf({PrintRun(mark.text)})) {
    if (w.lineBreak) {
      x = left;
      y += font.height;
      continue;
    }
    const double space = (w.spaceBefore && x > left) ? widthOf(cr, " ") : 0;
    const double width = widthOf(cr, w.text);
    // A word wider than the rectangle is not broken; at the start of a line it is drawn and runs
    // over the right edge.
    if (x > left && x + space + width > right) {
      x = left;
      y += font.height;
    } else {
      x += space;
    }
    // Tests the bottom of the line, not its baseline. With y 100, height 30, ascent 10 and line
    // height 12, the second baseline is 124 and its bottom 126, within 132; the third would reach
    // 138 and ends the text.
    if (y > firstLine && y - font.ascent + font.height > mark.y + mark.height + inset) return;
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, w.text.c_str());
    x += width;
  }
}

void drawMark(cairo_t* cr, const PrintMark& mark) {
  // Colour, line width and cap set for one mark must not reach the next one.
  cairo_save(cr);
  cairo_set_source_rgba(cr, mark.red, mark.green, mark.blue, mark.alpha);
  cairo_set_line_width(cr, mark.lineWidth);
  // Leaves a unit circle stretched to the mark's rectangle as the current path. The scale is
  // undone before the caller strokes, which keeps the line equally thick all round; the path
  // survives the restore. A side of 0 is refused, since scaling by 0 would put the context into an
  // error state.
  auto oval = [&] {
    if (!(mark.width > 0) || !(mark.height > 0)) return false;
    cairo_save(cr);
    cairo_translate(cr, mark.x + mark.width / 2, mark.y + mark.height / 2);
    cairo_scale(cr, mark.width / 2, mark.height / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    return true;
  };
  switch (mark.kind) {
    case PrintMark::Kind::FillRect:
      cairo_rectangle(cr, mark.x, mark.y, mark.width, mark.height);
      cairo_fill(cr);
      break;
    case PrintMark::Kind::StrokeRect:
      cairo_rectangle(cr, mark.x, mark.y, mark.width, mark.height);
      cairo_stroke(cr);
      break;
    // Here width and height are the offset from the start point to the end point, so they may be
    // negative.
    case PrintMark::Kind::StrokeLine:
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_move_to(cr, mark.x, mark.y);
      cairo_line_to(cr, mark.x + mark.width, mark.y + mark.height);
      cairo_stroke(cr);
      break;
    case PrintMark::Kind::FillOval:
      if (oval()) cairo_fill(cr);
      break;
    case PrintMark::Kind::StrokeOval:
      if (oval()) cairo_stroke(cr);
      break;
    case PrintMark::Kind::Text:
      drawMarkText(cr, mark);
      break;
  }
  cairo_restore(cr);
}

// A document's own pages, each at its size, with their marks over them.
bool drawPages(const PrintJob& job, const std::filesystem::path& file) {
  // Needs at least one page, which drawPdf checks before it calls.
  const PrintPage& first = job.pages.front();
  cairo_surface_t* surface =
      cairo_pdf_surface_create(file.string().c_str(), first.width, first.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  if (!job.title.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, job.title.c_str());
  cairo_t* cr = cairo_create(surface);
  for (const PrintPage& page : job.pages) {
    // Must come before anything is drawn on the page, as the size applies to the page being
    // started.
    cairo_pdf_surface_set_size(surface, page.width, page.height);
    if (page.drawContent) {
      // The callback may change the transform, clip or colour; restoring them lets the marks be
      // placed in the page's own coordinates.
      cairo_save(cr);
      page.drawContent(cr);
      cairo_restore(cr);
    }
    for (const PrintMark& mark : page.marks)
      drawMark(cr, mark);
    cairo_show_page(cr);
  }
  // The context keeps its first error, so one check covers the drawing of all pages. It has to be
  // read before the context is destroyed.
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok && finished;
}

bool drawPdf(const PrintJob& job, const PrintInfo& info, const std::filesystem::path& file) {
  // A job with pages of its own ignores the runs, headers and paper settings.
  if (!job.pages.empty()) return drawPages(job, file);
  cairo_surface_t* surface =
      cairo_pdf_surface_create(file.string().c_str(), info.paperWidth, info.paperHeight);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  if (!job.title.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, job.title.c_str());
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontSize);
  // These four are positions on the paper, not widths: a 612 by 792 sheet with margins of 72 has
  // right at 540 and bottom at 720.
  const double left = info.leftMargin;
  const double right = info.paperWidth - info.rightMargin;
  const double top = info.topMargin;
  const double bottom = info.paperHeight - info.bottomMargin;
  int page = 1;
  // Draws what surrounds the text of the current page. It runs once for each page, so page must be
  // raised before it is called for the next one.
  auto headers = [&] {
    // The border in the page's plain font, whatever the text drew in last.
    cairo_save(cr);
    selectRunFont(cr, nullptr);
    // Restores the context on both ways out, the early return after border texts included. The
    // text's font is part of that state, so a word measured before a page break is still drawn in
    // its own face.
    struct Restore {
      cairo_t* cr;
      ~Restore() { cairo_restore(cr); }
    } restore{cr};
    if (job.pageBorder) {
      const PageBorderTexts texts = job.pageBorder(page);
      cairo_font_extents_t font;
      cairo_font_extents(cr, &font);
      // Each text's middle sits in the middle of its band.
      const double lift = (font.ascent - font.descent) / 2;
      // With an ascent of 10 and a descent of 2 the lift is 4, so the header baseline is at 40 and
      // the footer's, on a sheet 792 high, at 760.
      const double headerLine = kBorderBand / 2 + lift;
      const double footerLine = info.paperHeight - kBorderBand / 2 + lift;
      // A negative side aligns to the left margin, a positive one to the right, and 0 centres
      // between the margins, which is off the paper's middle when they differ.
      auto draw = [&](const std::string& text, double y, int side) {
        if (text.empty()) return;
        const double w = widthOf(cr, text);
        const double x = side < 0 ? left : side > 0 ? right - w : (left + right - w) / 2;
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, text.c_str());
      };
      draw(texts.centerHeader, headerLine, 0);
      draw(texts.leftHeader, headerLine, -1);
      draw(texts.rightHeader, headerLine, 1);
      draw(texts.centerFooter, footerLine, 0);
      draw(texts.leftFooter, footerLine, -1);
      draw(texts.rightFooter, footerLine, 1);
      return;
    }
    cairo_move_to(cr, left, top - kHeaderGap);
    cairo_show_text(cr, withPageNumber(job.leftHeader, page).c_str());
    const std::string r = withPageNumber(job.rightHeader, page);
    cairo_move_to(cr, right - widthOf(cr, r), top - kHeaderGap);
    cairo_show_text(cr, r.c_str());
  };
  headers();
  double x = left, y = top + kLineHeight;
  // The largest size on the line: a line of larger text is further from the one before.
  double lineSize = kFontSize;
  // Steps down by the largest size on the line being left: 22-point text gives 28, while small
  // text keeps at least 14. The size is then reset for the next line. If the new baseline passes
  // the bottom, the page is ended and the text resumes below the top margin.
  auto newLine = [&] {
    x = left;
    y += std::max(kLineHeight, lineSize * kLineHeight / kFontSize);
    lineSize = kFontSize;
    if (y > bottom) {
      cairo_show_page(cr);
      ++page;
      headers();
      y = top + kLineHeight;
    }
  };
  for (const PrintWord& w : wordsOf(job.runs)) {
    if (w.lineBreak) {
      newLine();
      continue;
    }
    if (w.image) {
      cairo_surface_t* picture = printImageSurface(w.image->image);
      // Shrinks an image that is too wide and keeps its proportions: 600 by 300 in a text width of
      // 468 becomes 468 by 234. A width of 0 or less gives height 0, and the image is skipped
      // below.
      const double width = std::min(w.image->imageWidth, right - left);
      const double height =
          w.image->imageHeight * (w.image->imageWidth > 0 ? width / w.image->imageWidth : 0);
      if (!picture || width <= 0 || height <= 0) {
        if (picture) cairo_surface_destroy(picture);
        continue;
      }
      if (x > left) newLine();
      // An image that does not fit moves to a new page, unless it already stands at the top of
      // one. There a new page would gain nothing, so it is drawn and may run past the bottom.
      if (y + height > bottom && y > top + kLineHeight) {
        cairo_show_page(cr);
        ++page;
        headers();
        y = top + kLineHeight;
      }
      // The image's top sits where the line's text would start.
      const double imageTop = y - kFontSize;
      cairo_save(cr);
      cairo_translate(cr, left, imageTop);
      // Maps the image's pixels to the wanted size in points, so the source can be painted at its
      // natural size.
      cairo_scale(cr, width / cairo_image_surface_get_width(picture),
                  height / cairo_image_surface_get_height(picture));
      cairo_set_source_surface(cr, picture, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
      cairo_surface_destroy(picture);
      // Puts the next baseline one font size below the image. From y 86 and height 234 the image
      // spans 75 to 309 and y becomes 320, which is y + height, the sum tested against the bottom
      // above.
      y = imageTop + height + kFontSize;
      x = left;
      continue;
    }
    selectRunFont(cr, w.run);
    // Measured after the run's font is selected, as the width of a space depends on it.
    const double space = (w.spaceBefore && x > left) ? widthOf(cr, " ") : 0;
    const double width = widthOf(cr, w.text);
    // A word too wide for a whole line is drawn from the left margin without another break, which
    // would only leave an empty line.
    if (x > left && x + space + width > right) newLine();
    // Raised after the possible break, so the word counts for the line it is drawn on.
    if (w.run && w.run->fontSize > 0) lineSize = std::max(lineSize, w.run->fontSize);
    // After a break x is back at left, and the space measured before it is dropped.
    const double start = x > left ? x + space : x;
    cairo_move_to(cr, start, y);
    cairo_show_text(cr, w.text.c_str());
    if (w.underline) {
      // Starts at the end of the previous word, so the line under several underlined words has no
      // gaps at the spaces.
      const double from = w.spaceBefore && x > left ? x : start;
      cairo_move_to(cr, from, y + 2);
      cairo_line_to(cr, start + width, y + 2);
      cairo_set_line_width(cr, 0.5);
      cairo_stroke(cr);
    }
    x = start + width;
  }
  // Ends the last page; a job without any runs still gives one page with its headers.
  cairo_show_page(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  // Finishing writes the end of the file, so an output error can appear here although the drawing
  // went well.
  const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok && finished;
}

}  // namespace

}  // namespace pf::print

// The module's one entry (the only name it exports), checked against the loader's type.
extern "C" __attribute__((visibility("default"))) bool pf_print_WritePdf(
    const pf::print::PrintJob& job, const pf::print::PrintInfo& info,
    const std::filesystem::path& file) {
  return pf::print::drawPdf(job, info, file);
}
// A change to the entry's parameters or result on one side only stops the build here.
static_assert(std::is_same_v<decltype(&pf_print_WritePdf), pf::print::WritePdfEntry>);
