#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ozcore {

// The DOIs a PDF names: in its document information and on its first pages,
// where a paper prints its own (a reference list further on cites others').
class PdfDois {
 public:
  // How many pages are read.
  static constexpr int kPagesRead = 2;

  // The DOIs written in a text, in order, each once (ASCII letters compared
  // without case), trailing punctuation dropped.
  static void Find(std::string_view text, std::vector<std::string>& dois);
  // Of a PDF file; false when the file cannot be read as a PDF.
  static bool OfFile(const std::string& path, std::vector<std::string>& dois);
};

}  // namespace ozcore
