#include "pf/pdf/test/PdfMaker.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <fstream>
#include <sstream>

#include "pf/test/Command.h"

namespace pf::pdf::test {

bool writePdf(const std::filesystem::path& path, const PdfContent& content) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  const std::pair<cairo_pdf_metadata_t, const std::string*> info[] = {
      {CAIRO_PDF_METADATA_TITLE, &content.title},
      {CAIRO_PDF_METADATA_AUTHOR, &content.author},
      {CAIRO_PDF_METADATA_SUBJECT, &content.subject},
      {CAIRO_PDF_METADATA_KEYWORDS, &content.keywords}};
  for (const auto& [key, value] : info)
    if (!value->empty()) cairo_pdf_surface_set_metadata(surface, key, value->c_str());
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  for (const std::string& page : content.pages) {
    std::istringstream lines(page);
    std::string line;
    double y = 60;
    while (std::getline(lines, line)) {
      cairo_move_to(cr, 50, y);
      cairo_show_text(cr, line.c_str());
      y += 16;
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

bool encryptPdf(const std::filesystem::path& from, const std::filesystem::path& to,
                const std::string& userPassword, const std::string& ownerPassword) {
  using pf::test::shellQuoted;
  const std::string command = "qpdf --encrypt " + shellQuoted(userPassword) + " " +
                              shellQuoted(ownerPassword) + " 256 -- " + shellQuoted(from.string()) +
                              " " + shellQuoted(to.string());
  return pf::test::runCommand(command).status == 0;
}

bool writeDamagedPdf(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "%PDF-1.5\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pa";
  return static_cast<bool>(out);
}

}  // namespace pf::pdf::test
