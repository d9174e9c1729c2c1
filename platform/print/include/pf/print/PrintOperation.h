#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pf::print {

// The page: paper size and margins in points, and whether the printed area is centred.
struct PrintInfo {
  double paperWidth = 612;
  double paperHeight = 792;
  double leftMargin = 72;
  double rightMargin = 72;
  double topMargin = 72;
  double bottomMargin = 72;
  bool horizontallyCentered = true;
  bool verticallyCentered = true;
  double printableWidth() const { return paperWidth - leftMargin - rightMargin; }
  double printableHeight() const { return paperHeight - topMargin - bottomMargin; }
};

// A stretch of the text to print (UTF-8; "\n" ends a line), plain or underlined, bold or
// italic, at a size of its own (0: the page's); or, with an image file, that image on a
// line of its own, drawn at the size given in points (PNG and JPEG; another kind leaves its
// place empty).
struct PrintRun {
  PrintRun(std::string runText = {}, bool underlined = false)
      : text(std::move(runText)), underline(underlined) {}
  std::string text;
  bool underline = false;
  bool bold = false;
  bool italic = false;
  double fontSize = 0;
  std::filesystem::path image;
  double imageWidth = 0;
  double imageHeight = 0;
};

// The texts drawn in the border of one page: three in the header band and three in the
// footer band (each 72 points high at the paper's edge, the texts centred in it), the left
// ones from the left margin, the right ones up to the right margin, the centre ones
// between. An empty text is not drawn.
struct PageBorderTexts {
  std::string centerHeader, leftHeader, rightHeader;
  std::string centerFooter, leftFooter, rightFooter;
};

// A shape or text drawn over a printed page, in points from the page's top left (y down);
// colours from 0 to 1. A line runs from (x, y) to (x + width, y + height); a text is laid
// out from the rectangle's top left in lines that break between words, and the lines after
// the first that do not fit in the rectangle are cut.
struct PrintMark {
  enum class Kind { FillRect, StrokeRect, StrokeLine, FillOval, StrokeOval, Text };
  Kind kind = Kind::FillRect;
  double x = 0, y = 0, width = 0, height = 0;
  double red = 0, green = 0, blue = 0, alpha = 1;
  double lineWidth = 1;
  double fontSize = 12;
  std::string text;
};

// A page printed as it is, at its own size in points: its content, drawn by whoever gives
// it into the drawing context handed over (the platform's own, opaque above it, in the
// page's points from its top left), then the marks over it.
struct PrintPage {
  double width = 612;
  double height = 792;
  std::function<void(void* context)> drawContent;
  std::vector<PrintMark> marks;
};

// What to print: the text, laid out in lines that break between words, and the two page
// headers, in which kPageNumberToken stands for the page's number. A job with pageBorder
// asks it for each page's border texts (by the page's number from 1) instead.
struct PrintJob {
  static constexpr const char* kPageNumberToken = "PrintViewPageNumberToken";
  std::string title;
  std::vector<PrintRun> runs;
  std::string leftHeader;
  std::string rightHeader;
  std::function<PageBorderTexts(int page)> pageBorder;
  // Pages given whole (a document's own pages): when there are any, they are printed
  // instead of the text, and the paper of the page set-up is not used.
  std::vector<PrintPage> pages;
};

// Draws the job as PDF pages into the file; false when it could not be written.
bool writePdf(const PrintJob& job, const PrintInfo& info, const std::filesystem::path& file);
// Puts the print question to the user; when the user prints, the pages go to the chosen
// PDF file. False when cancelled or not written.
bool runPrintOperation(const PrintJob& job, const PrintInfo& info);
// The shared page set-up of the program.
PrintInfo& sharedPrintInfo();

}  // namespace pf::print
