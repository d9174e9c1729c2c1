#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pf/pdf/Document.h"

namespace ozcore {

// The DOIs a PDF names: in its document information and on its first pages,
// where a paper prints its own (a reference list further on cites others').
class PdfDois {
 public:
  // How many pages are read.
  static constexpr int kPagesRead = 2;
  // How much of each text is searched: a paper names its own DOI near its start, and
  // a page of megabytes is no page of a paper.
  static constexpr std::size_t kTextSearched = std::size_t{256} << 10;

  // The DOIs written in the first kTextSearched bytes of a text, in order, each once
  // (ASCII letters compared without case), trailing punctuation dropped. Linear in
  // the text searched.
  static void Find(std::string_view text, std::vector<std::string>& dois);
  // Of a PDF file; false, with the reason in `error` when given, when the file cannot
  // be read as a PDF.
  static bool OfFile(const std::string& path, std::vector<std::string>& dois,
                     pf::pdf::OpenError* error = nullptr);
};

}  // namespace ozcore
