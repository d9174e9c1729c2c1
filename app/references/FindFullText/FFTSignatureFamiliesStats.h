#pragma once

#include <map>
#include <string>

#include "app/references/FindFullText/ScrapingRules.h"

// The signatures' statistics summed by family: ids 40 to 49 form family 40, named after the
// first signature added to it.
class FFTSignatureFamiliesStats {
 public:
  struct SigFamilyStats {
    int baseSigId = 0;
    std::wstring baseSigName;
    int filterMatches = 0;
    int pagesWithLinks = 0;
    int links = 0;
    int sigCount = 0;
    // One "signature-family-stats" element, appended to out.
    void AppendForLog(std::wstring& out) const;
  };

  void AddSigStats(const ScrapingRules::LinkSignature& signature);
  // The "all" and "by results" elements (UTF-8), appended to out.
  void GenerateLogStats(std::string& out) const;

 private:
  std::map<int, SigFamilyStats> m_families;
};
