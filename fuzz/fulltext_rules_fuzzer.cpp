// Feeds arbitrary documents to the full-text rules loader; whatever loads is used the way the
// search uses it: host keys, query builders and signature filters.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/references/FindFullText/FFTSigFilter.h"
#include "app/references/FindFullText/ScrapingRules.h"

namespace {

// Traps in every build, unlike assert under NDEBUG, so the fuzzer sees a broken rule as a crash.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 15) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  ScrapingRules rules;
  std::string decoded;
  // Decoding is tried on the raw input, apart from the rules; success must yield at least one
  // byte.
  if (ScrapingRules::DecodeBase64(input, decoded)) check(!decoded.empty());
  if (!rules.InitFromText(input)) return 0;
  // Rules that load must hold at least one service and one signature, and a batch limit above
  // zero.
  check(!rules.servicesRules.services.empty());
  check(!rules.linkSignatures.signatures.empty());
  check(rules.pubmed.batchQuery.maxRecords > 0);
  // Besides two ordinary hosts, an empty one and one of separators alone; the keys go unchecked,
  // as only a crash counts here.
  for (const wchar_t* host : {L"px.aa.bb.tld.pp.qq", L"aa-bb-com.proxy.example", L"", L"-.-."}) {
    std::wstring key;
    rules.domainAccess.MakeHostKey(host, key);
  }
  std::wstring subquery;
  rules.pubmed.esearchQuery.MakePlainSubquery(L"A", L"J", L"K", L"1", L"2", L"3", L"4", subquery);
  const FFTSigFilterAltUrlList alternatives(L"https://aa-bb-com.px.example/x/y.pdf?z=1",
                                            ScrapingRules::kServiceOpenURL, rules.domainAccess);
  for (const auto& signature : rules.linkSignatures.signatures) {
    // Must come before the clone below, which goes through this pointer.
    check(signature->filter != nullptr);
    signature->MatchesFilter(alternatives, "<a href=x.pdf>pdf</a>", "<a href=x.pdf>PDF</a>", true);
    // A clone must also withstand matching against empty strings.
    signature->filter->MakeClone()->IsMatch(alternatives, "", "", false);
  }
  return 0;
}
