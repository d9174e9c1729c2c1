/*
 * Searches a remote catalogue and stores what it sends in a local library. Init turns a
 * connection's settings into a target and search fields, Connect opens the session and names the
 * receiving library, and Search flattens a query into terms. Retrieve only sets up a range;
 * repeated RetrieveStep calls fetch it batch by batch, and StoreRecords writes each batch and
 * tells the sink. m_target, m_next and m_remaining carry the state from call to call, while the
 * status, the error and three running texts wait for the caller to read them.
 */
#include "engine/src/services/remote/CRemoteDatabase.h"

#include <algorithm>
#include <cwctype>
#include <functional>

#include "HVServices/FieldIds.h"
#include "HVServices/IWideString.h"
#include "engine/src/import/FilterParamTable.h"
#include "engine/src/query/QueryParser.h"
#include "engine/src/services/attachments/CWideTextList.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/import/CFilter.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Remote::ZRecord;
using OZ::Store::TextCodec;
namespace Oid = OZ::Remote::Oid;

namespace {

constexpr std::size_t kMaxTermBytes = 1024;
constexpr std::size_t kMaxRawLog = 30000;

std::wstring textOf(OZ::Import::FilterDocument& doc, std::int32_t id, std::int32_t modifier = 0) {
  return doc.get(id, modifier).value_or(std::wstring());
}

std::wstring lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) {
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  });
  return text;
}

// A whole decimal number; "1AU" is a name, not 1.
bool wholeNumber(const std::wstring& text, int& value) {
  // std::stoi stops at the first character that does not belong to the number, so used shows
  // whether text was left over: "1AU" gives 1 with 1 of 3 characters used. Text without a leading
  // number throws, which attributesOf catches.
  std::size_t used = 0;
  value = std::stoi(text, &used);
  return used == text.size();
}

// "/1/4/2/3/3/3/4/2/5/100/6/1": type and value pairs; empty values and values that are
// names (a catalogue's own index names, as "/1/1AU") are left out.
std::vector<std::pair<int, int>> attributesOf(const std::wstring& text) {
  std::vector<std::wstring> parts;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t slash = text.find(L'/', at);
    if (slash == std::wstring::npos) slash = text.size();
    parts.push_back(text.substr(at, slash - at));
    at = slash + 1;
  }
  std::vector<std::pair<int, int>> out;
  // Starts at 1 because the leading slash makes parts[0] empty. "/1/4/5/100" splits into an empty
  // part, 1, 4, 5 and 100 and gives the pairs (1, 4) and (5, 100). A last type without a value is
  // not reached.
  for (std::size_t i = 1; i + 1 < parts.size(); i += 2) {
    try {
      if (parts[i].empty() || parts[i + 1].empty()) continue;
      int type = 0, value = 0;
      if (!wholeNumber(parts[i], type) || !wholeNumber(parts[i + 1], value)) continue;
      if (type >= 1 && type <= 6 && value >= 0) out.emplace_back(type, value);
    } catch (...) {
      // Not a number: the attribute is left out.
    }
  }
  return out;
}

// Case does not matter, and ISBN and ISSN get the same id. Other names get 1000 plus their row, as
// 1003 for row 3; Init stops before row 1000, so these ids stay between 1000 and 1999.
std::int32_t engineFieldFor(const std::wstring& name, std::int32_t row) {
  const std::wstring n = lower(name);
  if (n == L"title") return HVServices::Fields::kTitle;
  if (n == L"author") return HVServices::Fields::kAuthor;
  if (n == L"year") return HVServices::Fields::kYear;
  if (n == L"subject" || n == L"keywords") return HVServices::Fields::kKeywords;
  if (n == L"isbn" || n == L"issn" || n == L"isbn/issn") return HVServices::Fields::kIsbn;
  return 1000 + row;
}

// A term as the target receives it: UTF-8 without control characters, bounded.
std::string termOf(const std::wstring& value) {
  std::wstring clean;
  for (wchar_t c : value)
    clean += (c < 0x20 || c == 0x7F) ? L' ' : c;
  std::string utf8 = TextCodec::toUtf8(clean);
  // The cut may fall inside a character. The loop drops trailing continuation bytes (10xxxxxx) and
  // the line after it their lead byte, so no partial character is sent. A non-ASCII character that
  // ends exactly at the cut is dropped as well.
  if (utf8.size() > kMaxTermBytes) {
    utf8.resize(kMaxTermBytes);
    while (!utf8.empty() && (static_cast<unsigned char>(utf8.back()) & 0xC0) == 0x80)
      utf8.pop_back();
    if (!utf8.empty() && (static_cast<unsigned char>(utf8.back()) & 0x80)) utf8.pop_back();
  }
  return utf8;
}

// Pairs of attribute type and value that a comparison calls for, as (2, 4) for GreaterOrEqual.
// Search adds a pair only where the field has none of that type. For FieldEnds and Contains
// nothing is added, so the field's own attributes stand alone.
std::vector<std::pair<int, int>> comparisonAttributes(OZ::Query::Comparison c) {
  using C = OZ::Query::Comparison;
  switch (c) {
    case C::Is:
      return {{6, 3}};
    case C::Less:
      return {{2, 1}};
    case C::LessOrEqual:
      return {{2, 2}};
    case C::Greater:
      return {{2, 5}};
    case C::GreaterOrEqual:
      return {{2, 4}};
    case C::FieldBegins:
      return {{3, 1}, {5, 1}};
    case C::WordBegins:
      return {{5, 1}};
    case C::FieldEnds:
    case C::Contains:
      break;
  }
  return {};
}

// Without a parsed record the first 4000 bytes are shown. Otherwise each field starts a new line
// with \r: field 245 with indicators 1 and 0 and a subfield a reads "245 10 $a Title".
std::wstring rawText(const ZRecord& r, const OZ::Remote::MarcRecord* marc) {
  if (!marc) return TextCodec::toWide(r.bytes.substr(0, 4000));
  std::wstring out = L"LDR " + TextCodec::toWide(marc->leader);
  for (const auto& f : marc->fields) {
    out += L"\r" + TextCodec::toWide(f.tag) + L" ";
    if (!f.control.empty()) {
      out += f.control;
      continue;
    }
    out += static_cast<wchar_t>(f.ind1);
    out += static_cast<wchar_t>(f.ind2);
    for (const auto& s : f.subfields)
      out += std::wstring(L" $") + static_cast<wchar_t>(s.code) + L" " + s.text;
  }
  return out;
}

// The records' character set as YAZ converts it to UTF-8; empty where our reader decides
// (UTF-8, and UNIMARC, whose field 100 names its set).
std::string recordCharsetFor(OZ::Remote::MarcEncoding encoding, const std::string& syntax) {
  using E = OZ::Remote::MarcEncoding;
  switch (encoding) {
    case E::kMarc8:
      return "marc8";
    case E::kLatin1:
      return "iso-8859-1";
    case E::kCp1252:
      return "cp1252";
    case E::kUtf8:
      return {};
    case E::kAutomatic:
      break;
  }
  return syntax == Oid::kUsMarc ? "marc8" : std::string();
}

// With clear set, reading empties the text, so each call hands out only what was added since the
// last one. A null out pointer returns before that and loses nothing.
HVResult handText(HVServices::IWideString** out, std::wstring& text, bool clear) {
  if (!out) return CEngineCall::Fail(HVServices::kErrNullParameter, "No text out.");
  const HVResult rc = CEngineCall::SetWideString(out, text);
  if (clear) text.clear();
  return rc;
}

}  // namespace

// Leaves the failure where a caller may look for it: in m_error until the next Connect or failure,
// in m_status until the next status, and as a line in m_statusLog. Say writes the last two only.
HVResult CRemoteDatabase::Failed(const OZ::Store::Status& status) {
  m_error = TextCodec::toWide(status.message());
  m_statusLog += m_error + L"\r";
  m_status = m_error;
  return CEngineCall::Fail(status.code(), status.message());
}

void CRemoteDatabase::Say(const std::wstring& status) {
  m_status = status;
  m_statusLog += status + L"\r";
}

// Rebuilds m_target from nothing, so SetLogin must come after this call or its values are lost. An
// empty database name or element set keeps the target's default.
HVResult CRemoteDatabase::Init(Refloom::IFilter* connection,
                               Refloom::IRemoteDatabaseSink* sink) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    auto* mine = dynamic_cast<CFilter*>(connection);
    if (!mine) return CEngineCall::Fail(HVServices::kErrNullParameter, "No connection.");
    auto& doc = mine->Document();
    namespace P = OZ::Import::FilterParam;
    m_sink = sink;
    m_target = {};
    m_target.host = TextCodec::toUtf8(textOf(doc, 56));
    const std::wstring port = textOf(doc, 58);
    try {
      // An empty port means 210. The throw brings numbers such as 0 and 70000 into the same catch
      // as text that std::stoi cannot read, so one answer covers them.
      const int number = port.empty() ? 210 : std::stoi(port);
      if (number <= 0 || number > 65535) throw std::out_of_range("port");
      m_target.port = static_cast<std::uint16_t>(number);
    } catch (...) {
      return CEngineCall::Fail(
          23023, "The connection's port " + TextCodec::toUtf8(port) + " is not a port number.");
    }
    if (m_target.host.empty()) return CEngineCall::Fail(23023, "The connection names no host.");
    if (auto db = textOf(doc, 52); !db.empty()) m_target.database = TextCodec::toUtf8(db);
    if (auto set = textOf(doc, 64); !set.empty()) m_target.elementSet = TextCodec::toUtf8(set);
    m_syntax = textOf(doc, 63);
    m_target.recordSyntaxOid = Oid::recordSyntax(m_syntax);
    m_encoding = OZ::Remote::marcEncodingNamed(textOf(doc, 65));
    m_target.recordCharset = recordCharsetFor(m_encoding, m_target.recordSyntaxOid);
    if (textOf(doc, 73) == L"1") m_target.openAuthentication = TextCodec::toUtf8(textOf(doc, 59));
    // The three flags say which login values the connection calls for. Only those are taken from
    // it, and GetLoginNeeds later reports the flagged ones that are still empty.
    m_needGroup = textOf(doc, 72) == L"1";
    m_needUser = textOf(doc, 71) == L"1";
    m_needPassword = textOf(doc, 70) == L"1";
    if (m_needGroup) m_target.groupId = TextCodec::toUtf8(textOf(doc, 60));
    if (m_needUser) m_target.userId = TextCodec::toUtf8(textOf(doc, 61));
    if (m_needPassword) m_target.password = TextCodec::toUtf8(textOf(doc, P::kPassword));

    m_fields.clear();
    // The row is the parameter's modifier. The first row with neither name nor attributes ends the
    // table. A row with attributes but no name is passed over yet still counts, so an id made from
    // a row number matches the connection's own row.
    for (std::int32_t row = 0; row < 1000; ++row) {
      const std::wstring head = textOf(doc, 67, row), tail = textOf(doc, 68, row),
                         attrs = textOf(doc, 55, row);
      if (head.empty() && tail.empty() && attrs.empty()) break;
      SearchField f;
      f.name = head + tail;
      f.attributes = attributesOf(attrs);
      f.id = engineFieldFor(f.name, row);
      if (!f.name.empty()) m_fields.push_back(std::move(f));
    }
    // A connection that lists no usable field gets these. Rows count here too, so Any Field gets
    // id 1006; ISBN and ISSN share one id and differ by name and attribute.
    if (m_fields.empty()) {
      const std::pair<const wchar_t*, int> defaults[] = {
          {L"Title", 4}, {L"Author", 1003}, {L"Year", 31},       {L"Subject", 21},
          {L"ISBN", 7},  {L"ISSN", 8},      {L"Any Field", 1016}};
      std::int32_t row = 0;
      for (auto [name, use] : defaults)
        m_fields.push_back({name, engineFieldFor(name, row++), {{1, use}}});
    }
    m_status = L"Not connected";
    return HVServices::kNoError;
  });
}

HVResult CRemoteDatabase::SetLogin(Refloom::IFilter*, const wchar_t* userId,
                                   const wchar_t* password, const wchar_t* group) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // Null or empty leaves the value already there, so one part of a login can be given alone.
    if (userId && *userId) m_target.userId = TextCodec::toUtf8(userId);
    if (password && *password) m_target.password = TextCodec::toUtf8(password);
    if (group && *group) m_target.groupId = TextCodec::toUtf8(group);
    return HVServices::kNoError;
  });
}

HVResult CRemoteDatabase::GetLoginNeeds(std::int32_t* needs) noexcept {
  if (!needs) return CEngineCall::Fail(HVServices::kErrNullParameter, "No needs out.");
  *needs = 0;
  if (m_needPassword && m_target.password.empty()) *needs |= Refloom::RemoteLogin::kPassword;
  if (m_needUser && m_target.userId.empty()) *needs |= Refloom::RemoteLogin::kUserId;
  if (m_needGroup && m_target.groupId.empty()) *needs |= Refloom::RemoteLogin::kGroup;
  return HVServices::kNoError;
}

HVResult CRemoteDatabase::Connect(HVServices::IDatabase* database,
                                  Refloom::IRemoteDatabaseSink* sink,
                                  HVServices::IProgress*) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // StoreRecords writes through the engine's own CDatabase, so any other implementation is
    // refused here, before the network is used.
    if (!dynamic_cast<CDatabase*>(database))
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No library for the records.");
    m_database = database;
    if (sink) m_sink = sink;
    m_cancelled = m_paused = false;
    m_error.clear();
    m_log += L"Init " + TextCodec::toWide(m_target.host) + L":" + std::to_wstring(m_target.port) +
             L"/" + TextCodec::toWide(m_target.database) + L"\r";
    if (OZ::Store::Status s = m_client.connect(m_target); !s) return Failed(s);
    Say(L"Connected to " + TextCodec::toWide(m_target.host));
    return HVServices::kNoError;
  });
}

HVResult CRemoteDatabase::Search(const char* query, std::int64_t* found, std::int64_t* retrievable,
                                 HVServices::IProgress*) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (found) *found = 0;
    if (retrievable) *retrievable = 0;
    const std::string text = query ? query : "";
    if (text.empty()) return CEngineCall::Fail(23005, "There is nothing to search for.");
    OZ::Query::ParsedQuery parsed;
    OZ::Store::Status s = text.front() == '<'
                              ? OZ::Query::QueryParser::parse(text, parsed)
                              : OZ::Query::QueryParser::parseFlat(TextCodec::toWide(text), parsed);
    if (!s) return CEngineCall::Fail(23032, s.message());
    std::vector<OZ::Remote::ZTerm> terms;
    // Turns the query tree into a list, left to right, where op joins a term to those before it: 0
    // for And, 1 for Or, 2 for the remaining kind. The left branch inherits the operator handed
    // down, the right branch takes the node's own. (A or B) and C becomes A 0, B 1, C 0.
    std::function<void(const OZ::Query::QueryNode&, int)> flatten =
        [&](const OZ::Query::QueryNode& node, int op) {
          using K = OZ::Query::QueryNode::Kind;
          if (node.kind == K::Term) {
            // By name first: the structured copy's id may be the library's, not ours.
            const SearchField* field = nullptr;
            for (const SearchField& f : m_fields)
              if (!field && lower(f.name) == lower(node.term.fieldName)) field = &f;
            // Takes effect only when no name matched, and picks the first field with that id. ISBN
            // and ISSN share theirs, so only the name can tell them apart.
            for (const SearchField& f : m_fields)
              if (!field && node.term.hasStructuredField && f.id == node.term.structuredField)
                field = &f;
            OZ::Remote::ZTerm t;
            t.attributes = field ? field->attributes : std::vector<std::pair<int, int>>{{1, 1016}};
            // The field's own attribute of a type wins. WordBegins adds (5, 1) to a field that has
            // only (1, 4), but a field with (5, 100) keeps it.
            for (auto extra : comparisonAttributes(node.term.comparison))
              if (std::none_of(t.attributes.begin(), t.attributes.end(),
                               [&](auto a) { return a.first == extra.first; }))
                t.attributes.push_back(extra);
            t.term = termOf(node.term.value);
            t.op = op;
            if (!t.term.empty()) terms.push_back(std::move(t));
            return;
          }
          if (node.left) flatten(*node.left, op);
          if (node.right)
            flatten(*node.right, node.kind == K::And ? 0 : node.kind == K::Or ? 1 : 2);
        };
    if (parsed.root) flatten(*parsed.root, 0);
    if (terms.empty()) return CEngineCall::Fail(23005, "There is nothing to search for.");
    // Empty terms are dropped, which can leave a term joined by Or at the front. With nothing
    // before it to join, its operator is reset.
    terms.front().op = 0;
    m_cancelled = false;
    // Connects again with the stored target, so a search can follow Close without a new Connect.
    if (!m_client.connected())
      if (OZ::Store::Status c = m_client.connect(m_target); !c) return Failed(c);
    std::wstring said = L"Search";
    for (const auto& t : terms)
      said += L" [" + TextCodec::toWide(t.term) + L"]";
    m_log += said + L"\r";
    std::int64_t hits = 0;
    if (OZ::Store::Status r = m_client.search(terms, hits); !r) return Failed(r);
    m_next = 1;
    m_remaining = 0;
    m_cancelled = false;
    if (found) *found = hits;
    // found tells the full number of hits, retrievable the part of it that Retrieve will accept.
    if (retrievable) *retrievable = std::min(hits, kMaxRetrievable);
    Say(L"Found " + std::to_wstring(hits) + L" records");
    return HVServices::kNoError;
  });
}

HVResult CRemoteDatabase::Retrieve(std::int64_t* count, std::int64_t* first) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // first counts from 0 and m_next from 1: first 20 and count 50 make m_next 21 and m_remaining
    // 50, if the cap allows it. A null or negative count leaves 0, so the next RetrieveStep
    // reports the end.
    const std::int64_t from = first ? std::max<std::int64_t>(0, *first) : 0;
    const std::int64_t wanted = count ? std::max<std::int64_t>(0, *count) : 0;
    m_next = from + 1;
    m_remaining = std::min(wanted, kMaxRetrievable);
    m_cancelled = m_paused = false;
    Say(L"Retrieving " + std::to_wstring(m_remaining) + L" records");
    return HVServices::kNoError;
  });
}

// Fetches one batch of at most kBatch records. kErrRemoteDBStopped is the ordinary end as well as
// the answer to a cancel, so a caller goes on while it gets kNoError. A paused retrieval answers
// kNoError too, without asking the target.
HVResult CRemoteDatabase::RetrieveStep(std::int64_t* remaining) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (m_cancelled) m_remaining = 0;
    if (remaining) *remaining = m_remaining;
    if (m_remaining <= 0) return HVServices::kErrRemoteDBStopped;
    if (m_paused) return HVServices::kNoError;
    const auto batch = static_cast<std::int32_t>(std::min<std::int64_t>(kBatch, m_remaining));
    std::vector<ZRecord> records;
    m_log += L"Present " + std::to_wstring(m_next) + L"+" + std::to_wstring(batch) + L"\r";
    if (OZ::Store::Status s = m_client.present(m_next, batch, records); !s) {
      m_remaining = 0;
      if (remaining) *remaining = 0;
      // A request that fails after a cancel counts as an end, not an error, so it does not reach
      // Failed.
      if (m_cancelled) return HVServices::kErrRemoteDBStopped;
      return Failed(s);
    }
    // A target that sends nothing more ends the retrieval rather than being asked forever.
    const auto got = static_cast<std::int64_t>(records.size());
    // Moves by what came, not by what was asked: after 10 asked and 7 received, the next request
    // starts 7 further on.
    m_next += got;
    m_remaining = got == 0 ? 0 : std::max<std::int64_t>(0, m_remaining - got);
    if (HVResult rc = StoreRecords(records)) return rc;
    // If the sink, which runs inside StoreRecords, called Cancel, m_remaining is 0 by now, and
    // reading it again reports the end in this same step.
    if (remaining) *remaining = m_remaining;
    Say(L"Retrieved " + std::to_wstring(m_next - 1) + L" records");
    return m_remaining == 0 ? HVServices::kErrRemoteDBStopped : HVServices::kNoError;
  });
}

// Stores what can be read and notes the rest in m_statusLog, so one bad record does not stop its
// batch. The readable ones go in through a single write, and the sink is told only after it
// succeeded, with a list of the new records. A batch with nothing readable succeeds without a
// write or a call to the sink.
HVResult CRemoteDatabase::StoreRecords(const std::vector<ZRecord>& records) {
  auto* db = dynamic_cast<CDatabase*>(m_database.get());
  if (!db) return CEngineCall::Fail(HVServices::kErrNullParameter, "No library for the records.");
  std::vector<OZ::Store::RecordData> refs;
  for (const ZRecord& r : records) {
    if (!r.diagnostic.empty()) {
      m_statusLog += L"A record was not sent: " + TextCodec::toWide(r.diagnostic) + L"\r";
      continue;
    }
    // A record that names no syntax is taken to have the one set for the target.
    const std::string& syntax = r.syntaxOid.empty() ? m_target.recordSyntaxOid : r.syntaxOid;
    std::optional<OZ::Remote::MarcRecord> marc;
    OZ::Store::RecordData ref;
    if (syntax == Oid::kUsMarc || syntax == Oid::kUniMarc) {
      const auto flavour = syntax == Oid::kUniMarc ? OZ::Remote::MarcFlavour::kUnimarc
                                                   : OZ::Remote::MarcFlavour::kMarc21;
      std::string why;
      // A record flagged utf8 is read as UTF-8 whatever set the connection names, since decoding
      // it by another set would garble it.
      marc = OZ::Remote::MarcRecord::parse(
          r.bytes, flavour, r.utf8 ? OZ::Remote::MarcEncoding::kUtf8 : m_encoding, &why);
      if (!marc) {
        m_statusLog += L"A record cannot be read: " + TextCodec::toWide(why) + L"\r";
        continue;
      }
      ref = OZ::Remote::marcToReference(*marc, flavour);
    } else {
      ref = OZ::Remote::sutrsToReference(r.bytes);
    }
    m_rawRecords += rawText(r, marc ? &*marc : nullptr) + L"\r\r";
    // Drops the oldest text first: 31000 characters lose their first 1000.
    if (m_rawRecords.size() > kMaxRawLog) m_rawRecords.erase(0, m_rawRecords.size() - kMaxRawLog);
    ref.setField(HVServices::Fields::kNameOfDatabase,
                 OZ::Store::StyledText(TextCodec::toWide(m_target.database)));
    refs.push_back(std::move(ref));
  }
  if (refs.empty()) return HVServices::kNoError;
  OZ::Store::Library* library = nullptr;
  if (HVResult rc = db->Store(library)) return rc;
  std::vector<OZ::Store::RecNo> numbers;
  OZ::Store::Status s =
      library->write([&] { return library->records().importRecords(refs, &numbers); });
  if (!s) return CEngineCall::Result(s);
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  if (HVResult rc = db->MakeList(numbers, false, list.Out())) return rc;
  if (m_sink) m_sink->OnAddRecords(db, list.get());
  return HVServices::kNoError;
}

// Sends the text through StoreRecords as if the target had answered with one record. m_database
// must be set, which Connect does before it tries the network.
HVResult CRemoteDatabase::ImportText(const char* text) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    ZRecord r;
    r.syntaxOid = m_target.recordSyntaxOid;
    r.bytes = text ? text : "";
    return StoreRecords({r});
  });
}

// Keeps m_target with its login, and m_database, so a later Search can connect again and store its
// records.
HVResult CRemoteDatabase::Close() noexcept {
  m_client.close();
  m_remaining = 0;
  m_status = L"Not connected";
  return HVServices::kNoError;
}

// Does not close the session. The flag lets RetrieveStep tell a cancel from a failed request and
// holds until Connect, Search or Retrieve clears it.
HVResult CRemoteDatabase::Cancel() noexcept {
  m_cancelled = true;
  m_remaining = 0;
  Say(L"Cancelled");
  return HVServices::kNoError;
}

// Takes effect at the next RetrieveStep; Connect and Retrieve clear it.
HVResult CRemoteDatabase::Pause(bool paused) noexcept {
  m_paused = paused;
  Say(paused ? L"Paused" : L"Resumed");
  return HVServices::kNoError;
}

HVResult CRemoteDatabase::GetFieldId(const wchar_t* name, std::int32_t* id) noexcept {
  if (!id) return CEngineCall::Fail(HVServices::kErrNullParameter, "No id out.");
  *id = 0;
  // Unnamed rows are not stored in m_fields, so a null or empty name matches nothing and fails
  // with kErrNoProperty. Of equal names the first answers.
  const std::wstring wanted = lower(name ? name : L"");
  for (const SearchField& f : m_fields)
    if (lower(f.name) == wanted) {
      *id = f.id;
      return HVServices::kNoError;
    }
  return CEngineCall::Fail(HVServices::kErrNoProperty, "The connection has no such search field.");
}

std::int64_t CRemoteDatabase::RecordsRemaining() noexcept {
  return m_remaining;
}

HVResult CRemoteDatabase::GetFieldNames(HVServices::IWideStringList** names) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!names) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    std::vector<std::wstring> out;
    for (const SearchField& f : m_fields)
      out.push_back(f.name);
    CWideTextList* made = CWideTextList::Create(std::move(out));
    made->AddRef();
    *names = made;
    return HVServices::kNoError;
  });
}

HVResult CRemoteDatabase::GetStatusText(HVServices::IWideString** text) noexcept {
  return handText(text, m_status, false);
}
HVResult CRemoteDatabase::GetErrorText(HVServices::IWideString** text) noexcept {
  return handText(text, m_error, false);
}
HVResult CRemoteDatabase::GetStatusLog(HVServices::IWideString** text) noexcept {
  return handText(text, m_statusLog, true);
}
HVResult CRemoteDatabase::GetRawRecords(HVServices::IWideString** text) noexcept {
  return handText(text, m_rawRecords, true);
}
HVResult CRemoteDatabase::GetLogText(HVServices::IWideString** text) noexcept {
  return handText(text, m_log, true);
}

HVResult CRemoteDatabases::NewRemoteDatabase(Refloom::IRemoteDatabase** out) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!out) return CEngineCall::Fail(HVServices::kErrNullParameter, "No object out.");
    CRemoteDatabase* made = CRemoteDatabase::Create();
    made->AddRef();
    *out = made;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
