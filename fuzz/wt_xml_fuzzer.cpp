// Reads the input with every reader of the add-in's XML: citation lists, the
// document settings, record XML and format responses. None may crash, and a
// citation list that loads is written as XML that loads again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "formats/wt/FormatResponseXml.h"
#include "formats/wt/RecordXml.h"
#include "formats/wt/WTXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<WT::Citation> citations;
  WT::LoadXML(text, citations);
  std::vector<WT::Citation> again;
  if (!WT::LoadXML(WT::StoreXML(citations), again) || again.size() != citations.size()) {
    std::fprintf(stderr, "wt xml: a stored citation list does not load\n");
    std::abort();
  }
  WT::LayoutSpec layout;
  WT::LoadXML(text, layout);
  WT::LibraryKeysSpec keys;
  WT::LoadXML(text, keys);
  WT::ReferenceGroupsSpec groups;
  WT::LoadXML(text, groups);
  WT::RetractedReferencesSpec retracted;
  WT::LoadXML(text, retracted);
  WT::DefaultCategoryHeadingStylesSpec headings;
  WT::LoadXML(text, headings);
  WT::Figure figure;
  WT::LoadXML(text, figure);
  WT::OZRecord record;
  WT::LoadXML(text, record);
  WT::FormatResult result;
  WT::LoadXML(text, result);
  return 0;
}
