/*
 * Finds duplicate references among those on show and lets the user settle each set two at a time.
 * Run works on a copy of the showing list and has Find compare it by the duplicate settings'
 * fields, which also gives a second list, "later", of the references that follow the first one of
 * their set. Resolve needs both lists: a key absent from "later" starts a set, a key present in it
 * belongs to the current set. Discards are gathered and sent to the trash in one message at the
 * end.
 */
#include "app/library/controllers/CFindDuplicatesController.h"

#include <cwchar>

#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "HVServices/IUIDatabase.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/FindDuplicatesSpec.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IPrefsService.h"
#include "Refloom/IRecordListExtension.h"
#include "app/core/Controllers/ErrorToResource.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/SortSpec.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace Controller {

namespace {

// An empty string stands for a null list, a failed read and a null key alike. Resolve relies on
// this: an empty first key makes it pass over the members that follow.
std::string keyAt(HVServices::IRecordList* list, std::int64_t index) {
  Ovalith::CBasePtr<HVServices::IString> key;
  if (!list || list->GetRecordKey(index, key.Out()) != 0 || !key) return {};
  return key->c_str();
}

// A failed lookup counts as not contained, which makes Resolve begin a new set at that key.
bool contains(Refloom::IRecordListExtension* lists, HVServices::IRecordList* list,
              const std::string& key) {
  bool found = false;
  return lists->Contains(list, key.c_str(), &found) == 0 && found;
}

// The duplicate settings: the application's, else author, year, title and type.
Refloom::FindDuplicatesSpec duplicateSettings() {
  Refloom::FindDuplicatesSpec spec;
  Refloom::IPrefsService* prefs = GetPrefsService();
  // The stored settings count only when they name at least one field; a successful read with count
  // 0 still falls through to the defaults.
  if (prefs && prefs->raw_GetFindDuplicates(&spec) == 0 && spec.count > 0) return spec;
  // Clears what the read above may have left, because the loop below appends from count 0 and must
  // end with exactly four fields.
  spec = {};
  spec.match = true;
  using HVServices::Fields;
  for (HVServices::FieldID field : {Fields::kAuthor, Fields::kYear, Fields::kTitle, Fields::kType})
    spec.fields[spec.count++] = field;
  return spec;
}

}  // namespace

void CFindDuplicatesController::Menu(std::int64_t menuId, bool) {
  if (menuId == MenuId::kFindDuplicates) Run();
}

bool CFindDuplicatesController::IsMenuEnabled(std::int64_t menuId, bool, std::wstring&,
                                              std::int64_t&) {
  if (menuId != MenuId::kFindDuplicates) return false;
  // One reference cannot have a duplicate, and resolving moves references to the trash, so a list
  // of two or more outside the trash and a writable library are needed.
  return get_showing_count() >= 2 && !is_trash_active() && !send_library_is_read_only();
}

// The message carries pointers to the caller's title and field list, so both must outlive the
// dialog. An exception is answered as kCancel, which ends the walk in Resolve without discarding
// either reference of this pair.
std::int64_t CFindDuplicatesController::send_resolve_duplicates(
    HVServices::IRecordList* pair, const std::wstring& title,
    const std::vector<HVServices::FieldID>& differing) {
  try {
    return send_show_dialog(ResolveDuplicatesMsg{pair, &title, &differing});
  } catch (...) {
    Common::LogCaught();
    return kCancel;
  }
}

HVServices::HVResult CFindDuplicatesController::Find(
    const std::wstring& locale, HVServices::IRecordList* list,
    Ovalith::CBasePtr<HVServices::IRecordList>& later) {
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  if (!lists) return HVServices::kErrGeneric;
  const Refloom::FindDuplicatesSpec spec = duplicateSettings();
  SortSpec sort;
  sort.maxKeys = Refloom::FindDuplicatesSpec::kMaxFields;
  sort.locale = locale;
  // Both limits are needed: count comes from the settings, and kMaxFields stops the loop if count
  // is larger.
  for (std::int32_t i = 0; i < spec.count && i < Refloom::FindDuplicatesSpec::kMaxFields; ++i)
    sort.AppendField(spec.fields[i], true);
  // The progress service is passed from 1001 references on; with 1000 the pointer is null.
  HVServices::IProgress* progress =
      list->GetCount() >= kProgressFrom ? GetProgressService() : nullptr;
  return lists->FindDuplicates(list, 0, sort.GetXML().c_str(), later.Out(), 0, spec.match ? 5 : 0,
                               progress);
}

void CFindDuplicatesController::Run() {
  try {
    Ovalith::CBasePtr<HVServices::IDatabase> database;
    Refloom::IRecordListExtension* lists = GetRecordListExtension();
    if (!send_get_database(database) || !lists) return;
    // Sets come in the order the library's list is sorted in, so they follow its locale.
    Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
    Ovalith::CBasePtr<HVServices::IString> sortLocale;
    if (!extension || extension->GetSortLocale(database.get(), sortLocale.Out()) != 0 ||
        !sortLocale)
      return;
    Ovalith::CBasePtr<HVServices::IRecordList> showing;
    if (!get_showing_list(showing)) return;
    // An answer of 0 ends the command before anything is compared, so the search does not run on
    // records whose edits were not saved.
    if (send_save_modified_records(showing.get()) == 0) return;

    Ovalith::CBasePtr<HVServices::IRecordList> duplicates, later;
    // Find is given this copy, which then becomes the group on show, so the showing list itself is
    // not handed over.
    if (lists->Copy(showing.get(), duplicates.Out()) != 0) return;
    const HVServices::HVResult code =
        Find(pf::utf8ToWideReplacing(sortLocale->c_str()), duplicates.get(), later);
    // A cancel ends quietly; other failures are shown to the user.
    if (code == HVServices::kErrCancelled) return;
    if (code != 0) {
      std::int32_t answer = 0;
      (void)DisplayError(ErrorToResource(code), answer, 1);
      return;
    }
    if (!later || later->GetCount() == 0) {
      std::int32_t answer = 0;
      (void)DisplayMessage(kNoDuplicatesMessage, answer, 1);
      return;
    }
    std::wstring groupName;
    if (!LoadString(kDuplicatesGroupName, groupName)) return;
    (void)display_as_autogroup(groupName, duplicates.get(), kDuplicatesIcon, kDuplicatesIconLarge,
                               nullptr);
    send_display_list(duplicates.get(), nullptr, false);

    // Resolve walks "duplicates" by index while it removes keys from this second copy, so the
    // positions it walks do not shift.
    Ovalith::CBasePtr<HVServices::IRecordList> remaining;
    if (lists->Copy(duplicates.get(), remaining.Out()) != 0) return;
    (void)Resolve(duplicates.get(), later.get(), remaining.get());

    (void)display_as_autogroup(groupName, remaining.get(), kDuplicatesIcon, kDuplicatesIconLarge,
                               nullptr);
    // The result of Resolve is not looked at: after a cancel, too, the group and the list are
    // shown again without the references settled so far.
    send_display_list(remaining.get(), later.get(), false);
    // With all sets settled the automatic group would be empty, so it is deleted by the name it
    // was shown under.
    if (remaining->GetCount() == 0) {
      Ovalith::CBasePtr<HVServices::IUIDatabase> ui;
      if (database->GetUIDatabase(ui.Out()) == 0 && ui)
        (void)ui->DeleteAutoGroup(pf::wideToUtf8Replacing(groupName).c_str());
    }
  } catch (...) {
    Common::LogCaught();
  }
}

// Walks the sets in list order with one kept reference compared to each following member. For a
// set A, B, C the title numbers are 1, 2, 3; keeping A gives 1, 3, 2 for A and C, while keeping B
// gives 2, 3, 2 for B and C. Returns false when the lists cannot be made or the user cancels.
bool CFindDuplicatesController::Resolve(HVServices::IRecordList* duplicates,
                                        HVServices::IRecordList* later,
                                        HVServices::IRecordList* remaining) {
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  Ovalith::CBasePtr<HVServices::IRecordList> pair, set, trash;
  if (!lists || !create_record_list(pair) || !create_record_list(set) || !create_record_list(trash))
    return false;
  std::wstring format;
  // The fallback takes the same three long values as the loaded title, in the same order: kept
  // number, compared number, set size.
  if (!LoadString(kSetCountTitle, format)) format = L"%ld %ld %ld";

  std::string kept;
  std::int64_t keptNumber = 1, comparedNumber = 2, setSize = 1;
  bool completed = true;
  const std::int64_t count = duplicates->GetCount();
  for (std::int64_t i = 0; i < count && completed; ++i) {
    const std::string key = keyAt(duplicates, i);
    if (!contains(lists, later, key)) {
      // The first reference of a new set.
      kept = key;
      (void)set->RemoveAll();
      keptNumber = 1;
      comparedNumber = 2;
      setSize = 1;
      continue;
    }
    if (kept.empty()) continue;
    // The size is still 1 only at the first comparison of a set, so the members are counted once.
    // The count runs from here to the first key not in "later", and the keys go into "set" in case
    // the user skips.
    if (setSize == 1)
      for (std::int64_t j = i; j < count; ++j) {
        const std::string member = keyAt(duplicates, j);
        if (!contains(lists, later, member)) break;
        (void)set->AddRecordKey(member.c_str());
        ++setSize;
      }
    (void)pair->AddRecordKey(kept.c_str());
    (void)pair->AddRecordKey(key.c_str());
    wchar_t title[1024];
    std::swprintf(title, 1024, format.c_str(), static_cast<long>(keptNumber),
                  static_cast<long>(comparedNumber), static_cast<long>(setSize));
    std::vector<HVServices::FieldID> differing;
    (void)find_record_field_differences(pair.get(), differing, false);
    const std::int64_t choice = send_resolve_duplicates(pair.get(), title, differing);
    (void)pair->RemoveAll();
    switch (choice) {
      case kKeepFirst:
        (void)trash->AddRecordKey(key.c_str());
        // Two left means this choice leaves a single reference, no longer a duplicate, so both
        // leave the remaining list. With three or more only the discarded one goes and the size
        // drops by one.
        if (setSize == 2) {
          (void)remaining->RemoveRecordKey(kept.c_str());
          (void)remaining->RemoveRecordKey(key.c_str());
        } else {
          (void)remaining->RemoveRecordKey(key.c_str());
          --setSize;
        }
        (void)set->RemoveRecordKey(kept.c_str());
        (void)set->RemoveRecordKey(key.c_str());
        ++comparedNumber;
        break;
      case kKeepSecond:
        (void)trash->AddRecordKey(kept.c_str());
        if (setSize == 2) {
          (void)remaining->RemoveRecordKey(kept.c_str());
          (void)remaining->RemoveRecordKey(key.c_str());
        } else {
          (void)remaining->RemoveRecordKey(kept.c_str());
          --setSize;
        }
        (void)set->RemoveRecordKey(kept.c_str());
        (void)set->RemoveRecordKey(key.c_str());
        // The second reference takes over as the kept one, with its own number, and is what the
        // next member is compared to.
        kept = key;
        keptNumber = comparedNumber;
        ++comparedNumber;
        break;
      // Taking the members out of "later" is what ends the set: on the next turns their keys are
      // no longer found there, so each one only resets the state. They stay in the remaining list.
      case kSkip:
        // The rest of the set counts as sets of one and is asked no more.
        (void)later->RemoveList(set.get());
        break;
      // Cancel, or an answer not listed above, ends the loop; the choices made before it stand.
      default:
        completed = false;
        break;
    }
  }
  // What was discarded goes to the trash, also after a cancel.
  if (trash->GetCount() > 0) {
    (void)send(AddToTrashMsg{trash.get(), true});
  }
  return completed;
}

}  // namespace Controller
