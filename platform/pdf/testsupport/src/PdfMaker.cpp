/*
 * Produces PDF files for tests in three ways: drawn by cairo, assembled as raw bytes, or rewritten
 * from an existing PDF by the qpdf command. The raw writer collects object bodies in a vector
 * whose index is the object number, reserves numbers for pages before it knows their text, and
 * then serializes the vector with a cross-reference table of byte offsets. The qpdf helpers share
 * one pattern: quote the arguments for the shell, run the command, and treat exit status 0 as
 * success. Failures come back as false, and a false result may leave a partial file behind.
 */
#include "pf/pdf/test/PdfMaker.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "pf/test/Command.h"

namespace pf::pdf::test {

// The sheet is 595 by 842 points. Lines are neither wrapped nor carried over to another page, so
// the caller must split the text: baselines run 60, 76, 92 and so on, and the 50th line of a page
// would land at 844, below the sheet.
bool writePdf(const std::filesystem::path& path, const PdfContent& content) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
  // cairo returns an error surface rather than null when it cannot create one, so even the failed
  // surface has to be destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  const std::pair<cairo_pdf_metadata_t, const std::string*> info[] = {
      {CAIRO_PDF_METADATA_TITLE, &content.title},
      {CAIRO_PDF_METADATA_AUTHOR, &content.author},
      {CAIRO_PDF_METADATA_SUBJECT, &content.subject},
      {CAIRO_PDF_METADATA_KEYWORDS, &content.keywords}};
  // Empty fields are skipped, so the file has no entry for them instead of an empty one.
  for (const auto& [key, value] : info)
    if (!value->empty()) cairo_pdf_surface_set_metadata(surface, key, value->c_str());
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  for (const std::string& page : content.pages) {
    std::istringstream lines(page);
    std::string line;
    // Restarts for each page, since the position is a baseline measured down from the top edge.
    double y = 60;
    while (std::getline(lines, line)) {
      cairo_move_to(cr, 50, y);
      cairo_show_text(cr, line.c_str());
      y += 16;
    }
    // Ends the page even when its string is empty, which keeps the page numbers of the outline in
    // step with the entries of content.pages.
    cairo_show_page(cr);
  }
  // Holds the id of the latest top-level entry. Children do not change it, so the tree has two
  // levels at most: "A", "  B", "  C" puts both B and C under A. A child with no entry before it
  // goes to the root.
  int parent = CAIRO_PDF_OUTLINE_ROOT;
  for (const auto& [title, page] : content.outline) {
    const bool child = title.rfind("  ", 0) == 0;
    const std::string link = "page=" + std::to_string(page);
    // The two marking spaces are cut from a child's title; further leading spaces stay part of it.
    const int id = cairo_pdf_surface_add_outline(surface, child ? parent : CAIRO_PDF_OUTLINE_ROOT,
                                                 child ? title.substr(2).c_str() : title.c_str(),
                                                 link.c_str(), CAIRO_PDF_OUTLINE_FLAG_OPEN);
    if (!child) parent = id;
  }
  cairo_destroy(cr);
  // Finishing writes out the rest of the file, so a write error may first show in the status read
  // after it. That status must be read before the surface is destroyed.
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

bool encryptPdf(const std::filesystem::path& from, const std::filesystem::path& to,
                const std::string& userPassword, const std::string& ownerPassword,
                bool allowPrinting) {
  using pf::test::shellQuoted;
  // The 256 is the key length in bits, and the bare "--" closes the encryption options so that the
  // file names after it are not read as some of them.
  const std::string command = "qpdf --encrypt " + shellQuoted(userPassword) + " " +
                              shellQuoted(ownerPassword) + " 256" +
                              (allowPrinting ? "" : " --print=none") + " -- " +
                              shellQuoted(from.string()) + " " + shellQuoted(to.string());
  // Any status but 0 counts as failure, including the one qpdf gives when it wrote the file with
  // warnings.
  return pf::test::runCommand(command).status == 0;
}

bool writeDamagedPdf(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  // The catalog is whole and points to object 2, whose dictionary stops in the middle of a name.
  // There is no cross-reference table, trailer or end marker, so a reader can neither look objects
  // up nor rebuild the page tree.
  out << "%PDF-1.5\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pa";
  return static_cast<bool>(out);
}

namespace {

// Parentheses delimit a PDF string and the backslash escapes inside it, so each of the three gets
// a backslash in front: f(x) becomes f\(x\). Other bytes pass unchanged.
std::string escapedPdfText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

namespace {

// The text followed by `padding` spaces, deflated as it streams: a gigabyte takes a
// megabyte and a few seconds.
std::string DeflatedWithPadding(const std::string& text, std::uint64_t padding) {
  z_stream z{};
  // An empty result means failure; a finished stream has at least its header and checksum, so the
  // two cannot be confused.
  if (deflateInit(&z, 1) != Z_OK) return {};
  std::string out;
  const std::string spaces(1 << 20, ' ');
  char buffer[1 << 16];
  // Feeds one piece of input and drains the output. A completely filled buffer means deflate may
  // hold more, so the loop repeats until some room is left over; stopping earlier would lose
  // bytes.
  const auto pump = [&](const char* data, std::size_t size, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      (void)deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  };
  pump(text.data(), text.size(), Z_NO_FLUSH);
  // The same block of 1 MiB is fed again and again, so memory grows with the compressed size and
  // not with the padding. A padding of 2.5 MiB takes two full steps and one of half a block.
  for (std::uint64_t left = padding; left > 0;) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, spaces.size()));
    pump(spaces.data(), step, Z_NO_FLUSH);
    left -= step;
  }
  // No input is left here; this call flushes what deflate still holds and writes the end of the
  // stream.
  pump(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  return out;
}

}  // namespace

bool writeHandmadePdf(const std::filesystem::path& path, const HandmadePdf& pdf) {
  // Objects: 1 catalog, 2 page tree, 3 font, then per page its page and content, then the
  // annotations and what they need.
  std::vector<std::string> objects(4);
  // Returns the new body's index, which is also its object number. Slot 0 stays unused because PDF
  // numbers its objects from 1, so the first call returns 4.
  auto add = [&](std::string body) {
    objects.push_back(std::move(body));
    return static_cast<int>(objects.size()) - 1;
  };
  const int pages = static_cast<int>(pdf.pages.size());
  std::vector<int> pageNums, contentNums;
  for (int i = 0; i < pages; ++i) {
    // Reserves both numbers with empty bodies, since links and annotations refer to pages before
    // the pages are written. Page i gets 4 + 2i and its content 5 + 2i: two pages take 4 to 7, and
    // annotations start at 8.
    pageNums.push_back(add(""));
    contentNums.push_back(add(""));
  }
  auto lineY = [&](int i) { return pdf.height - 72 - 20.0 * i; };
  std::vector<std::vector<int>> annots(static_cast<std::size_t>(pages));
  std::ostringstream n;
  if (pdf.links && pages > 0) {
    const std::string text = pdf.pages[0].empty() ? "" : pdf.pages[0][0];
    n.str("");
    // The width is estimated at 7 points a byte: "Hello world" has 11, so the rectangle runs from
    // x 72 to 149, and from 3 below the baseline to 10 above it.
    n << "<< /Type /Annot /Subtype /Link /Rect [72 " << lineY(0) - 3 << " "
      << 72 + 7.0 * text.size() << " " << lineY(0) + 10
      << "] /Border [0 0 0] /A << /S /URI /URI (https://example.invalid/paper) >> >>";
    annots[0].push_back(add(n.str()));
    if (pdf.pages[0].size() > 1) {
      n.str("");
      n << "<< /Type /Annot /Subtype /Link /Rect [72 " << lineY(1) - 3 << " 300 " << lineY(1) + 10
        << "] /Border [0 0 0] /Dest [" << pageNums.back() << " 0 R /XYZ 0 " << pdf.height
        << " 0] >>";
      annots[0].push_back(add(n.str()));
    }
  }
  // 0 stands for no field, which works because add cannot return 0.
  int field = 0;
  if (pdf.formField && pages > 0) {
    const std::string shown = "/Tx BMC BT /Helv 10 Tf 2 6 Td (Ada) Tj ET EMC";
    const int ap =
        add("<< /Type /XObject /Subtype /Form /BBox [0 0 150 20] /Resources << /Font << "
            "/Helv 3 0 R >> >> /Length " +
            std::to_string(shown.size()) + " >>\nstream\n" + shown + "\nendstream");
    n.str("");
    n << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Reader) /V (Ada) /F 4 /Rect [300 100 450 "
         "120] /P "
      << pageNums[0] << " 0 R /DA (/Helv 10 Tf 0 g) /AP << /N " << ap << " 0 R >> >>";
    field = add(n.str());
    annots[0].push_back(field);
  }
  for (std::string raw : pdf.rawAnnotations) {
    if (pages == 0) break;
    const std::string pageRef = std::to_string(pageNums[0]) + " 0 R";
    // Works on a copy of the caller's string. The search starts over after each replacement and
    // ends because a reference such as "4 0 R" does not contain the token.
    for (std::size_t at = raw.find("%PAGE%"); at != std::string::npos; at = raw.find("%PAGE%"))
      raw.replace(at, 6, pageRef);
    annots[0].push_back(add("<< " + raw + " >>"));
  }
  // Written only now because it names the form field, whose number was not known before.
  objects[1] = "<< /Type /Catalog /Pages 2 0 R" +
               (field ? " /AcroForm << /Fields [" + std::to_string(field) +
                            " 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>"
                      : std::string()) +
               " >>";
  std::string kids;
  for (int p : pageNums)
    kids += std::to_string(p) + " 0 R ";
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  for (int i = 0; i < pages; ++i) {
    std::string content;
    const auto& lines = pdf.pages[static_cast<std::size_t>(i)];
    for (std::size_t l = 0; l < lines.size(); ++l) {
      n.str("");
      n << "BT /F1 12 Tf 72 " << lineY(static_cast<int>(l)) << " Td (" << escapedPdfText(lines[l])
        << ") Tj ET\n";
      content += n.str();
    }
    // Only page 1 is padded. Spaces between content operators draw nothing, so the page looks the
    // same with them.
    if (i == 0 && pdf.inflatedPadding > 0) {
      const std::string deflated = DeflatedWithPadding(content, pdf.inflatedPadding);
      if (deflated.empty()) return false;
      objects[static_cast<std::size_t>(contentNums[0])] =
          "<< /Length " + std::to_string(deflated.size()) + " /Filter /FlateDecode >>\nstream\n" +
          deflated + "\nendstream";
    } else {
      // The content ends in a newline of its own, so "endstream" follows directly. In the deflated
      // case a newline is added, which Length does not count.
      objects[static_cast<std::size_t>(contentNums[static_cast<std::size_t>(i)])] =
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream";
    }
    std::string annotList;
    for (int a : annots[static_cast<std::size_t>(i)])
      annotList += std::to_string(a) + " 0 R ";
    n.str("");
    n << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << pdf.width << " " << pdf.height
      << "] /Resources << /Font << /F1 3 0 R >> >> /Contents "
      << contentNums[static_cast<std::size_t>(i)] << " 0 R"
      << (pdf.rotate ? " /Rotate " + std::to_string(pdf.rotate) : std::string())
      << (annotList.empty() ? std::string() : " /Annots [" + annotList + "]") << " >>";
    objects[static_cast<std::size_t>(pageNums[static_cast<std::size_t>(i)])] = n.str();
  }
  std::string out = "%PDF-" + pdf.version + "\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets(objects.size(), 0);
  for (std::size_t i = 1; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the first digit of its
    // number. Anything inserted into the text later on would make the table wrong.
    offsets[i] = out.size();
    out += std::to_string(i) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size()) + "\n0000000000 65535 f\r\n";
  for (std::size_t i = 1; i < objects.size(); ++i) {
    char line[32];
    // Cross-reference entries must be exactly 20 bytes, since readers seek by entry number: 10
    // digits, a space, 5 digits, a space, the letter and two line-end bytes.
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[i]);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size()) +
         " /Root 1 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] "
         ">>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  // Binary mode keeps line ends as they are; translating them would shift the recorded offsets.
  std::ofstream file(path, std::ios::binary);
  file << out;
  return static_cast<bool>(file);
}

bool packPdfObjects(const std::filesystem::path& from, const std::filesystem::path& to) {
  using pf::test::shellQuoted;
  return pf::test::runCommand("qpdf --object-streams=generate " + shellQuoted(from.string()) + " " +
                              shellQuoted(to.string()))
             .status == 0;
}

bool rotatePdf(const std::filesystem::path& from, const std::filesystem::path& to, int degrees) {
  using pf::test::shellQuoted;
  // qpdf takes an angle without a sign as the new rotation of the pages, not as a turn added to
  // the one they have; a negative number carries its sign and is relative. An angle qpdf refuses
  // gives false.
  return pf::test::runCommand("qpdf --rotate=" + std::to_string(degrees) + " " +
                              shellQuoted(from.string()) + " " + shellQuoted(to.string()))
             .status == 0;
}

}  // namespace pf::pdf::test
