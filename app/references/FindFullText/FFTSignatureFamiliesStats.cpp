/*
 * Groups link signatures into families by their id and reports the totals as XML. AddSigStats is
 * called for each signature and adds its counts to its family; GenerateLogStats then writes each
 * family twice, once in the full list and once under its outcome.
 */
#include "app/references/FindFullText/FFTSignatureFamiliesStats.h"

#include "app/core/Common/CXmlWriter.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

// Appends instead of replacing, so calls for several families build one run of sibling elements.
void FFTSignatureFamiliesStats::SigFamilyStats::AppendForLog(std::wstring& out) const {
  Common::CXmlWriter xml(true);
  xml.OpenElement(L"signature-family-stats");
  xml.AddAttribute(L"sig-count", sigCount);
  xml.AddAttribute(L"links", links);
  xml.AddAttribute(L"filter-matches", filterMatches);
  xml.AddAttribute(L"base-sig-id", baseSigId);
  xml.AddAttribute(L"base-sig-name", baseSigName.c_str());
  xml.CloseElement();
  std::string text;
  xml.GetOutput(text);
  out += pf::utf8ToWideReplacing(text);
}

void FFTSignatureFamiliesStats::AddSigStats(const ScrapingRules::LinkSignature& signature) {
  const ScrapingRules::LinkSignature::LinkStats& stats = signature.stats;
  // Integer division drops the last digit, so 230 to 239 all share the key 230.
  const int key = stats.id / 10 * 10;
  auto [family, added] = m_families.try_emplace(key);
  if (added) {
    // The base is the first signature added, not the lowest id: if 237 comes before 230, the
    // family is logged under 237.
    family->second.baseSigId = stats.id;
    family->second.baseSigName = stats.name;
  }
  ++family->second.sigCount;
  family->second.filterMatches += stats.filterMatches;
  family->second.pagesWithLinks += stats.pagesWithLinks;
  family->second.links += stats.links;
}

void FFTSignatureFamiliesStats::GenerateLogStats(std::string& out) const {
  try {
    std::wstring all, gotLinks, gotNoLinks, matchedNoFilters;
    for (const auto& [key, family] : m_families) {
      family.AppendForLog(all);
      // Filter matches are tested first, so a family with none goes to the last group whatever its
      // link count.
      family.AppendForLog(family.filterMatches == 0 ? matchedNoFilters
                          : family.links > 0        ? gotLinks
                                                    : gotNoLinks);
    }
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"signature-family-stats-all");
    xml.AddXML(all.c_str());
    xml.OpenElement(L"signature-family-stats-by-results");
    xml.OpenElement(L"signature-family-stats-gotlinks");
    xml.AddXML(gotLinks.c_str());
    xml.OpenElement(L"signature-family-stats-gotnolinks");
    xml.AddXML(gotNoLinks.c_str());
    xml.OpenElement(L"signature-family-stats-matchednofilters");
    xml.AddXML(matchedNoFilters.c_str());
    xml.CloseElement();
    std::string text;
    xml.GetOutput(text);
    // The output is touched only at the end, so a failure earlier leaves out unchanged.
    out += text;
  } catch (...) {
    Common::LogCaught();
  }
}
