/*
 * Decides whether a menu command can open a web page for a reference and builds the address of
 * that page. CanOpen judges the first reference alone, while Build collects keys from the
 * references and puts them into the params text at %1 to %4. Source and related record commands
 * take the key from the accession field, reports take it from the accessions of all references,
 * and other commands take it from the link. An empty address means there is nothing to open.
 */
#include "app/library/controllers/CitationLinkAddress.h"

#include "app/core/Controllers/MenuIds.h"
#include "pf/TextConversion.h"
#include "pf/Url.h"

namespace {

namespace MenuId = Controller::MenuId;

const wchar_t kPubMedHost[] = L"www.ncbi.nlm.nih.gov/pubmed/";

bool startsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::wstring pageName(std::int64_t command) {
  switch (command) {
    case MenuId::kViewSourceRecord:
      return L"FullRecord";
    case MenuId::kViewRelatedRecords:
      return L"RelatedRecords";
    case MenuId::kCreateCitationReport:
    case MenuId::kGroupCitationReport:
      return L"CitationReport";
    default:
      return L"";
  }
}

bool isCitationPrefix(const std::wstring& prefix) {
  return prefix == L"VTX" || prefix == L"Orvik" || prefix == L"OrvikP";
}

// Keys and names reach the service as query values.
std::wstring encoded(const std::wstring& value) {
  return pf::utf8ToWideReplacing(pf::Url::percentEncode(pf::wideToUtf8Replacing(value), ":,"));
}

// Replaces only the first %n; a text without it stays as it is.
void fill(std::wstring& text, int n, const std::wstring& value) {
  const std::wstring placeholder = L"%" + std::to_wstring(n);
  const std::size_t at = text.find(placeholder);
  if (at != std::wstring::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

// Cuts out the first word: "  VTX:12 x" gives "VTX:12", and a blank text gives an empty one.
std::wstring CitationLinkAddress::Token(const std::wstring& text) {
  const wchar_t* blanks = L" \t\r\n";
  const std::size_t start = text.find_first_not_of(blanks);
  if (start == std::wstring::npos) return L"";
  const std::size_t end = text.find_first_of(blanks, start);
  return text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

bool CitationLinkAddress::IsOpenableAddress(const std::wstring& address) {
  return startsWith(address, L"http://") || startsWith(address, L"https://") ||
         startsWith(address, L"ftp://");
}

// For a citation command the accession must have a known prefix before a colon, so "VTX:12" passes
// and "12" doesn't. For a link, an empty linkPrefix accepts any token.
bool CitationLinkAddress::CanOpen(std::int64_t command, const Reference& first,
                                  const std::wstring& linkPrefix) {
  if (!first.readable) return false;
  const bool citation =
      command == MenuId::kViewSourceRecord || command == MenuId::kViewRelatedRecords;
  const std::wstring token = Token(citation ? first.accession : first.url);
  if (token.empty()) return false;
  if (citation) {
    const std::size_t colon = token.find(L':');
    return colon != std::wstring::npos && isCitationPrefix(token.substr(0, colon));
  }
  return linkPrefix.empty() || startsWith(token, linkPrefix) || startsWith(token, L"http") ||
         startsWith(token, L"ftp");
}

std::wstring CitationLinkAddress::Build(std::int64_t command,
                                        const std::vector<Reference>& references,
                                        const std::wstring& base, const std::wstring& linkPrefix,
                                        const std::wstring& params) {
  const bool report =
      command == MenuId::kCreateCitationReport || command == MenuId::kGroupCitationReport;
  bool citation =
      report || command == MenuId::kViewSourceRecord || command == MenuId::kViewRelatedRecords;
  std::vector<std::wstring> keys;
  // Only a report looks at all references; the minimum keeps the loop off an empty list.
  const std::size_t looked =
      report ? references.size() : std::min<std::size_t>(1, references.size());
  for (std::size_t i = 0; i < looked; ++i) {
    const Reference& r = references[i];
    if (!r.readable) continue;
    const std::wstring token = Token(citation ? r.accession : r.url);
    if (token.empty()) continue;
    if (citation) {
      const std::size_t colon = token.find(L':');
      if (colon != std::wstring::npos) {
        const std::wstring prefix = token.substr(0, colon);
        // Orvik and OrvikP keys are rewritten, so "Orvik:12" becomes "VTX:12". The key loop below
        // relies on that when it cuts off four characters.
        if (prefix == L"VTX")
          keys.push_back(token);
        else if (prefix == L"Orvik" || prefix == L"OrvikP")
          keys.push_back(L"VTX:" + token.substr(colon + 1));
      } else if (report) {
        // An accession without a colon has no prefix to go by, so the link or the provider must
        // show that it is a PubMed key; otherwise the reference is skipped.
        if (r.url.find(kPubMedHost) != std::wstring::npos ||
            r.provider.find(L"NLM") != std::wstring::npos)
          keys.push_back(L"MEDLINE:" + token);
      }
    } else {
      // A link outside linkPrefix carries no key and is returned as it stands, without params, if
      // it is a full web or ftp address.
      if (!linkPrefix.empty() && !startsWith(token, linkPrefix))
        return IsOpenableAddress(token) ? token : L"";
      if (token.size() < linkPrefix.size() + 2) return L"";
      // The key starts two characters after the prefix: with a prefix of 10 characters, a token of
      // 15 gives its last 3.
      keys.push_back(token.substr(linkPrefix.size() + 2));
      citation = true;
    }
  }
  if (!citation || keys.empty() || params.empty()) return L"";

  std::wstring database, keyName, keyList, pubmed;
  if (report) {
    database = L"UA";
    std::wstring citations;
    // Counts the address length so far, starting with base, params and 30 more. The first key that
    // doesn't fit ends the loop, so later, shorter keys are left out too.
    std::size_t budget = base.size() + params.size() + 30;
    for (const std::wstring& key : keys) {
      const bool isPubMed = key.find(L"MEDLINE:") != std::wstring::npos;
      // Drops "MEDLINE:" (8 characters) or "VTX:" (4), since the key name in the address already
      // tells the two kinds apart.
      const std::wstring id = encoded(isPubMed ? key.substr(8) : key.substr(4));
      // Each key costs its text and a separator; none is taken that would
      // make the address longer than the budget.
      if (budget + id.size() + 1 > kBudget) break;
      budget += id.size() + 1;
      std::wstring& into = isPubMed ? pubmed : citations;
      if (!into.empty()) into += L",";
      into += id;
    }
    keyName = citations.empty() ? L"MEDLINE-keys" : L"VTX-keys";
    keyList = citations;
    if (citations.empty() && pubmed.empty()) return L"";
  } else {
    database = L"VTX";
    keyName = L"KeyAN";
    keyList = encoded(keys.front());
  }
  std::wstring text = params;
  fill(text, 1, pageName(command));
  fill(text, 2, database);
  fill(text, 3, keyName);
  fill(text, 4, keyList);
  std::wstring address = base + text;
  // With PubMed keys alone, %4 was filled with nothing and the keys are added at the end, so
  // params must end with %4. With both kinds, the PubMed keys follow as a parameter of their own.
  if (keyName == L"MEDLINE-keys")
    address += pubmed;
  else if (!pubmed.empty())
    address += L"&MEDLINE-keys=" + pubmed;
  return address;
}
