#pragma once

#include <string>
#include <vector>

namespace OZ::Format {

// One reference cited, with what the writer added to it.
struct CiteRequest {
  std::string key;      // the record key
  std::wstring pages;   // the Cited Pages field
  std::wstring prefix;  // text before the citation ("see ")
  std::wstring suffix;  // text after it
  // The writer's switches: the citation shows no author, or no year.
  bool excludeAuthor = false;
  bool excludeYear = false;
};

// A citation group of the text, or a note.
struct CitationRequest {
  bool footnote = false;
  bool authorYear = false;  // "Author (Year)": the form for a name in the running text
  std::vector<CiteRequest> cites;
};

}  // namespace OZ::Format
