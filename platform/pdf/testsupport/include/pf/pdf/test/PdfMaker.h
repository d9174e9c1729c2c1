#pragma once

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
};

// Draws the content with cairo into a PDF file; false when it cannot.
bool writePdf(const std::filesystem::path& path, const PdfContent& content);
// Copies a PDF encrypted (AES-256) with the two passwords, through qpdf.
bool encryptPdf(const std::filesystem::path& from, const std::filesystem::path& to,
                const std::string& userPassword, const std::string& ownerPassword);
// A file that begins like a PDF and breaks off.
bool writeDamagedPdf(const std::filesystem::path& path);

}  // namespace pf::pdf::test
