/*
 * Turns the add-in's commands into calls to the online library's service and its answers into
 * record sets, citations and format results. A search goes from the query text through the service
 * to a record list, to which hits from the active document's embedded library are added; the last
 * result of each search kind is kept in caches shared by all server objects. Service errors leave
 * as exceptions the command layer understands, and records are checked while a request is built,
 * before anything is sent. Favourite styles live in a stored recent list, apart from the service.
 */
#include "wordaddin/addin/src/commands/COZWebServer.h"

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <optional>

#include "HVServices/FieldIds.h"
#include "formats/wt/AddinPrefs.h"
#include "formats/wt/FormatResponseXml.h"
#include "formats/wt/RecordXml.h"
#include "foundation/Common/Preferences.h"
#include "mfc/COleDispatchException.h"
#include "mfc/CUserException.h"
#include "pf/TextConversion.h"
#include "wordaddin/addin/src/CMDLSinkImp.h"
#include "wordaddin/addin/src/commands/CRecentStringList.h"
#include "wordaddin/addin/src/commands/CitationParser.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/WTFormatSinkImp.h"
#include "wordaddin/online/OnlinePayloads.h"
#include "wordaddin/online/OnlineResults.h"
#include "wordaddin/online/OnlineSession.h"
#include "wordaddin/online/RecordPreview.h"

namespace WT {

namespace {

std::wstring wide(const std::string& utf8) {
  return pf::utf8ToWideReplacing(utf8);
}
std::string narrow(const CString& text) {
  return pf::wideToUtf8Replacing(std::wstring(text.View()));
}

// Because this never returns, the functions that call it from a catch block need no return value
// there. A cancel becomes the user exception, which carries no message; other errors carry their
// translated text.
[[noreturn]] void TranslateSoapException(const CSoapException& error) {
  if (error.GetErrorCode() == SoapError::kCancelled) AfxThrowUserException();
  AfxThrowOleDispatchException(0, TranslateErrorMessage(error).c_str());
}

// A citation whose record may not go into a request: the command ends with the reason and
// sends nothing.
[[noreturn]] void RefuseRecord(const RecordXmlRefused& refused) {
  const std::wstring format = pf::utf16ToWideReplacing(LoadWordString(25102));
  wchar_t message[768];
  // The text is used as a format only if it contains %d; otherwise the message is the bare number,
  // so a refusal at place 3 still reads "3".
  std::swprintf(message, std::size(message),
                format.find(L"%d") != std::wstring::npos ? format.c_str() : L"%d",
                static_cast<int>(refused.Place()));
  AfxThrowOleDispatchException(0, message);
}

// The records of one online search, the document's embedded-library hits among them.
class COZWebRecordSet : public IRecordSet {
 public:
  explicit COZWebRecordSet(OZWebRecordSet records) : m_records(std::move(records)) {}
  std::int32_t GetCount() override { return m_records.GetCount(); }
  std::vector<RecordSetRow> GetRange(std::int32_t first, std::int32_t last) override {
    std::vector<RecordSetRow> rows;
    // Both ends are inclusive and are cut to the rows that exist: with five records, a range of -2
    // to 1 gives rows 0 and 1, and a range starting at 8 gives none.
    for (std::int32_t row = std::max(first, 0); row <= last && row < GetCount(); ++row) {
      RecordSetRow made;
      m_records.GetRow(row, made);
      rows.push_back(made);
    }
    return rows;
  }
  Citation GetCitation(RecordID id) override {
    Citation citation;
    // An id outside the set gives an empty citation instead of reading past the records. The count
    // is cast to unsigned to match the id's type.
    if (id.number >= static_cast<std::uint32_t>(GetCount())) return citation;
    const OZWebRecord& record = m_records.GetRecord(id);
    citation.Author = CString(record.m_author.c_str());
    citation.Year = CString(record.m_year.c_str());
    citation.IDText = CString(record.m_title.c_str());
    // The whole record travels as XML in MDL; EditRefs later reads the record number from such
    // XML.
    citation.MDL = CString(wide(record.m_xml).c_str());
    return citation;
  }
  std::vector<CStyledString> GetPreview(RecordID id) override {
    std::vector<CStyledString> lines;
    if (id.number < static_cast<std::uint32_t>(GetCount()))
      WT::GetRecordPreview(m_records.GetRecord(id).m_xml, lines);
    return lines;
  }
  void Sort(std::int32_t column, bool ascending) override { m_records.Sort(column, ascending); }
  std::int32_t Find(std::int32_t row, std::int32_t column, const CString& text) override {
    return m_records.Find(row, column, std::wstring(text.View()));
  }
  // Where the record comes from, as the find dialog names it.
  CString GetDatabase(RecordID id) override {
    if (id.number >= static_cast<std::uint32_t>(GetCount())) return CString();
    return CString(m_records.GetRecord(id).m_database == kOnlineLibrary ? L"Refloom"
                                                                        : L"Embedded Library");
  }
  const OZWebRecordSet& Records() const { return m_records; }

 private:
  OZWebRecordSet m_records;
};

// The records of a search answer, then the matching records of the active document's
// embedded library, each record once.
std::optional<OZWebRecordSet> recordsOf(const std::string& answer, const std::wstring& text,
                                        bool sharedGroups) {
  SearchResponse response;
  // An unreadable answer gives no value, which callers pass on as a null record set. An answer
  // with no hits is different: it gives an empty set, and the embedded library is still searched.
  if (!LoadXML(answer, response)) return std::nullopt;
  OZWebRecordSet records;
  for (const CXMLString& record : response)
    records.AppendRecord(pf::wideToUtf8Replacing(record).c_str(), kOnlineLibrary);
  const Ovalith::CBasePtr<IDocument> document = IDocument::GetActiveDocument();
  // Without an active document there is no embedded library to search, so the online records stand
  // alone.
  if (!document) return records;
  CMDLSinkImp sink(document->GetWordDocument());
  const bool found = sharedGroups ? SearchEmbeddedLibrary_SharedGroups(text, records, &sink)
                                  : SearchEmbeddedLibrary(text, records, &sink);
  // Duplicates are removed only after embedded hits were added. ResolveUnformatted relies on this:
  // a reference found both online and in the document must count as one match.
  if (found) records.EliminateDuplicates();
  return records;
}

// The last successful search of one kind: its text, the server address and the user it was
// made for, and its records. Only the same text for the same user at the same address reuses
// it, so that no user sees another's results.
class CCachedQuery {
 public:
  bool IsCachedQuery(CSoapServer& server, const SearchSpec& spec) const {
    // The text is compared first, so a different search is turned down without asking the server
    // object for its address or user.
    if (!m_records || std::wstring(spec.Text.View()) != m_strQuery) return false;
    std::string address, proxyUser;
    server.GetConnectionInfo(address, proxyUser);
    return address == m_strServerAddress && server.UserName() == m_strUserName;
  }
  void SetCachedQuery(CSoapServer& server, const SearchSpec& spec, const OZWebRecordSet& records) {
    m_strQuery = std::wstring(spec.Text.View());
    m_records = records;
    std::string proxyUser;
    server.GetConnectionInfo(m_strServerAddress, proxyUser);
    m_strUserName = server.UserName();
  }
  std::unique_ptr<IRecordSet> RecordSet() const {
    // The caller gets its own copy, so sorting it in a dialog leaves the cached order alone. Call
    // this only after IsCachedQuery returned true, since it reads m_records without checking that
    // it holds a value.
    return std::make_unique<COZWebRecordSet>(*m_records);
  }

 private:
  std::optional<OZWebRecordSet> m_records;
  std::wstring m_strQuery;
  std::string m_strServerAddress;
  std::string m_strUserName;
};

// One cache for each search kind, because the same text gives different records in the user's
// library and in the shared groups. They outlive the server objects, so a newly created server can
// reuse an earlier result.
CCachedQuery g_cachedQuery;
CCachedQuery g_cachedQuery_SharedGroups;

}  // namespace

// The constructor and destructor are defined here because the header only declares CSoapServer,
// and destroying the unique_ptr needs the complete type.
COZWebServer::COZWebServer() = default;
COZWebServer::~COZWebServer() = default;

CSoapServer& COZWebServer::soapServer() {
  // Created at first use and then kept, so later calls on this object go through the same
  // connection object.
  if (!m_soapServer) m_soapServer = std::make_unique<CSoapServer>();
  return *m_soapServer;
}

std::unique_ptr<IRecordSet> COZWebServer::DoSearchLibrary(const CString& text,
                                                          const std::string& query) {
  // Service exceptions pass through to the caller, which has to translate them as
  // ResolveUnformatted does. This path neither reads nor fills the search cache.
  auto records = recordsOf(soapServer().SearchLibrary(query), std::wstring(text.View()), false);
  return records ? std::make_unique<COZWebRecordSet>(std::move(*records)) : nullptr;
}

std::unique_ptr<IRecordSet> COZWebServer::DoSearchSharedGroups(const CString& text,
                                                               const std::string& query) {
  auto records = recordsOf(soapServer().SearchSharedGroups(query), std::wstring(text.View()), true);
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
      // A miss returns an empty set, not null, because null tells the caller that an answer could
      // not be read. No request is sent in either case.
      return std::make_unique<COZWebRecordSet>(OZWebRecordSet());
    }
    const std::string query = MakeOZWebQuery(std::wstring(search.Text.View()), true);
    auto records = recordsOf(
        shared ? soapServer().SearchSharedGroups(query) : soapServer().SearchLibrary(query),
        std::wstring(search.Text.View()), shared);
    // Leaving before the cache is filled keeps the previous good result; a failed call does the
    // same by throwing.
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
  // A citation with a note is complete as parsed and needs no search.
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
    // Only a single match is accepted: with no hit or with two, the citation stays unresolved and
    // keeps just its parsed fields. The count of one also guarantees that rows.front() below
    // exists.
    if (!found || found->GetCount() != 1) return false;
    const std::vector<RecordSetRow> rows = found->GetRange(0, 0);
    const Citation match = found->GetCitation(rows.front().id);
    citation.Author = match.Author;
    citation.Year = match.Year;
    citation.RecNum = match.RecNum;
    citation.MDL = match.MDL;
    // Text already given in the citation is kept. If only an author and a year were parsed, the
    // title of the record found fills the gap.
    if (citation.IDText.IsEmpty()) citation.IDText = match.IDText;
    return true;
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
}

void COZWebServer::FormatBibliography(const FormatSpec& spec) {
  // Saved before the request is made, so the chosen style stays the default even when the
  // formatting fails.
  OnlineAccountPrefs().DefaultOutputStyle = std::wstring(spec.Style.View()).c_str();
  FormatResult read;
  try {
    std::string request;
    try {
      request = StoreXML(spec);
    } catch (const RecordXmlRefused& refused) {
      // Refused inside the inner try, before the call to the service, so no part of the request
      // leaves the add-in.
      RefuseRecord(refused);
    }
    const std::string answer = soapServer().FormatBibliography(request);
    // Part of an answer would take the formatting of the citations it lacks: an answer that
    // cannot be read changes nothing.
    if (!LoadXML(answer, read)) throw CSoapException(SoapError::kUnreadableAnswer, "", "");
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
  // The record XML is filtered while the results are still held here, since the next step moves
  // them into the result object.
  for (FormattedCitationResult& cited : read.Citations)
    cited.RecordXML = CString(FilterXMLFormatting(std::wstring(cited.RecordXML.View())).c_str());
  Ovalith::CBasePtr<IFormatResult> result = WTFormatResult::Make(std::move(read));
  // The document is looked up after the service has answered; if none is active or valid by then,
  // the result is dropped without an error.
  Ovalith::CBasePtr<IDocument> document = IDocument::GetActiveDocument();
  if (document && document->IsValidDocument()) QueueFormatResult(document.get(), result.get());
  // The style just used is now the online default: the ribbon's list shows it.
  RefreshOutputStyle();
}

std::vector<CStyledString> COZWebServer::GetRecordPreview(const CString& text) {
  std::vector<CStyledString> lines;
  // The WT:: prefix is needed because the member of the same name hides the free function.
  WT::GetRecordPreview(narrow(text), lines);
  return lines;
}

void COZWebServer::EditRefs(const std::vector<Citation>& citations) {
  try {
    for (const Citation& citation : citations) {
      OZRecord record;
      (void)LoadXML(narrow(citation.MDL), record);
      // References are opened one call at a time, so a failure stops the rest but leaves those
      // already opened.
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
    const StringList styles = soapServer().GetOutputStyles();
    // A list too long to show whole gives way to the user's favourites.
    if (styles.size() > 100) {
      // A list of exactly 100 styles is still shown whole; from 101 on, the favourites replace it
      // and the stored favourites are not touched.
      OZWebGetClientFavoriteStyles(names);
      return;
    }
    for (const std::string& name : styles)
      names.emplace_back(wide(name).c_str());
    // A short list also becomes the stored favourites, of which the recent list keeps at most 25.
    OZWebSetClientFavoriteStyles(names);
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
}

namespace {
CRecentStringList favoriteStylesList() {
  return CRecentStringList(CString(L"Refloom Online Favorite Output Styles"), CString(L"%.2d"), 25);
}
}  // namespace

void OZWebGetClientFavoriteStyles(std::vector<CString>& names) {
  CRecentStringList list = favoriteStylesList();
  list.ReadList();
  for (int i = 0; i < list.GetSize(); ++i)
    if (!list[i].IsEmpty()) names.push_back(list[i]);
  // The check covers the whole vector, not just what was added here, so the caller must pass it
  // empty to get the built-in names when nothing is stored.
  if (!names.empty()) return;
  for (const wchar_t* name :
       {L"Annotated", L"APA 7th", L"Author-Date", L"Chicago 17th Footnote", L"MHRA (Author-Date)",
        L"Numbered", L"Show All Fields", L"Turabian 9th Footnote", L"Vancouver"})
    names.emplace_back(name);
}

void OZWebSetClientFavoriteStyles(const std::vector<CString>& names) {
  // The list is not read first, so the new names replace the stored ones. Each Add puts its name
  // in front: A, B, C is stored as C, B, A, and of 60 different names only the last 25 remain.
  CRecentStringList list = favoriteStylesList();
  for (const CString& name : names)
    list.Add(name);
  list.WriteList();
}

void OZWebAddToClientFavoriteStyles(const CString& name) {
  CRecentStringList list = favoriteStylesList();
  // Without this read, the write below would replace the stored favourites with the one new name.
  list.ReadList();
  list.Add(name);
  list.WriteList();
}

bool COZWebServer::ValidateStyle(const CString& name) {
  try {
    const StringList styles = soapServer().GetOutputStyles();
    // The comparison is exact, upper and lower case included, against a list fetched from the
    // service at each call.
    return std::find(styles.begin(), styles.end(), narrow(name)) != styles.end();
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
}

CString COZWebServer::GetCurrentStyle() {
  const CString stored(static_cast<const wchar_t*>(OnlineAccountPrefs().DefaultOutputStyle));
  // A stored style the service no longer lists is passed over for the first one it offers, or an
  // empty name if it offers none. The stored preference is not changed.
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
  try {
    std::size_t place = 0;
    // The whole text is built before the service is called, so one refused record means nothing is
    // imported. Places count from 1, so the second citation is passed as place 2. An empty list
    // still sends the wrapper, with no records in it.
    for (const Citation& citation : citations)
      text += RequestRecord(citation.MDL, ++place);
  } catch (const RecordXmlRefused& refused) {
    RefuseRecord(refused);
  }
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
    // The cast makes a negative wchar_t a large number, so it cannot pass for a control character
    // or reach isalnum, which accepts only a limited range. The limit of 33 shuts out the space,
    // code 32.
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 33 || code == 127 || c == L',' || c == L';' || c == L'@' || c == L'`') return false;
    const bool letterOrDigit = code < 128 ? std::isalnum(static_cast<int>(code)) != 0
                                          : std::iswalpha(static_cast<wint_t>(c)) != 0;
    if (letterOrDigit) return false;
  }
  return true;
}

// The two marks must also differ, or the start of a citation could not be told from its end: "{"
// with "}" passes, "|" with "|" does not.
bool COZWebServer::ValidateDelimiterPrefs(const CString& open, const CString& close) {
  return IsValidCitSymbol(open, false) && IsValidCitSymbol(close, false) &&
         std::wstring(open.View()) != std::wstring(close.View());
}

// Stores the pair as given; the checks are in ValidateDelimiterPrefs, which has to be called
// beforehand.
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
      // An empty category is added for each name so that both vectors keep matching positions.
      // They are appended to, not cleared, and unlike GetStyleList this has no upper limit.
      categories.emplace_back();
    }
  } catch (const CSoapException& error) {
    TranslateSoapException(error);
  }
}

void COZWebServer::AddStyleToFavorites(const CString& name) {
  OZWebAddToClientFavoriteStyles(name);
}

std::unique_ptr<IServer> CreateServer_OZWeb() {
  return std::make_unique<COZWebServer>();
}

}  // namespace WT
