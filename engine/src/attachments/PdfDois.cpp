#include "engine/src/attachments/PdfDois.h"

#include <algorithm>
#include <cctype>

#include "pf/pdf/Document.h"

namespace ozcore {

namespace {

std::string AsciiLowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool EndsDoi(unsigned char c) {
  return c <= 0x20 || c == '"' || c == '<' || c == '>' || c == 0x7f;
}

}  // namespace

void PdfDois::Find(std::string_view text, std::vector<std::string>& dois) {
  std::size_t at = 0;
  while ((at = text.find("10.", at)) != std::string_view::npos) {
    const std::size_t start = at;
    at += 3;
    // A directory indicator begins a word, not the middle of a number.
    if (start > 0 && std::isalnum(static_cast<unsigned char>(text[start - 1]))) continue;
    std::size_t i = at;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
      ++i;
    if (i - at < 4 || i - at > 9) continue;
    while (i < text.size() && text[i] == '.') {  // registrant subdivisions
      std::size_t j = i + 1;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
        ++j;
      if (j == i + 1) break;
      i = j;
    }
    if (i >= text.size() || text[i] != '/') continue;
    std::size_t end = i + 1;
    while (end < text.size() && !EndsDoi(static_cast<unsigned char>(text[end])))
      ++end;
    std::string doi(text.substr(start, end - start));
    // Punctuation of the sentence around it, and a closing bracket it did not open.
    for (;;) {
      if (doi.size() <= i - start + 1) break;
      const char last = doi.back();
      if (last == '.' || last == ',' || last == ';' || last == ':' || last == '\'') {
        doi.pop_back();
      } else if ((last == ')' && std::count(doi.begin(), doi.end(), '(') <
                                     std::count(doi.begin(), doi.end(), ')')) ||
                 (last == ']' && std::count(doi.begin(), doi.end(), '[') <
                                     std::count(doi.begin(), doi.end(), ']'))) {
        doi.pop_back();
      } else {
        break;
      }
    }
    at = end;
    if (doi.size() <= i - start + 1) continue;  // nothing after the "/"
    const std::string key = AsciiLowered(doi);
    if (std::none_of(dois.begin(), dois.end(),
                     [&](const std::string& d) { return AsciiLowered(d) == key; }))
      dois.push_back(std::move(doi));
  }
}

bool PdfDois::OfFile(const std::string& path, std::vector<std::string>& dois) {
  auto document = pf::pdf::Document::open(path);
  if (!document) return false;
  const pf::pdf::Metadata info = document->metadata();
  for (const std::string* text : {&info.subject, &info.keywords, &info.title})
    Find(*text, dois);
  Find(document->text(0, kPagesRead - 1), dois);
  return true;
}

}  // namespace ozcore
