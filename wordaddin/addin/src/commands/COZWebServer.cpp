#include "wordaddin/addin/src/commands/COZWebServer.h"

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <optional>

#include "HVServices/FieldIds.h"
#include "formats/wt/AddinPrefs.h"
#include "formats/wt/FormatResponseXml.h"
#include "formats/wt/RecordXml.h"
#include "foundation/Common/Preferences.h"
#include "mfc/COleDispatchException.h"
#include "mfc/CUserException.h"
#include "pf/TextConversion.h"
#include "wordaddin/addin/src/commands/CitationParser.h"
#include "wordaddin/document/src/AddinContext.h"
#include "wordaddin/document/src/IDocument.h"
#include "wordaddin/document/src/WTFormatSinkImp.h"
#include "wordaddin/online/src/OnlinePayloads.h"
#include "wordaddin/online/src/OnlineSession.h"

namespace WT {

namespace {

std::wstring wide(const std::string& utf8) {
  return pf::utf8ToWideReplacing(utf8);
}
std::string narrow(const CString& text) {
  return pf::wideToUtf8Replacing(std::wstring(text.View()));
}

[[noreturn]] void TranslateSoapException(const CSoapException& error) {
  if (error.GetErrorCode() == SoapError::kCancelled) AfxThrowUserException();
  AfxThrowOleDispatchException(0, TranslateErrorMessage(error).c_str());
}

// One result of an online search, read from its record XML.
struct OZWebRecord {
  std::wstring author;
  std::wstring year;
  std::wstring title;
  std::string xml;
};

std::wstring firstLine(const std::wstring& text) {
  return text.substr(0, text.find(L'\n'));
}

OZWebRecord makeRecord(const std::string& recordXml) {
  OZWebRecord record;
  record.xml = FilterXMLFormatting(recordXml);
  OZRecord fields;
  (void)LoadXML(record.xml, fields);
  record.author = firstLine(fields.GetField(HVServices::Fields::kAuthor).text);
  record.year = fields.GetField(HVServices::Fields::kYear).text;
  record.title = firstLine(fields.GetField(HVServices::Fields::kTitle).text);
  return record;
}

// The records of one online search, in the service's order.
class COZWebRecordSet : public IRecordSet {
 public:
  explicit COZWebRecordSet(std::vector<OZWebRecord> records) : m_records(std::move(records)) {}
  std::int32_t GetCount() override { return static_cast<std::int32_t>(m_records.size()); }
  std::vector<RecordSetRow> GetRange(std::int32_t first, std::int32_t last) override {
    std::vector<RecordSetRow> rows;
    for (std::int32_t row = std::max(first, 0); row <= last && row < GetCount(); ++row) {
      RecordSetRow made;
      made.id = RecordID(static_cast<std::uint32_t>(row));
      const OZWebRecord& record = m_records[static_cast<std::size_t>(row)];
      made.Columns[0] = CString(record.author.c_str());
      made.Columns[1] = CString(record.year.c_str());
      made.Columns[2] = CString(record.title.c_str());
      rows.push_back(made);
    }
    return rows;
  }
  Citation GetCitation(RecordID id) override {
    Citation citation;
    if (id.number >= m_records.size()) return citation;
    const OZWebRecord& record = m_records[id.number];
    citation.Author = CString(record.author.c_str());
    citation.Year = CString(record.year.c_str());
    citation.IDText = CString(record.title.c_str());
    citation.MDL = CString(wide(record.xml).c_str());
    return citation;
  }

 private:
  std::vector<OZWebRecord> m_records;
};

std::optional<std::vector<OZWebRecord>> recordsOf(const std::string& answer) {
  SearchResponse response;
  if (!LoadXML(answer, response)) return std::nullopt;
  std::vector<OZWebRecord> records;
  for (const CXMLString& text : response)
    records.push_back(makeRecord(pf::wideToUtf8Replacing(text)));
  return records;
}

// The last successful search of one kind: its text, the server address and the user it was
// made for, and its records. Only the same text for the same user at the same address reuses
// it, so that no user sees another's results.
class CCachedQuery {
 public:
  bool IsCachedQuery(CSoapServer& server, const SearchSpec& spec) const {
    if (!m_records || std::wstring(spec.Text.View()) != m_strQuery) return false;
    std::string address, proxyUser;
    server.GetConnectionInfo(address, proxyUser);
    return address == m_strServerAddress && server.UserName() == m_strUserName;
  }
  void SetCachedQuery(CSoapServer& server, const SearchSpec& spec,
                      const std::vector<OZWebRecord>& records) {
    m_strQuery = std::wstring(spec.Text.View());
    m_records = records;
    std::string proxyUser;
    server.GetConnectionInfo(m_strServerAddress, proxyUser);
    m_strUserName = server.UserName();
  }
  std::unique_ptr<IRecordSet> RecordSet() const {
    return std::make_unique<COZWebRecordSet>(*m_records);
  }

 private:
  std::optional<std::vector<OZWebRecord>> m_records;
  std::wstring m_strQuery;
  std::string m_strServerAddress;
  std::string m_strUserName;
};

CCachedQuery g_cachedQuery;
CCachedQuery g_cachedQuery_SharedGroups;

}  // namespace

COZWebServer::COZWebServer() = default;
COZWebServer::~COZWebServer() = default;

CSoapServer& COZWebServer::soapServer() {
  if (!m_soapServer) m_soapServer = std::make_unique<CSoapServer>();
  return *m_soapServer;
}

std::unique_ptr<IRecordSet> COZWebServer::DoSearchLibrary(const CString& /*text*/,
                                                          const std::string& query) {
  auto records = recordsOf(soapServer().SearchLibrary(query));
  return records ? std::make_unique<COZWebRecordSet>(std::move(*records)) : nullptr;
}

std::unique_ptr<IRecordSet> COZWebServer::DoSearchSharedGroups(const CString& /*text*/,
                                                               const std::string& query) {
  auto records = recordsOf(soapServer().SearchSharedGroups(query));
  return records ? std::make_unique<COZWebRecordSet>(std::move(*records)) : nullptr;
}

std::unique_ptr<IRecordSet> COZWebServer::Search(const SearchSpec& search,
                                                 std::int32_t /*sinkID*/) {
  const bool shared = search.Option == 1;
  CCachedQuery& cache = shared ? g_cachedQuery_SharedGroups : g_cachedQuery;
  try {
    // A repeat the search dialog makes by itself: the kept result, or nothing new.
    if (search.UseCachedResult) {
      if (cache.IsCachedQuery(soapServer(), search)) return cache.RecordSet();
      return std::make_unique<COZWebRecordSet>(std::vector<OZWebRecord>());
    }
    const std::string query = MakeOZWebQuery(std::wstring(search.Text.View()), true);
    auto records = recordsOf(shared ? soapServer().SearchSharedGroups(query)
                                    : soapServer().SearchLibrary(query));
    if (!records) return nullptr;
    cache.SetCachedQuery(soapServer(), search, *records);
    return std::make_unique<COZWebRecordSet>(std::move(*records));
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
}

bool COZWebServer::ResolveUnformatted(const CString& text, Citation& citation,
                                      std::int32_t /*sinkID*/, bool /*flag*/) {
  if (!ParseUnformatted(text, citation)) return false;
  if (!citation.Note.IsEmpty()) return true;
  std::wstring terms;
  AppendTerm(terms, std::wstring(citation.Author.View()));
  AppendTerm(terms, std::wstring(citation.Year.View()));
  AppendTerm(terms, std::wstring(citation.IDText.View()));
  try {
    const std::string query = MakeOZWebQuery(terms, false);
    const CString searched(terms.c_str());
    std::unique_ptr<IRecordSet> found = citation.SharedGroups
                                            ? DoSearchSharedGroups(searched, query)
                                            : DoSearchLibrary(searched, query);
    if (!found || found->GetCount() != 1) return false;
    const std::vector<RecordSetRow> rows = found->GetRange(0, 0);
    const Citation match = found->GetCitation(rows.front().id);
    citation.Author = match.Author;
    citation.Year = match.Year;
    citation.RecNum = match.RecNum;
    citation.MDL = match.MDL;
    if (citation.IDText.IsEmpty()) citation.IDText = match.IDText;
    return true;
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
}

void COZWebServer::FormatBibliography(const FormatSpec& spec) {
  OnlineAccountPrefs().DefaultOutputStyle = std::wstring(spec.Style.View()).c_str();
  std::string answer;
  try {
    answer = soapServer().FormatBibliography(StoreXML(spec));
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
  // An answer that cannot be read still gives what was read.
  FormatResult read;
  (void)LoadXML(answer, read);
  for (FormattedCitationResult& cited : read.Citations)
    cited.RecordXML = CString(FilterXMLFormatting(std::wstring(cited.RecordXML.View())).c_str());
  Ovalith::CBasePtr<IFormatResult> result = WTFormatResult::Make(std::move(read));
  Ovalith::CBasePtr<IDocument> document = IDocument::GetActiveDocument();
  if (document && document->IsValidDocument()) QueueFormatResult(document.get(), result.get());
}

void COZWebServer::EditRefs(const std::vector<Citation>& citations) {
  try {
    for (const Citation& citation : citations) {
      OZRecord record;
      (void)LoadXML(narrow(citation.MDL), record);
      soapServer().EditReference(
          pf::wideToUtf8Replacing(record.GetField(HVServices::Fields::kRecordNumber).text));
    }
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
}

void COZWebServer::Help(std::int32_t topic) {
  try {
    soapServer().DisplayHelpTopic(topic);
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
}

void COZWebServer::ActivateApp() {
  try {
    soapServer().DisplayHomePage();
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
}

void COZWebServer::GetStyleList(std::vector<CString>& names) {
  names.clear();
  try {
    for (const std::string& name : soapServer().GetOutputStyles())
      names.emplace_back(wide(name).c_str());
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
}

bool COZWebServer::ValidateStyle(const CString& name) {
  try {
    const StringList styles = soapServer().GetOutputStyles();
    return std::find(styles.begin(), styles.end(), narrow(name)) != styles.end();
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
}

CString COZWebServer::GetCurrentStyle() {
  const CString stored(static_cast<const wchar_t*>(OnlineAccountPrefs().DefaultOutputStyle));
  if (ValidateStyle(stored)) return stored;
  try {
    const StringList styles = soapServer().GetOutputStyles();
    return styles.empty() ? CString() : CString(wide(styles.front()).c_str());
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
}

bool COZWebServer::ImportCitations(std::int32_t /*mode*/, const CString& /*path*/,
                                   const std::vector<Citation>& citations,
                                   ImportResult* /*result*/) {
  std::string text = "<xml><records>";
  for (const Citation& citation : citations)
    text += narrow(citation.MDL);
  text += "</records></xml>";
  try {
    soapServer().ImportEmbeddedLibrary(text);
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
  return true;
}

bool IsValidCitSymbol(const CString& symbol, bool /*flag*/) {
  const std::wstring text(symbol.View());
  if (text.empty()) return false;
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 33 || code == 127 || c == L',' || c == L';' || c == L'@' || c == L'`') return false;
    const bool letterOrDigit = code < 128 ? std::isalnum(static_cast<int>(code)) != 0
                                          : std::iswalpha(static_cast<wint_t>(c)) != 0;
    if (letterOrDigit) return false;
  }
  return true;
}

bool COZWebServer::ValidateDelimiterPrefs(const CString& open, const CString& close) {
  return IsValidCitSymbol(open, false) && IsValidCitSymbol(close, false) &&
         std::wstring(open.View()) != std::wstring(close.View());
}

void COZWebServer::SetDelimiterPrefs(const CString& open, const CString& close) {
  Common::Preferences::strOpenExpr = std::wstring(open.View());
  Common::Preferences::strCloseExpr = std::wstring(close.View());
}

void COZWebServer::GetFullStyleList(CString& source, std::vector<CString>& names,
                                    std::vector<CString>& categories) {
  source = L"Refloom";
  try {
    for (const std::string& name : soapServer().GetOutputStyles()) {
      names.emplace_back(wide(name).c_str());
      categories.emplace_back();
    }
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
}

std::unique_ptr<IServer> CreateServer_OZWeb() {
  return std::make_unique<COZWebServer>();
}

}  // namespace WT
