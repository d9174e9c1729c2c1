#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pf::pdf::test {

// A small real PDF: pages of text lines (UTF-8, one line per '\n') and the
// document information a PDF writer fills in.
struct PdfContent {
  std::vector<std::string> pages;
  std::string title;
  std::string author;
  std::string subject;
  std::string keywords;
  // Bookmarks: a title and the page (from 1) it leads to; a title starting with "  " is
  // the child of the entry before it.
  std::vector<std::pair<std::string, int>> outline;
};

// Draws the content with cairo into a PDF file; false when it cannot.
bool writePdf(const std::filesystem::path& path, const PdfContent& content);
// Copies a PDF encrypted (AES-256) with the two passwords, through qpdf; printing may be
// forbidden.
bool encryptPdf(const std::filesystem::path& from, const std::filesystem::path& to,
                const std::string& userPassword, const std::string& ownerPassword,
                bool allowPrinting = true);
// A file that begins like a PDF and breaks off.
bool writeDamagedPdf(const std::filesystem::path& path);

// A PDF written out object by object, for what cairo does not write: links, a form field,
// notes made by another program, a page rotation, a chosen version. Text is Helvetica,
// 12 points, line i of a page at x 72 and baseline y = height - 72 - 20 i.
struct HandmadePdf {
  std::vector<std::vector<std::string>> pages = {{"Hello world"}};
  std::string version = "1.4";
  double width = 612;
  double height = 792;
  int rotate = 0;
  // A link to a web address over the first line of page 1, and one to the last page over
  // its second line (when there is one).
  bool links = false;
  // A text field named "Reader" holding "Ada" on page 1, with its appearance.
  bool formField = false;
  // Annotation dictionaries (without the << >>) written on page 1 as they are; "%PAGE%"
  // stands for the page's reference.
  std::vector<std::string> rawAnnotations;
  // When set, page 1's content is deflated and ends in this many spaces: a small file whose
  // content inflates hugely, as a hostile one does.
  std::uint64_t inflatedPadding = 0;
};
bool writeHandmadePdf(const std::filesystem::path& path, const HandmadePdf& pdf);

// A copy through qpdf with its objects packed into object streams and a cross-reference
// stream, as newer writers make files; or turned by degrees.
bool packPdfObjects(const std::filesystem::path& from, const std::filesystem::path& to);
bool rotatePdf(const std::filesystem::path& from, const std::filesystem::path& to, int degrees);

}  // namespace pf::pdf::test
