/*
 * Builds the figures for two summary windows, one about the selected record and one about the
 * whole library, as display strings stored under fixed indexes in a settings object. Menu asks for
 * a window, and GetSettings later creates the settings object and lets _record_summary (indexes 12
 * to 16) or _library_summary (0 to 11) fill it. Nothing is cached between requests: each one reads
 * the database again. A figure that can't be obtained is mostly left out instead of failing the
 * request, so a partly filled object is a normal result.
 */
#include "app/library/controllers/CSummaryController.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBaseObject.h"
#include "Refloom/IRecordEditor.h"
#include "Refloom/ITermList.h"
#include "Refloom/ITermLists.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/ILibrarySettingsImp.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

using Controller::PrivateToControllerImplementations::ILibrarySettingsImp;
namespace DialogId = Controller::DialogId;
namespace MenuId = Controller::MenuId;

namespace {

// One read-only pass over a library's records: counts by reference type and
// the records with attachments and figures. Writes nothing.
class Statistics : public Ovalith::CBaseObject<Refloom::IRecordEditor> {
 public:
  // Keyed by type id, so iteration runs in ascending id order; _library_summary relies on this to
  // order types with equal counts.
  std::map<HVServices::ReferenceTypeID, std::int64_t> byType;
  std::int64_t attachments = 0;
  std::int64_t figures = 0;

  std::int32_t EditRecord(std::int64_t, Refloom::IEditableRecord* record) noexcept override {
    CStyledString value;
    // Counts records, not files: a record with three attachments adds one, and a failed read
    // counts the same as an empty field.
    if (record->GetField(HVServices::Fields::kFileAttachments, value) && !value.IsEmpty())
      ++attachments;
    if (record->GetField(HVServices::Fields::kFigure, value) && !value.IsEmpty()) ++figures;
    // A type seen for the first time starts at zero, so the map ends up holding just the types
    // that occur in the library.
    ++byType[record->GetReferenceType()];
    return kLeave;
  }
};

// Leaves the index untouched when the text is empty, unless always is set. A count of zero arrives
// as "0" and is stored either way, so the flag matters for texts that can really be empty, such as
// the term list counts.
void set(ILibrarySettingsImp& s, std::int64_t index, const std::wstring& text,
         bool always = false) {
  if (always || !text.empty()) s.SetDisplayString(index, text);
}

}  // namespace

void CSummaryController::Initialize(const DatabasePtr&) {}

bool CSummaryController::IsMenuHandled(std::int64_t menuId) {
  return menuId == MenuId::kRecordSummary || menuId == MenuId::kLibrarySummary;
}

bool CSummaryController::IsMenuEnabled(std::int64_t menuId, bool, std::wstring&, std::int64_t&) {
  if (menuId == MenuId::kLibrarySummary) return true;
  // The record summary describes a single record, so it needs exactly one selected and is off
  // while an online group is selected; the library summary has no such condition.
  if (menuId != MenuId::kRecordSummary || is_online_group_selected()) return false;
  return get_selected_count() == 1;
}

void CSummaryController::Menu(std::int64_t menuId, bool) {
  if (menuId == MenuId::kRecordSummary)
    send_show_dialog(DialogId::kRecordSummary);
  else if (menuId == MenuId::kLibrarySummary)
    send_show_dialog(DialogId::kLibrarySummary);
}

std::int64_t CSummaryController::AcceptMessage(std::int64_t, Controller::ParameterVector*) {
  return 0;
}

bool CSummaryController::GetSettings(std::int64_t part, std::int64_t subPart,
                                     Controller::ISettings** settings) {
  // Parts other than the two summaries are refused before the caller's pointer is touched, so what
  // it held stays valid.
  if (!settings || (part != DialogId::kRecordSummary && part != DialogId::kLibrarySummary))
    return false;
  ILibrarySettingsImp* made = ILibrarySettingsImp::CreateInstance({part, subPart});
  if (!made) return false;
  // This reference belongs to the caller, who must release it. Whatever the caller's pointer held
  // before is released next, so it must be null or a valid object on entry.
  made->AddRef();
  if (*settings) (*settings)->Release();
  *settings = made;
  // An exception while gathering is logged and the strings set so far are kept; the caller still
  // gets true and an object it can show.
  try {
    if (part == DialogId::kLibrarySummary)
      _library_summary(*made);
    else
      _record_summary(*made);
  } catch (...) {
    Common::LogCaught();
  }
  return true;
}

std::wstring CSummaryController::TimesCited(const std::wstring& notes) {
  const std::wstring label = L"Times Cited:";
  const std::size_t at = notes.find(label);
  // Two layouts are read. If a carriage return follows the label, everything between them is
  // returned, spaces included: "Times Cited: 37\r" has the label end at 12 and the return at 15,
  // giving " 37". With no return after the label, the first run of digits is taken, so "Times
  // Cited: 37; checked" gives "37".
  if (at == std::wstring::npos) return L"";
  const std::size_t from = at + label.size();
  const std::size_t cr = notes.find(L'\r', from);
  if (cr != std::wstring::npos) return notes.substr(from, cr - from);
  const std::size_t digit = notes.find_first_of(L"0123456789", from);
  if (digit == std::wstring::npos) return L"";
  // When the digits reach the end of the notes there is no closing position, and npos makes substr
  // take the rest.
  const std::size_t end = notes.find_first_not_of(L"0123456789", digit);
  return notes.substr(digit, end == std::wstring::npos ? std::wstring::npos : end - digit);
}

std::wstring CSummaryController::_format_time(std::int64_t seconds) {
  std::wstring pattern;
  // The date layout comes from the string resources and is used as a wcsftime format; without it
  // the result is empty and set skips the figure.
  if (!LoadString(127, pattern) || pattern.empty()) return L"";
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return L"";
  wchar_t buffer[256];
  // wcsftime returns 0 when the text doesn't fit the buffer, which gives an empty string instead
  // of a cut-off date.
  const std::size_t n = std::wcsftime(buffer, 256, pattern.c_str(), &local);
  return std::wstring(buffer, n);
}

void CSummaryController::_record_summary(ILibrarySettingsImp& s) {
  RecordListPtr selection;
  if (!get_selected_list(selection) || selection->GetCount() < 1) return;
  OZRecord record;
  LoadXML(selection.get(), 0, record);
  set(s, 12, TimesCited(record.GetField(HVServices::Fields::kNotes).text));
  // Zero stands for no timestamp and is shown as Unknown; formatting it would print a date around
  // the start of 1970.
  std::int64_t added = 0, modified = 0;
  record.GetTimestamps(added, modified);
  set(s, 13, added == 0 ? L"Unknown" : _format_time(added));
  set(s, 14, modified == 0 ? L"Unknown" : _format_time(modified));
  std::int64_t used = 0;
  if (auto table = GetReferenceTypeTable()) {
    Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> generic;
    HVServices::FieldID id = 0;
    // The fields to test are those listed by reference type 13, whatever the record's own type; a
    // filled field outside that list isn't counted. If the type can't be read, the figure is 0.
    if (table->GetTypeByID(13, generic.Out()) == 0 && generic && generic->GetFirstField(&id) == 0) {
      while (id != 0) {
        if (!record.GetField(id).IsEmpty()) ++used;
        HVServices::FieldID next = 0;
        // The walk ends at field id 0 or at the first failed step, keeping the count reached so
        // far.
        if (generic->GetNextField(id, &next) != 0) break;
        id = next;
      }
    }
  }
  set(s, 15, std::to_wstring(used));
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  // Leaving here drops just the group names; indexes 12 to 15 are already stored.
  if (!send_get_user_database(db) || db->GetGroups(groups.Out()) != 0 || !groups) return;
  std::wstring names;
  for (std::int32_t kind : {3, 4}) {
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    if (groups->GetGroupIds(kind, true, ids.Out()) != 0 || !ids) continue;
    for (std::uint32_t i = 0; i < ids->size(); ++i) {
      Ovalith::CBasePtr<HVServices::IGroup> group;
      if (groups->GetGroup(ids->item(static_cast<std::int32_t>(i)), group.Out()) != 0 || !group)
        continue;
      RecordListPtr members;
      if (group->Copy(members.Out()) != 0 || !members) continue;
      // Intersect narrows the copied member list to the selected records, so a count of zero
      // afterwards means the group doesn't hold the selection and its name is left out.
      if (members->Intersect(selection.get()) != 0 || members->GetCount() == 0) continue;
      Ovalith::CBasePtr<HVServices::IString> name;
      if (group->GetName(name.Out()) != 0 || !name) continue;
      if (!names.empty()) names += L", ";
      names += pf::utf8ToWideReplacing(name->c_str());
    }
  }
  set(s, 16, names);
}

void CSummaryController::_library_summary(ILibrarySettingsImp& s) {
  DatabasePtr db;
  if (!send_get_user_database(db)) return;
  std::wstring title;
  get_database_title(db.get(), title);
  set(s, 0, title);
  std::string path;
  get_library_path(path);
  const std::wstring widePath = pf::utf8ToWideReplacing(path);
  set(s, 1, widePath);
  std::int64_t time = 0;
  if (get_file_timestamp(widePath, time)) set(s, 2, _format_time(time));
  set(s, 3, std::to_wstring(db->GetRecordCount()), true);
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  if (db->GetGroups(groups.Out()) == 0 && groups) {
    std::int64_t three = 0, four = 0;
    // The group figure is the sum of both kinds and is stored only if both counts succeed, so a
    // partial sum never appears.
    if (groups->GetGroupCount(3, &three) == 0 && groups->GetGroupCount(4, &four) == 0)
      set(s, 4, std::to_wstring(three + four));
  }
  // Made before the pass is known to be possible, because the figures below read it in any case;
  // without a pass they show zero.
  Ovalith::CBasePtr<Statistics> stats(new Statistics);
  RecordListPtr all;
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  if (ext && db->GetAllRecords(all.Out()) == 0 && all) {
    std::int64_t written = 0;
    (void)ext->EditRecords(db.get(), all.get(), stats.get(), nullptr, &written);
  }
  std::vector<std::pair<HVServices::ReferenceTypeID, std::int64_t>> order(stats->byType.begin(),
                                                                          stats->byType.end());
  // Most used types come first, and a stable sort keeps equal counts in id order: counts of 2, 7
  // and 7 for ids 1, 4 and 6 give the order 4, 6, 1.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  set(s, 5, std::to_wstring(order.size()), true);
  std::wstring names;
  auto table = GetReferenceTypeTable();
  for (std::size_t i = 0; i < order.size() && i < 5; ++i) {
    // Type 0 and types without a readable name still use up one of the five places, so fewer than
    // five names may appear, though index 5 counts them all.
    if (order[i].first == 0 || !table) continue;
    Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> type;
    Ovalith::CBasePtr<HVServices::IString> name;
    if (table->GetTypeByID(order[i].first, type.Out()) != 0 || !type ||
        type->GetName(name.Out()) != 0 || !name)
      continue;
    if (!names.empty()) names += L", ";
    names += pf::utf8ToWideReplacing(name->c_str());
  }
  set(s, 6, names);
  set(s, 7, std::to_wstring(stats->attachments), true);
  set(s, 8, std::to_wstring(stats->figures), true);
  // The authors' and keywords' lists are the ones their fields are linked to, the journals'
  // the journal list: a list's place among the others says nothing of what it holds.
  std::wstring counts[3];
  // The array follows the display order from index 9: authors, journals, keywords. Counts found
  // before a throw are kept, and the rest are stored as empty texts.
  try {
    Ovalith::CBasePtr<Refloom::ITermLists> lists = GetTermLists(db.get());
    auto countOf = [](Refloom::ITermList* list) {
      return list ? std::to_wstring(list->GetTermCount()) : std::wstring();
    };
    Ovalith::CBasePtr<Refloom::ITermList> authors, keywords, journals;
    if (lists && lists->GetLinkedTermList(HVServices::Fields::kAuthor, authors.Out()) == 0)
      counts[0] = countOf(authors.get());
    if (lists && lists->GetLinkedTermList(HVServices::Fields::kKeywords, keywords.Out()) == 0)
      counts[2] = countOf(keywords.get());
    // Stops at the first journal list; if there is none, countOf receives null and returns an
    // empty text, not "0".
    for (std::int16_t i = 0; lists && i < lists->GetCount() && !journals; ++i) {
      Ovalith::CBasePtr<Refloom::ITermList> list;
      if (lists->GetTermList(i, list.Out()) == 0 && list && list->IsJournalList()) journals = list;
    }
    counts[1] = countOf(journals.get());
  } catch (short) {
    // A library that refuses its term lists shows no counts.
  }
  for (int i = 0; i < 3; ++i)
    set(s, 9 + i, counts[i], true);
}
