/*
 * Answers the requests other programs send as events: HandleServiceRequest picks a function by
 * event id, which reads its parameters from the event and writes its results into the reply. Find
 * searches the open libraries and leaves the merged list in OSXServiceFindSession, and the cite,
 * row, record and sort requests work on that list by index. A successful find therefore has to
 * come before them, and a sort changes which record an index names. Status, the citation of the
 * selection, the paper scan and help do not touch the session. Exceptions that reach the handler
 * stop there and are answered with 0.
 */
#include "app/scripting/Window/ServiceRequests.h"

#include <filesystem>
#include <sstream>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/FieldIds.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IRecordListExtension.h"
#include "Refloom/RecordExportFormats.h"
#include "app/core/Application/IUIServicesCallbackImp.h"
#include "app/core/Application/OpenLibraries.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/SortSpec.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/references/Window/Dialogs/IProgressCallbackImp.h"
#include "app/scripting/Window/FormatCommands.h"
#include "app/scripting/Window/PaperScan.h"
#include "app/scripting/Window/ScriptCommand.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "formats/requests/RequestCodes.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/ae/Manager.h"

namespace {

namespace S = Requests::Services;
using F = HVServices::Fields;
using Ovalith::CBasePtr;
using pf::ae::Descriptor;
using Requests::ReadServiceLong;
using Requests::ServiceBool;
using Requests::ServiceLong;
using Requests::ServiceText;

// A conversion that fails gives an empty text, so a caller cannot tell it from a text that was
// empty to begin with.
std::string Utf8(const std::wstring& text) {
  return pf::String::fromWide(text).value_or(pf::String()).displayUtf8();
}

// The dereference relies on FailOnError not returning when it is handed an error code, so callers
// may use the reference without a check.
Refloom::IRecordListExtension& Lists() {
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  if (!lists) HVServices::FailOnError(HVServices::kErrNotImplemented);
  return *lists;
}

// The index is not checked here; callers compare it with the list's count first. A missing string
// object or a null c_str becomes the empty key, because building a std::string from a null pointer
// is undefined.
std::string KeyAt(HVServices::IRecordList* list, std::int64_t index) {
  CBasePtr<HVServices::IString> key;
  HVServices::FailOnError(list->GetRecordKey(index, key.Out()));
  return key && key->c_str() ? key->c_str() : "";
}

// A new list can only be made through the list of open databases, so this fails when that is
// absent. Callers receive it empty and fill it themselves, by key or by appending another list.
CBasePtr<HVServices::IRecordList> NewRecordList() {
  CBasePtr<HVServices::IDatabaseList> open = GetOpenDatabases();
  CBasePtr<HVServices::IRecordList> list;
  if (!open) HVServices::FailOnError(HVServices::kErrGeneric);
  HVServices::FailOnError(open->CreateRecordList(list.Out()));
  return list;
}

// Makes one text for the whole list, which is why a caller wanting a single record's citation
// first builds a list holding only that record.
std::wstring TextOf(HVServices::IRecordList* list) {
  CBasePtr<HVServices::IWideString> text;
  HVServices::FailOnError(Lists().TextOfRecords(list, text.Out(), nullptr));
  return text && text->c_str() ? text->c_str() : L"";
}

// A callback object that could not be created counts as a program that cannot serve.
bool CanService() {
  CBasePtr<Refloom::IUIServicesCallback> services(
      Refloom::IUIServicesCallbackImp::CreateInstance(0));
  return services && services->CanService();
}

// The libraries are looked at only when the program can serve, so a program waiting for its user
// reports that and not missing libraries. The status is put in every reply, a message only beside
// a false one: able to serve with 0 libraries open gives false and "No Open Libraries."
pf::ae::Status Status(pf::ae::Event& reply) {
  const bool can = CanService();
  CBasePtr<HVServices::IDatabaseList> open = can ? GetOpenDatabases() : nullptr;
  const bool libraries = open && open->GetCount() > 0;
  reply.putParam(S::kKeyStatus, ServiceBool(can && libraries));
  if (!can)
    reply.putParam(S::kKeyMessage,
                   ServiceText(Common::LocalString("Refloom is waiting for user information.  "
                                                   "Please switch to the Refloom program."),
                               false));
  else if (!libraries)
    reply.putParam(S::kKeyMessage, ServiceText(Common::LocalString("No Open Libraries."), false));
  return 0;
}

// The records of every open library whose any field contains the text, in one list.
pf::ae::Status Find(const pf::ae::Event& event, pf::ae::Event& reply) {
  // The mere presence of this parameter, whatever its value, decides how a find without result is
  // answered: 0 with an empty reply when present, kErrDescNotFound when absent. Missing text, no
  // open library, a query that cannot be built and zero matches all end the same way.
  const bool figures = event.hasParam(S::kKeyFigures);
  const pf::ae::Status none = figures ? 0 : pf::ae::kErrDescNotFound;
  const std::optional<std::string> text = Requests::ReadServiceText(event.param(S::kKeyText));
  CBasePtr<HVServices::IDatabaseList> open = GetOpenDatabases();
  if (!text || !open || open->GetCount() == 0) return none;
  Common::SearchSpec spec;
  spec.terms.emplace_back();
  spec.terms.back().value = pf::utf8ToWideReplacing(*text);
  std::string query;
  if (!spec.make_xml_query(query)) return none;
  CBasePtr<HVServices::IRecordList> found = NewRecordList();
  for (std::int32_t i = 0; i < open->GetCount(); ++i) {
    CBasePtr<HVServices::IDatabase> library;
    // A library that cannot be fetched is skipped, but a search that fails in one library ends the
    // whole request. That happens before the session is touched, so the earlier find survives.
    if (open->GetDatabaseAt(i, library.Out()) != 0 || !library) continue;
    CBasePtr<HVServices::IRecordList> part;
    HVServices::FailOnError(library->Search(query.c_str(), nullptr, part.Out()));
    if (part) HVServices::FailOnError(found->AppendList(part.get()));
  }
  // Returning before setRecords keeps the previous find in place, so its indexes still work after
  // a search that found nothing.
  if (found->GetCount() == 0) return none;
  OSXServiceFindSession::shared().setRecords(found.get());
  // The count travels under the cite key. A count of 3 means later requests can use the indexes 0
  // to 2.
  reply.putParam(S::kKeyCite, ServiceLong(found->GetCount()));
  return 0;
}

// A single index wins over an index list when both are sent. With neither the answer is
// kErrDescNotFound, and a list parameter that is not a list gives kErrCoercionFail.
pf::ae::Status CiteFound(const pf::ae::Event& event, pf::ae::Event& reply) {
  OSXServiceFindSession& session = OSXServiceFindSession::shared();
  std::optional<std::wstring> text;
  if (const Descriptor* index = event.param(S::kKeyIndex)) {
    const std::optional<std::int64_t> value = ReadServiceLong(index);
    if (!value) return 0;
    // The cast keeps the low 32 bits: 4294967297 becomes 1, and 4294967295 becomes -1, which
    // isValid rejects. An index that is not valid still sets text, to an empty string, so the
    // reply then carries an empty citation.
    text = session.unformatedCiteForItemAtIndex(static_cast<std::int32_t>(*value));
  } else {
    const Descriptor* list = event.param(S::kKeyIndexList);
    if (!list) return pf::ae::kErrDescNotFound;
    if (!list->isList()) return pf::ae::kErrCoercionFail;
    // The set drops duplicates and sorts, so 2, 0, 2 is cited as 0, 2. Items that are not integers
    // are left out. A negative item turns into a huge unsigned value, sorts to the end and stops
    // the walk in unformatedCiteForItems.
    std::set<std::uint64_t> indexes;
    for (const Descriptor& item : list->items())
      if (const auto value = ReadServiceLong(&item))
        indexes.insert(static_cast<std::uint64_t>(*value));
    // Without a single readable index the text stays unset and the reply gets no cite parameter.
    if (!indexes.empty()) text = session.unformatedCiteForItems(indexes);
  }
  if (text) reply.putParam(S::kKeyCite, ServiceText(Utf8(*text), true));
  return 0;
}

// An index that is missing, unreadable or out of range is answered with 0 and an empty reply, so
// the asker has to look for the keys and not at the status.
pf::ae::Status RowOfFound(const pf::ae::Event& event, pf::ae::Event& reply) {
  const std::optional<std::int64_t> index = ReadServiceLong(event.param(S::kKeyIndex));
  if (index)
    OSXServiceFindSession::shared().recordInfoForItemAtIndex_as(static_cast<std::int32_t>(*index),
                                                                reply);
  return 0;
}

// The error texts of formatedCiteForItemAtIndex arrive under the same key as real RTF and with
// status 0; only an invalid index or an empty result leaves the key out.
pf::ae::Status RecordOfFound(const pf::ae::Event& event, pf::ae::Event& reply) {
  const std::optional<std::int64_t> index = ReadServiceLong(event.param(S::kKeyIndex));
  if (!index) return 0;
  if (const auto rtf = OSXServiceFindSession::shared().formatedCiteForItemAtIndex(
          static_cast<std::int32_t>(*index)))
    reply.putParam(S::kKeyCite, ServiceText(*rtf, true));
  return 0;
}

// Works on the first of the ordered library documents and not on the find session. No library and
// no selection give the same kFileNotFound, and the text is sent with the flag false where the
// found records' citations use true.
pf::ae::Status CiteSelected(pf::ae::Event& reply) {
  const std::vector<LibraryDocument*> libraries = Refloom::Scripting::OrderedLibraryDocuments();
  if (libraries.empty()) return S::kFileNotFound;
  CBasePtr<HVServices::IRecordList> selected = libraries.front()->GetSelectedRecordList();
  if (!selected || selected->GetCount() == 0) return S::kFileNotFound;
  reply.putParam(S::kKeyCite, ServiceText(Utf8(TextOf(selected.get())), false));
  return 0;
}

pf::ae::Status Sort(const pf::ae::Event& event, pf::ae::Event& reply) {
  const std::optional<std::int64_t> field = ReadServiceLong(event.param(S::kKeyField));
  const Descriptor* descending = event.param(S::kKeyDescending);
  // Tells a field that was not sent from one that was sent but cannot be read as an integer.
  if (!field)
    return event.hasParam(S::kKeyField) ? pf::ae::kErrCoercionFail : pf::ae::kErrDescNotFound;
  if (!descending || descending->bytes().empty()) return pf::ae::kErrDescNotFound;
  // The direction is required, and its first byte alone decides: 0 sorts ascending, any other
  // value descending.
  const bool ascending = descending->bytes()[0] == 0;
  const bool sorted = OSXServiceFindSession::shared().sortRecordsByField_ascending(
      static_cast<std::int32_t>(*field), ascending);
  // A sort that fails is no event error: the status stays 0 and the asker learns of it from the
  // false value here.
  reply.putParam(S::kKeySorted, ServiceBool(sorted));
  return 0;
}

// A missing path and a scan that reports false share one status. The sender's process id goes
// along so that the scan knows who asked.
pf::ae::Status Scan(const pf::ae::Event& event) {
  const std::optional<std::string> path = Requests::ReadServiceText(event.param(S::kKeyPath));
  if (!path) return S::kFileNotFound;
  return ScanPaperForServices(*path, event.senderPid()) ? 0 : S::kFileNotFound;
}

// A missing topic is an error, whereas a callback object that cannot be created is passed over and
// still answered with 0.
pf::ae::Status Help(const pf::ae::Event& event) {
  const std::optional<std::int64_t> topic = ReadServiceLong(event.param(S::kKeyHelpTopic));
  if (!topic) return pf::ae::kErrDescNotFound;
  CBasePtr<Refloom::IUIServicesCallback> services(
      Refloom::IUIServicesCallbackImp::CreateInstance(0));
  if (services) services->Help(static_cast<std::int32_t>(*topic));
  return 0;
}

}  // namespace

// Built at the first call and kept until the process ends. Senders share it, so a find by one
// program replaces the list another was addressing by index.
OSXServiceFindSession& OSXServiceFindSession::shared() {
  static OSXServiceFindSession session;
  return session;
}

// Find's own pointer to the list goes away when it returns; the reference taken here is what keeps
// the records alive between requests.
void OSXServiceFindSession::setRecords(HVServices::IRecordList* records) {
  if (records == m_records.get()) return;
  m_records = CBasePtr<HVServices::IRecordList>(records);
}

// The list is tested first, so without a find each index is refused before GetCount is called.
// With 3 records 0 and 2 pass, while -1 and 3 do not.
bool OSXServiceFindSession::isValid(std::int64_t index) const {
  return m_records && index >= 0 && index < m_records->GetCount();
}

void OSXServiceFindSession::recordInfoForItemAtIndex_as(std::int64_t index, pf::ae::Event& reply) {
  if (!isValid(index)) return;
  OZRecord record;
  LoadXML(m_records.get(), index, record);
  const std::string key = KeyAt(m_records.get(), index);
  // Empty texts are left out of the reply, so a field the record lacks shows as a missing key and
  // not as an empty value.
  auto put = [&reply](pf::FourCC keyword, const std::string& text) {
    if (!text.empty()) reply.putParam(keyword, ServiceText(text, true));
  };
  put(S::kKeyAuthor, Utf8(FirstAuthor(record.GetField(F::kAuthor).text)));
  put(S::kKeyYear, Utf8(record.GetField(F::kYear).text));
  put(S::kKeyTitle, Utf8(record.GetField(F::kTitle).text));
  CBasePtr<HVServices::IDatabase> library;
  CBasePtr<HVServices::IString> path;
  // Each call runs only if the one before it succeeded, and a failure costs the row its library
  // name but not its other values. Only the last path component is sent: /refs/Thesis.lib gives
  // Thesis.lib.
  if (m_records->GetRecordDatabase(key.c_str(), library.Out()) == 0 && library &&
      library->GetPath(path.Out()) == 0 && path && path->c_str())
    put(S::kKeyLibrary, std::filesystem::path(path->c_str()).filename().string());
  put(S::kKeyRecordID, key);
  // This needs the library found above but not its path, so the record's XML can be present in a
  // row that has no library name.
  if (Refloom::IDatabaseExtension* extension = GetDatabaseExtension(); extension && library) {
    CBasePtr<HVServices::IString> xml;
    if (extension->ExportRecord(library.get(), key.c_str(), Refloom::RecordExportFormat::kRecordXml,
                                xml.Out()) == 0 &&
        xml && xml->c_str())
      put(S::kKeyRecordMDL, xml->c_str());
  }
}

// TextOf works on whole lists, so the record's key is put into a new list of its own; the found
// list is left as it is.
std::wstring OSXServiceFindSession::unformatedCiteForItemAtIndex(std::int64_t index) {
  if (!isValid(index)) return {};
  CBasePtr<HVServices::IRecordList> one = NewRecordList();
  HVServices::FailOnError(one->AddRecordKey(KeyAt(m_records.get(), index).c_str()));
  return TextOf(one.get());
}

std::wstring OSXServiceFindSession::unformatedCiteForItems(const std::set<std::uint64_t>& indexes) {
  if (!m_records || indexes.empty()) return {};
  CBasePtr<HVServices::IRecordList> some = NewRecordList();
  for (std::uint64_t index : indexes) {
    // The set is walked in ascending order, so once one index is past the end all later ones are
    // too. With 4 records the set 1, 5, 7 cites only record 1.
    if (index >= static_cast<std::uint64_t>(m_records->GetCount())) break;
    HVServices::FailOnError(
        some->AddRecordKey(KeyAt(m_records.get(), static_cast<std::int64_t>(index)).c_str()));
  }
  return some->GetCount() == 0 ? std::wstring() : TextOf(some.get());
}

// Tries the scoped style first and the user's own style second. Failures inside come back as
// readable error texts, so exceptions from formatting do not reach the handler.
std::optional<std::string> OSXServiceFindSession::formatedCiteForItemAtIndex(std::int64_t index) {
  if (!isValid(index)) return std::nullopt;
  try {
    CBasePtr<HVServices::IRecordList> one = NewRecordList();
    HVServices::FailOnError(one->AddRecordKey(KeyAt(m_records.get(), index).c_str()));
    // Read before the scoped style is set, so it holds the name of the user's style and not that
    // of the temporary one.
    const std::wstring remembered = Ovalith::CGlobalStyleSettings::GetInstance().CurrentStyle();
    std::string rtf;
    try {
      // The scoped style is destroyed on leaving the inner try block, before the catch body runs,
      // so the second attempt formats without it.
      Ovalith::ScopedOutputStyle all(L"Show All Fields");
      rtf = Refloom::Scripting::FormatRecordsAsRtf(one.get(), std::string());
    } catch (const short) {
      // The asker shows the record in the user's own style, without an alert here.
      FailureReporter::shared().clearAllErrors();
      // An empty name means there is no user style to fall back on, so no second attempt is made.
      if (remembered.empty()) return "Error: No bibliographiv style available to format citation";
      // A failure here is outside the inner try block and lands in the outer catch, which answers
      // with the general error text.
      rtf = Refloom::Scripting::FormatRecordsAsRtf(one.get(), std::string());
    }
    if (rtf.empty()) return std::nullopt;
    return rtf;
  } catch (...) {
    Common::LogCaught();
    return "Error: Unable to format citation";
  }
}

// Sorts a copy and swaps it in only when the engine reports success, so a failed sort leaves the
// old list and the meaning of its indexes intact.
bool OSXServiceFindSession::sortRecordsByField_ascending(std::int32_t field, bool ascending) {
  if (!m_records) return false;
  SortSpec spec;
  spec.AppendField(field == 1 ? F::kYear : field == 2 ? F::kTitle : F::kAuthor, ascending);
  spec.locale = L"en_US";
  CBasePtr<HVServices::IRecordList> copy;
  if (Lists().Copy(m_records.get(), copy.Out()) != 0 || !copy) return false;
  CBasePtr<HVServices::IProgress> progress(Refloom::IProgressCallbackImp::CreateProgress());
  if (Lists().SortRecordList(copy.get(), spec.GetXML().c_str(), progress.get(), 1) != 0)
    return false;
  // From here on the indexes follow the new order, so rows the asker fetched earlier no longer
  // match their numbers.
  m_records = copy;
  return true;
}

// Failures thrown by the request functions are caught here and do not pass into the event manager
// that called.
pf::ae::Status HandleServiceRequest(const pf::ae::Event& event, pf::ae::Event& reply) {
  try {
    switch (event.eventID()) {
      case S::kStatus:
        return Status(reply);
      case S::kFind:
        return Find(event, reply);
      case S::kCiteFound:
        return CiteFound(event, reply);
      case S::kRowOfFound:
        return RowOfFound(event, reply);
      case S::kRecordOfFound:
        return RecordOfFound(event, reply);
      case S::kCiteSelected:
        return CiteSelected(reply);
      case S::kSort:
        return Sort(event, reply);
      case S::kScan:
        return Scan(event);
      case S::kHelp:
        return Help(event);
      // The handler is installed for every id of the class, so ids without a case arrive too and
      // are answered with 0 and an empty reply.
      default:
        return 0;
    }
  } catch (const short) {
    // The engine's message is queued for the user, who works in this program too; the
    // asker gets what the reply holds so far.
    return 0;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

// The wildcard sends every id of the class to one handler, so a new request needs a case in its
// switch and no further registration.
void RegisterOSXServiceAEs() {
  pf::ae::Manager::shared().installHandler(Requests::kServicesClass, pf::ae::kTypeWildcard,
                                           &HandleServiceRequest);
}

// Looks the runtime and the manager up without creating either, so a call made after they are gone
// does nothing. The class and wildcard must be the pair used at installation.
void UnRegisterOSXServiceAEs() {
  if (pf::Runtime* rt = pf::Runtime::currentOrNull())
    if (auto* events = rt->find<pf::ae::Manager>())
      (void)events->removeHandler(Requests::kServicesClass, pf::ae::kTypeWildcard);
}
