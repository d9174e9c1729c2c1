#include "engine/src/attachments/PdfDois.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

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
  text = text.substr(0, kTextSearched);
  std::unordered_set<std::string> seen;
  for (const std::string& doi : dois)
    seen.insert(AsciiLowered(doi));
  const auto digit = [&](std::size_t i) {
    return std::isdigit(static_cast<unsigned char>(text[i])) != 0;
  };
  std::size_t at = 0;
  while ((at = text.find("10.", at)) != std::string_view::npos) {
    const std::size_t start = at;
    at += 3;
    // A directory indicator begins a word, not the middle of a number.
    if (start > 0 && std::isalnum(static_cast<unsigned char>(text[start - 1]))) continue;
    std::size_t i = at;
    while (i < text.size() && digit(i))
      ++i;
    // Whatever fails from here fails the same for any "10." up to i, which reads on to
    // the same place: the search goes on after it, so no text is read twice.
    if (i - at < 4 || i - at > 9) {
      at = i;
      continue;
    }
    while (i < text.size() && text[i] == '.') {  // registrant subdivisions
      std::size_t j = i + 1;
      while (j < text.size() && digit(j))
        ++j;
      if (j == i + 1) break;
      i = j;
    }
    if (i >= text.size() || text[i] != '/') {
      at = i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && !EndsDoi(static_cast<unsigned char>(text[end])))
      ++end;
    at = end;
    // Punctuation of the sentence around it, and a closing bracket it did not open:
    // the brackets are counted once, and each one dropped is taken off the count.
    std::string_view doi = text.substr(start, end - start);
    const std::size_t prefix = i - start + 1;
    std::ptrdiff_t round =
        std::count(doi.begin(), doi.end(), '(') - std::count(doi.begin(), doi.end(), ')');
    std::ptrdiff_t square =
        std::count(doi.begin(), doi.end(), '[') - std::count(doi.begin(), doi.end(), ']');
    while (doi.size() > prefix) {
      const char last = doi.back();
      if (last == '.' || last == ',' || last == ';' || last == ':' || last == '\'') {
      } else if (last == ')' && round < 0) {
        ++round;
      } else if (last == ']' && square < 0) {
        ++square;
      } else {
        break;
      }
      doi.remove_suffix(1);
    }
    if (doi.size() <= prefix) continue;  // nothing after the "/"
    if (seen.insert(AsciiLowered(std::string(doi))).second) dois.emplace_back(doi);
  }
}

bool PdfDois::OfFile(const std::string& path, std::vector<std::string>& dois,
                     pf::pdf::OpenError* error) {
  auto document = pf::pdf::Document::open(path, error);
  if (!document) return false;
  const pf::pdf::Metadata info = document->metadata();
  for (const std::string* text : {&info.subject, &info.keywords, &info.title})
    Find(*text, dois);
  Find(document->text(0, kPagesRead - 1), dois);
  return true;
}

}  // namespace ozcore
