// The PubMed services of a search: the record's PMID and citation data become batched ESearch
// and ELink queries, whose replies give candidate links.
#include <cstdio>
#include <cwchar>

#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/CFullTextDomainAccessMgr.h"
#include "app/references/FindFullText/CFullTextScraper.h"
#include "app/references/FindFullText/FFTRecLogfile.h"
#include "app/references/FindFullText/FullTextText.h"
#include "foundation/Common/CStyledString.h"
#include "foundation/XML-Lite/CXMLTree.h"
#include "foundation/XML-Lite/XMLCore.h"

namespace {

using Ovalith::_xml_node;
using ElinkReplyRule = ScrapingRules::PubmedRules::ElinkReplyRules::ElinkReplyRule;

std::vector<const _xml_node*> pubmedChildren(const _xml_node* parent) {
  std::vector<const _xml_node*> out;
  ScrapingRules::GetChildIterator(parent, out);
  return out;
}

// The null test must come first, because the lookup makes a string from the name. A node without a
// name matches nothing.
bool pubmedNameIn(const _xml_node* node, const ScrapingRules::StringSet& names) {
  return node->u.elem.name && names.count(node->u.elem.name) > 0;
}

// Joins the element's direct text pieces and leaves out text inside nested elements:
// "12<b>3</b>45" gives "1245". A null element gives an empty string.
std::wstring pubmedText(const _xml_node* element) {
  std::wstring out;
  for (const _xml_node* child = element ? element->firstChild : nullptr; child; child = child->next)
    if (child->kind == Ovalith::xml_data && child->u.data.text) out += child->u.data.text;
  return out;
}

// Every element at a dotted path from the root, the root's own name first.
std::vector<const _xml_node*> pubmedAt(const _xml_node* root, const std::wstring& path) {
  // Splits the path at its dots. There is always at least one name, an empty one for an empty
  // path, so names.front() below is valid.
  std::vector<std::wstring> names;
  for (std::size_t start = 0;;) {
    const std::size_t dot = path.find(L'.', start);
    names.push_back(path.substr(start, dot - start));
    if (dot == std::wstring::npos) break;
    start = dot + 1;
  }
  std::vector<const _xml_node*> level;
  if (!root || !root->u.elem.name || names.front() != root->u.elem.name) return level;
  level.push_back(root);
  // Goes down one level per name and keeps every match in document order. For "A.B.C", a root A
  // with two B elements holding one and two C elements yields three nodes.
  for (std::size_t i = 1; i < names.size(); ++i) {
    std::vector<const _xml_node*> next;
    for (const _xml_node* node : level)
      for (const _xml_node* child : pubmedChildren(node))
        if (child->u.elem.name && names[i] == child->u.elem.name) next.push_back(child);
    level = std::move(next);
  }
  return level;
}

// A reply parsed whole, or nothing.
class PubmedReply {
 public:
  // An empty reply, or one the parser throws on, leaves m_root null. At then returns an empty
  // vector, so callers treat a broken reply like one without the element they look for.
  explicit PubmedReply(const std::string& bytes) {
    if (bytes.empty()) return;
    try {
      m_tree = std::make_unique<Ovalith::CXMLTree>(
          bytes.data(), bytes.size(), Ovalith::XML_OPT_DATA | Ovalith::XML_OPT_ATTRIBUTES);
      const auto root = m_tree->begin(Ovalith::iter_all);
      if (root != m_tree->end()) m_root = root.iter().start;
    } catch (...) {
      // Not XML: a reply with nothing in it.
      m_root = nullptr;
    }
  }
  // The nodes belong to m_tree, so the pointers are valid only while this object lives. Callers
  // keep it in a local variable for as long as they walk the nodes.
  std::vector<const _xml_node*> At(const std::wstring& path) const {
    return pubmedAt(m_root, path);
  }

 private:
  std::unique_ptr<Ovalith::CXMLTree> m_tree;
  const _xml_node* m_root = nullptr;
};

// A value of a PubMed query: folded to plain letters and escaped for a query's value, so
// that what a record holds cannot add, cut or alter the query's arguments.
std::wstring pubmedQueryValue(const std::wstring& text) {
  // Folding comes before the UTF-8 step because the table works on whole characters. "Müller A&B"
  // becomes "Muller+A%26B", while U+0142, which the table does not cover, becomes its two bytes
  // "%C5%82".
  std::wstring folded;
  for (const wchar_t c : text)
    folded += CFindFullTextEngine::StripHighAsciiDiacriticals(c);
  static const char kDigits[] = "0123456789ABCDEF";
  std::wstring out;
  // The byte must be unsigned: as a negative char, byte >> 4 would index before the start of
  // kDigits.
  for (const unsigned char byte : fulltext::ToUtf8(folded)) {
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~')
      out += static_cast<wchar_t>(byte);
    else if (byte == ' ')
      out += L'+';
    else
      out += {L'%', static_cast<wchar_t>(kDigits[byte >> 4]),
              static_cast<wchar_t>(kDigits[byte & 15])};
  }
  return out;
}

}  // namespace

// Record fields.

wchar_t CFindFullTextEngine::StripHighAsciiDiacriticals(wchar_t c) {
  // This range test is what keeps the index into the 64 entries below between 0 and 63.
  if (c < 0xC0 || c > 0xFF) return c;
  // U+00C0 to U+00FF by code point; 0 keeps the character.
  static const wchar_t kTable[64] = {
      L'A', L'A', L'A', L'A', L'A', L'A', 0,    L'C', L'E', L'E', L'E', L'E', L'I',
      L'I', L'I', L'I', 0,    L'N', L'O', L'O', L'O', L'O', L'O', 0,    L'O', L'U',
      L'U', L'U', L'U', L'Y', 0,    0,    L'a', L'a', L'a', L'a', L'a', L'a', 0,
      L'c', L'e', L'e', L'e', L'e', L'i', L'i', L'i', L'i', L'o', L'n', L'o', L'o',
      L'o', L'o', L'o', 0,    L'o', L'u', L'u', L'u', L'u', L'y', 0,    L'y'};
  // U+00E9 gives index 41 and so 'e'. U+00D7 gives index 23, whose entry is 0, and comes back
  // unchanged.
  const wchar_t plain = kTable[c - 0xC0];
  return plain ? plain : c;
}

// Turns the full-width digits U+FF10 to U+FF19 into ASCII ones, because the PMID and ISSN checks
// below accept nothing but L'0' to L'9'.
void CFindFullTextEngine::NormalizeField(std::wstring& text) {
  CFullTextScraper::TrimWhiteSpace(text);
  for (wchar_t& c : text)
    if (c >= 0xFF10 && c <= 0xFF19) c = static_cast<wchar_t>(L'0' + (c - 0xFF10));
}

bool CFindFullTextEngine::GetNormalizedField(const OZRecord& record, int field, std::wstring& text,
                                             bool spacesAsPercent20) {
  text = record.GetField(static_cast<HVServices::FieldID>(field)).text;
  NormalizeField(text);
  // Each search resumes three places on, just behind the inserted "%20": "a b c" becomes
  // "a%20b%20c".
  if (spacesAsPercent20)
    for (std::size_t at = text.find(L' '); at != std::wstring::npos; at = text.find(L' ', at + 3))
      text.replace(at, 1, L"%20");
  return !text.empty();
}

// Cuts at the first comma, hyphen or dash, so "123-130" gives "123". A separator in first place is
// not cut at, which leaves "-12" whole instead of empty. The second NormalizeField removes the
// space that "123 - 130" leaves behind.
bool CFindFullTextEngine::GetStartPage(const OZRecord& record, std::wstring& text) {
  GetNormalizedField(record, HVServices::Fields::kPages, text, false);
  const std::size_t at = text.find_first_of(L",-\u2010\u2013");
  if (at != std::wstring::npos && at > 0) text.erase(at);
  NormalizeField(text);
  return !text.empty();
}

// Looks for four digits, a hyphen, three digits and a digit or X anywhere in the field: "ISSN
// 1234-567x" gives "1234-567X". In "978-3-16-148410-0" no hyphen has that pattern around it, so
// the result is false and text is empty. The check digit is not verified.
bool CFindFullTextEngine::GetISSN(const OZRecord& record, std::wstring& text) {
  std::wstring field;
  GetNormalizedField(record, HVServices::Fields::kIsbn, field, false);
  text.clear();
  auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  // Starting at 4 guarantees four characters before the hyphen, which the at - 4 below relies on.
  for (std::size_t at = field.find(L'-', 4); at != std::wstring::npos;
       at = field.find(L'-', at + 1)) {
    // Too few characters follow this hyphen, and later ones have fewer still, so the search can
    // stop.
    if (at + 4 >= field.size()) break;
    bool ok = true;
    for (std::size_t i = at - 4; i < at; ++i)
      ok = ok && digit(field[i]);
    for (std::size_t i = at + 1; i < at + 4; ++i)
      ok = ok && digit(field[i]);
    const wchar_t last = field[at + 4];
    ok = ok && (digit(last) || last == L'X' || last == L'x');
    if (!ok) continue;
    text = field.substr(at - 4, 9);
    if (text.back() == L'x') text.back() = L'X';
    return true;
  }
  return false;
}

// Accepts 1 to 18 digits that are not all zero, after trimming and digit folding. Leading zeros
// are kept, which matters because PMIDs are compared as text later. On refusal pmid is left empty.
bool CFindFullTextEngine::ExtractPmidCandidate(const std::wstring& text, std::wstring& pmid) {
  std::wstring value = text;
  NormalizeField(value);
  pmid.clear();
  if (value.empty() || value.size() > 18 ||
      value.find_first_not_of(L"0123456789") != std::wstring::npos ||
      value.find_first_not_of(L'0') == std::wstring::npos)
    return false;
  pmid = value;
  return true;
}

// The return value says only that the accession number looks like a PMID. It is confirmed when the
// record's URL also names one of the rules' hosts and contains the number; without rules it is
// never confirmed. Confirmed numbers go straight to ELink, while the ESearch path takes them
// unconfirmed and checks them against the citation.
bool CFindFullTextEngine::GetPmid(const OZRecord& record, std::wstring& pmid,
                                  bool& confirmed) const {
  pmid.clear();
  confirmed = false;
  std::wstring field;
  GetNormalizedField(record, HVServices::Fields::kAccessionNumber, field, false);
  if (!ExtractPmidCandidate(field, pmid)) return false;
  const std::wstring url = record.GetField(HVServices::Fields::kUrl).text;
  confirmed = m_shared.rules &&
              ScrapingRules::ContainsStringInSet(url, m_shared.rules->pubmed.pmidHosts) &&
              url.find(pmid) != std::wstring::npos;
  return true;
}

// Runs on the finished subquery, whose values pubmedQueryValue has already made plain ASCII
// without spaces. It therefore changes only what the rules put around them, and the '%' escapes
// are not encoded twice.
void CFindFullTextEngine::EncodePubMedEsearchSubquery(std::wstring& subquery) {
  for (wchar_t& c : subquery)
    c = c == L' ' ? L'+' : StripHighAsciiDiacriticals(c);
}

// Queries.

bool CFindFullTextEngine::FindFullTextFromPubMedPmid() {
  // AddPubmedQueryToBatchHandler clears this flag, so once a query is queued, this entry and the
  // ESearch one below refuse to start another.
  if (!pubmedAllowed) return false;
  std::wstring pmid;
  bool confirmed = false;
  return GetPmid(m_record, pmid, confirmed) && confirmed && PreparePubMedPmidQuery(pmid);
}

bool CFindFullTextEngine::FindFullTextFromPubMedPmidEsearch() {
  if (!pubmedAllowed) return false;
  std::wstring pmid;
  bool confirmed = false;
  return GetPmid(m_record, pmid, confirmed) && PreparePubMedPmidEsearchQuery(pmid);
}

bool CFindFullTextEngine::PreparePubMedPmidQuery(const std::wstring& pmid) {
  std::wstring subquery;
  if (!m_shared.rules || !m_shared.rules->pubmed.MakeElinkSubquery(pmid.c_str(), subquery))
    return false;
  return AddPubmedQueryToBatchHandler(kPubmedElinkReply, pmid, subquery);
}

// Asks whether the PMID fits the record's own citation, and refuses when there is too little to
// test it with: either a start page and two of year, volume and issue, or a first author and a
// year.
bool CFindFullTextEngine::PreparePubMedPmidEsearchQuery(const std::wstring& pmid) {
  if (!m_shared.rules) return false;
  std::wstring startPage, year, volume, issue;
  GetStartPage(m_record, startPage);
  const std::wstring author =
      FirstAuthor(std::wstring(m_record.GetField(HVServices::Fields::kAuthor).text));
  if (startPage.empty() && author.empty()) return false;
  GetNormalizedField(m_record, HVServices::Fields::kYear, year, false);
  GetNormalizedField(m_record, HVServices::Fields::kVolume, volume, false);
  GetNormalizedField(m_record, HVServices::Fields::kNumber, issue, false);
  // Adds the three tests as 0 or 1. Page 123 with year 2001 and volume 5 gives 2, enough for the
  // page route; page 123 with the year alone gives 1 and needs an author. When the page route
  // holds, the author is passed empty.
  const int present = !year.empty() + !volume.empty() + !issue.empty();
  const bool byPages = !startPage.empty() && present >= 2;
  const bool byAuthor = !author.empty() && !year.empty();
  if (!byPages && !byAuthor) return false;
  std::wstring subquery;
  if (!m_shared.rules->pubmed.esearchQuery.MakePmidSubquery(
          pubmedQueryValue(pmid), pubmedQueryValue(startPage),
          byPages ? std::wstring() : pubmedQueryValue(author), pubmedQueryValue(year),
          pubmedQueryValue(volume), pubmedQueryValue(issue), subquery))
    return false;
  EncodePubMedEsearchSubquery(subquery);
  return AddPubmedQueryToBatchHandler(kPubmedPmidEsearchReply, pmid, subquery);
}

// Searches by citation alone: first author, start page, volume and either ISSN or journal are
// required, while issue and year may be empty. The PMID is not part of the query; it is stored for
// judging the reply, where an empty one means that exactly one hit is accepted.
bool CFindFullTextEngine::PreparePubMedPlainEsearchQuery(const std::wstring& pmid) {
  if (!m_shared.rules) return false;
  const std::wstring author =
      FirstAuthor(std::wstring(m_record.GetField(HVServices::Fields::kAuthor).text));
  std::wstring issn, journal, startPage, volume, issue, year;
  GetISSN(m_record, issn);
  GetNormalizedField(m_record, HVServices::Fields::kSecondaryTitle, journal, false);
  if (author.empty() || (issn.empty() && journal.empty())) return false;
  GetStartPage(m_record, startPage);
  GetNormalizedField(m_record, HVServices::Fields::kVolume, volume, false);
  if (startPage.empty() || volume.empty()) return false;
  GetNormalizedField(m_record, HVServices::Fields::kNumber, issue, false);
  GetNormalizedField(m_record, HVServices::Fields::kYear, year, false);
  std::wstring subquery;
  if (!m_shared.rules->pubmed.esearchQuery.MakePlainSubquery(
          pubmedQueryValue(author), pubmedQueryValue(issn), pubmedQueryValue(journal),
          pubmedQueryValue(volume), pubmedQueryValue(issue), pubmedQueryValue(startPage),
          pubmedQueryValue(year), subquery))
    return false;
  EncodePubMedEsearchSubquery(subquery);
  return AddPubmedQueryToBatchHandler(kPubmedPlainEsearchReply, pmid, subquery);
}

// Queues the subquery and notes what its reply must be checked against. Without a batch handler it
// returns false and changes nothing. The flag it clears is not tested here or in
// PreparePubMedPmidQuery, which lets an ESearch reply lead on to an ELink query.
bool CFindFullTextEngine::AddPubmedQueryToBatchHandler(int type, const std::wstring& pmid,
                                                       const std::wstring& subquery) {
  if (!m_shared.batches) return false;
  pubmedAllowed = false;
  pubmedPmid = pmid;
  m_shared.batches->AddTask(this, type, pmid, subquery);
  m_download.Reset();
  m_download.type = type;
  return true;
}

// The batch handler's side.

bool CFindFullTextEngine::CanPerformDownloadForBatchHandler(int type) {
  if (!m_shared.rules) return false;
  const auto& pubmed = m_shared.rules->pubmed;
  if (type == kPubmedElinkReply) return ObtainAccessForBatchHandler(pubmed.elinkQueryUrl.prefix);
  if (type == kPubmedPmidEsearchReply || type == kPubmedPlainEsearchReply)
    return ObtainAccessForBatchHandler(pubmed.esearchQuery.queryUrl.prefix);
  return false;
}

// Without an access manager there is nothing to ask, and access counts as given.
bool CFindFullTextEngine::ObtainAccessForBatchHandler(const std::wstring& url) {
  if (!m_shared.access) return true;
  std::wstring domainKey, hostKey;
  return m_shared.access->CanObtainAccess(url, m_taskNumber, domainKey, hostKey, true);
}

void CFindFullTextEngine::PerformDownloadForBatchHandler(
    const std::vector<std::wstring>& subqueries, int type, int index) {
  if (!m_shared.rules) return;
  const auto& pubmed = m_shared.rules->pubmed;
  // Holds pointers into subqueries, not copies, so they are good only for the length of this call.
  std::vector<const std::wstring*> parts;
  for (const std::wstring& subquery : subqueries)
    parts.push_back(&subquery);
  FullTextUrl link;
  if (!ScrapingRules::MakeQueryUrl(
          type == kPubmedElinkReply ? pubmed.elinkQueryUrl : pubmed.esearchQuery.queryUrl, parts,
          link))
    return;
  // Both ESearch and ELink batches download as kBatchedPubmedQuery, so the real type and the
  // batch's index are noted before the download begins.
  batchType = type;
  batchIndex = index;
  Download(link, kBatchedPubmedQuery);
}

// Feeds a batch's reply through the engine's own download steps, with 200 as the HTTP success
// status. DownloadClear must precede DownloadAppend, and the log call needs the data in place. A
// cancelled engine drops the reply and is not completed here.
void CFindFullTextEngine::ReceiveDownloadFromBatchHandler(const std::string& bytes,
                                                          const std::wstring& url,
                                                          const std::wstring& mimeType,
                                                          const std::wstring& fileName) {
  if (m_cancelled) return;
  DownloadClear(bytes.size(), url, mimeType, fileName, 200);
  DownloadAppend(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  m_log->OnDownload(*this);
  SetTaskComplete();
}

// A type that is not in the table leaves the name empty.
void CFindFullTextEngine::GetLogDownloadTypeName(int type, std::wstring& name) {
  name.clear();
  static const std::pair<int, ScrapingRules::ServiceType> kIssuers[] = {
      {3, ScrapingRules::kServiceLinks},
      {4, ScrapingRules::kServiceOpenURL},
      {kPubmedElinkReply, ScrapingRules::kServicePubmedElink},
      {kPubmedPmidEsearchReply, ScrapingRules::kServicePubmedPmidEsearch},
      {kPubmedPlainEsearchReply, ScrapingRules::kServicePubmedPlainEsearch},
  };
  for (const auto& [downloadType, service] : kIssuers)
    if (downloadType == type) GetLogServiceName(service, name);
}

// Replies.

void CFindFullTextEngine::FindFullTextFromPubMedEsearchXml() {
  if (!m_shared.rules) return;
  const auto& reply = m_shared.rules->pubmed.esearchReply;
  const PubmedReply parsed(m_download.data);
  const auto counts = parsed.At(reply.countQuery);
  if (counts.size() != 1) return;
  // Text that is not a number reads as 0 and is refused below. Several hits are acceptable only
  // when a PMID is known to pick from them.
  const long count = std::wcstol(pubmedText(counts[0]).c_str(), nullptr, 10);
  if (count <= 0 || (pubmedPmid.empty() && count != 1)) return;
  const auto ids = parsed.At(reply.pmidQuery);
  // The stated count must match the ids actually listed: a count of 3 with two ids is given up,
  // since the id sought might be the one left out.
  if (static_cast<long>(ids.size()) != count) return;
  for (const _xml_node* id : ids) {
    std::wstring pmid;
    if (!ExtractPmidCandidate(pubmedText(id), pmid)) continue;
    // With pubmedPmid "123" and ids 99, 123 and 7, the first is passed over and the second starts
    // the ELink query, which ends the search.
    if (!pubmedPmid.empty() && pmid != pubmedPmid) continue;
    PreparePubMedPmidQuery(pmid);
    return;
  }
}

bool CFindFullTextEngine::GetCandidatesFromPubMedElinkXml() {
  if (!m_shared.rules) return false;
  bool added = false;
  for (const ElinkReplyRule& rule : m_shared.rules->pubmed.elinkReplyRules.rules)
    added = GetCandidatesFromPubMedElinkXmlAndRule(rule) || added;
  return added;
}

// Looks under the first element at the rule's path and takes the first URL set that belongs to
// this record. That set's result is final: if it gives no candidate, later sets are not tried for
// this rule.
bool CFindFullTextEngine::GetCandidatesFromPubMedElinkXmlAndRule(const ElinkReplyRule& rule) {
  const PubmedReply parsed(m_download.data);
  const auto found = parsed.At(rule.query);
  if (found.empty()) return false;
  for (const _xml_node* child : pubmedChildren(found.front()))
    if (pubmedNameIn(child, rule.idUrlSetNames) && IsMatchingPubMedUrlSet(child, pubmedPmid, rule))
      return GetCandidatesFromPubMedUrlSet(child, rule);
  return false;
}

bool CFindFullTextEngine::IsMatchingPubMedUrlSet(const _xml_node* urlSet, const std::wstring& pmid,
                                                 const ElinkReplyRule& rule) {
  for (const _xml_node* child : pubmedChildren(urlSet)) {
    if (!pubmedNameIn(child, rule.idNames)) continue;
    std::wstring text = pubmedText(child);
    CFullTextScraper::TrimWhiteSpace(text);
    // The first id element decides. A batched reply can hold sets for several records, and this
    // comparison keeps another record's links out; a set without an id never matches.
    return text == pmid;
  }
  return false;
}

bool CFindFullTextEngine::GetCandidatesFromPubMedUrlSet(const _xml_node* urlSet,
                                                        const ElinkReplyRule& rule) {
  // Full-text links are sorted into three lists so that they can be offered by rank instead of in
  // reply order.
  FullTextUrlList central, preferred, others;
  bool added = false;
  for (const _xml_node* entry : pubmedChildren(urlSet)) {
    if (!pubmedNameIn(entry, rule.objUrlNames)) continue;
    std::wstring url;
    bool fullText = false, pdf = false, preference = false;
    for (const _xml_node* child : pubmedChildren(entry)) {
      if (pubmedNameIn(child, rule.urlNames)) {
        if (url.empty()) url = pubmedText(child);
      } else if (pubmedNameIn(child, rule.attributeNames)) {
        const std::wstring text = pubmedText(child);
        // Each attribute text counts once, in the order full text, PDF, preference, so a text
        // listed in two of the rule's sets takes the earlier meaning.
        if (rule.fullTextTexts.count(text))
          fullText = true;
        else if (rule.pdfTexts.count(text))
          pdf = true;
        else if (rule.preferenceTexts.count(text))
          preference = true;
      }
    }
    CFullTextScraper::TrimWhiteSpace(url);
    if (url.empty()) continue;
    Mac_AdjustLinkPercentEncoding(url);
    const FullTextUrl link(url, m_download.finalLink.originUrl, false, false);
    // PDF wins when an entry is marked both ways. An entry marked neither way is dropped, even if
    // it carries a preference.
    if (pdf) {
      added = AddCandidatePdfLink(link, false) || added;
    } else if (fullText) {
      FullTextUrlList& list =
          ScrapingRules::ContainsStringInSet(url, m_shared.rules->pubmed.pubmedCentralHosts)
              ? central
          : preference ? preferred
                       : others;
      list.Insert(link, false);
    }
  }
  // If the reply lists a plain link A, a preferred link B and a link C on a PubMed Central host,
  // they are handed over as C, B, A.
  for (const FullTextUrlList* list : {&central, &preferred, &others})
    added = AddCandidateLinksToList(candidateLinks, *list, false) || added;
  return added;
}
