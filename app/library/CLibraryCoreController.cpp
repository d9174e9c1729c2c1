/*
 * Wraps the requests of library sub-controllers as typed calls over Message, which carries only a
 * code and a vector of 64-bit integers. Inputs go into the vector by position, with pointers
 * turned into numbers by address(); an object that comes back is read from the last element by
 * pointerAt() and attached to the caller's smart pointer. The other methods work directly on the
 * engine: they create lists, read a library's title and compare two records field by field.
 * Exceptions from either kind of work end here as false or 0.
 */
#include "app/library/CLibraryCoreController.h"

#include <filesystem>

#include "HVServices/FieldIds.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/IUIDatabase.h"
#include "HVServices/IWideString.h"
#include "HVServices/RefTypeIds.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Services/EngineServices.h"
#include "pf/TextConversion.h"

namespace Controller {

namespace {

// The vector must not be empty, since back() on an empty one is undefined; callers test its size
// first. Nothing checks the type, so T must be what the answering side stored.
template <class T>
T* pointerAt(const ParameterVector& v) {
  return reinterpret_cast<T*>(static_cast<std::intptr_t>(v.back()));
}

// The number keeps nothing alive: whatever p points to must last until Message has returned, which
// is why the callers use locals or their own arguments.
template <class T>
std::int64_t address(T* p) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

// A null record, a failed read and a missing text all give an empty string, so two records that
// both lack a field compare equal in it.
std::wstring fieldText(Refloom::IParsedRecord* record, HVServices::FieldID field) {
  Ovalith::CBasePtr<HVServices::IWideString> text;
  if (!record || record->GetFieldText(field, text.Out()) != 0 || !text) return {};
  return text->c_str();
}

}  // namespace

bool CLibraryCoreController::send_get_user_database(
    Ovalith::CBasePtr<HVServices::IDatabase>& database) {
  try {
    ParameterVector v;
    // Two elements are required, so a vector holding a single one is not taken for an answer.
    if (Message(kGetUserDatabase, &v, false) == 0 || v.size() < 2) return false;
    database.Attach(pointerAt<HVServices::IDatabase>(v));
    return static_cast<bool>(database);
  } catch (...) {
    return false;
  }
}

bool CLibraryCoreController::send_get_database(Ovalith::CBasePtr<HVServices::IDatabase>& database) {
  try {
    ParameterVector v;
    if (Message(kGetDatabase, &v, false) == 0 || v.size() < 2) return false;
    database.Attach(pointerAt<HVServices::IDatabase>(v));
    return static_cast<bool>(database);
  } catch (...) {
    return false;
  }
}

bool CLibraryCoreController::get_showing_list(Ovalith::CBasePtr<HVServices::IRecordList>& list) {
  try {
    ParameterVector v;
    if (Message(kGetShowingList, &v, false) == 0 || v.empty()) return false;
    list.Attach(pointerAt<HVServices::IRecordList>(v));
    return static_cast<bool>(list);
  } catch (...) {
    return false;
  }
}

std::int64_t CLibraryCoreController::get_showing_count() {
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  return get_showing_list(list) ? list->GetCount() : 0;
}

bool CLibraryCoreController::is_trash_active() {
  try {
    ParameterVector v;
    // Three elements are needed because v[2] is read below. Both values must fit; the group id
    // alone does not decide.
    if (Message(kDisplayedGroup, &v, false) == 0 || v.size() < 3) return false;
    // After the sender: the set code, the group id, the group controller.
    return v[1] == 5 && v[2] == -4;
  } catch (...) {
    return false;
  }
}

bool CLibraryCoreController::send_library_is_read_only() {
  try {
    // The answer is the return value itself, so no vector is passed. False also covers a request
    // that nobody answered.
    return Message(kLibraryIsReadOnly, nullptr, false) != 0;
  } catch (...) {
    return false;
  }
}

std::int64_t CLibraryCoreController::send_find_missing_links(HVServices::IRecordList* list) {
  try {
    ParameterVector v{address(list)};
    return Message(kFindMissingLinks, &v, false);
  } catch (...) {
    return 0;
  }
}

std::int64_t CLibraryCoreController::send_find_full_text(HVServices::IRecordList* list) {
  try {
    ParameterVector v{address(list)};
    return Message(kFindFullText, &v, false);
  } catch (...) {
    return 0;
  }
}

void CLibraryCoreController::send_display_list(HVServices::IRecordList* list,
                                               HVServices::IRecordList* selection, bool sort) {
  try {
    // The receiver tells these apart by position only, so their order is part of the request.
    ParameterVector v{address(list), address(selection), sort ? 1 : 0};
    (void)Message(kDisplayList, &v, false);
  } catch (...) {
  }
}

std::int64_t CLibraryCoreController::send_save_modified_records(HVServices::IRecordList* list) {
  try {
    ParameterVector v{address(list)};
    return Message(kSaveModifiedRecords, &v, false);
  } catch (...) {
    return 0;
  }
}

bool CLibraryCoreController::send_request_another_library(
    bool createNew, Ovalith::CBasePtr<HVServices::IDatabase>& database, const std::wstring& path) {
  try {
    // The vector carries a non-const address, so the receiver gets a local copy and cannot change
    // the caller's path.
    std::wstring copy = path;
    ParameterVector v{createNew ? 1 : 0, address(&copy)};
    // The two inputs fill two elements, so an answer makes three. Without this test, back() would
    // be the address of `copy`, and that would be attached as a database.
    if (Message(kRequestAnotherLibrary, &v, false) == 0 || v.size() < 3) return false;
    database.Attach(pointerAt<HVServices::IDatabase>(v));
    return static_cast<bool>(database);
  } catch (...) {
    return false;
  }
}

std::int64_t CLibraryCoreController::send_show_dialog(std::int64_t dialogId) {
  try {
    // The receiver sees a bare number, so the pointer must have the very type it is cast back to;
    // with more than one base class, `this` may have a different address.
    ParameterVector v{dialogId, address(AsBaseController())};
    return Message(kShowDialog, &v, false);
  } catch (...) {
    return 0;
  }
}

bool CLibraryCoreController::display_as_autogroup(const std::wstring& name,
                                                  HVServices::IRecordList* list,
                                                  std::int64_t smallIcon, std::int64_t largeIcon,
                                                  HVServices::IDatabase* database) {
  try {
    // With a database the group is written straight into it, and a failure there is final: the
    // broadcast below is not tried as a second way.
    if (database) {
      Ovalith::CBasePtr<HVServices::IUIDatabase> ui;
      if (database->GetUIDatabase(ui.Out()) != 0 || !ui) return false;
      return ui->CreateAutoGroup(pf::wideToUtf8Replacing(name).c_str(), list, smallIcon,
                                 largeIcon) == 0;
    }
    std::wstring copy = name;
    ParameterVector v{address(&copy), address(list), smallIcon, largeIcon};
    // Shown only when the group controller took it.
    return Message(kDisplayAsAutogroup, &v, false) > 0;
  } catch (...) {
    return false;
  }
}

bool CLibraryCoreController::create_record_list(Ovalith::CBasePtr<HVServices::IRecordList>& list) {
  try {
    HVServices::IDatabaseService* service = GetDatabaseService();
    return service && service->CreateRecordList(list.Out()) == 0 && list;
  } catch (...) {
    return false;
  }
}

bool CLibraryCoreController::get_database_title(HVServices::IDatabase* database,
                                                std::wstring& title) {
  try {
    Ovalith::CBasePtr<HVServices::IString> path;
    if (!database || database->GetPath(path.Out()) != 0 || !path) return false;
    // The extension stays: "/x/Books.ozk" gives "Books.ozk". A path ending in a separator has no
    // file name, and the answer is then false.
    title = pf::utf8ToWideReplacing(std::filesystem::path(path->c_str()).filename().string());
    return !title.empty();
  } catch (...) {
    return false;
  }
}

// Compares the records at positions 0 and 1 of the list. Differences are appended to `fields`,
// which is not cleared first, so a caller wanting only these must pass it empty. False means
// either that no difference was found or that a step failed.
bool CLibraryCoreController::find_record_field_differences(HVServices::IRecordList* pair,
                                                           std::vector<HVServices::FieldID>& fields,
                                                           bool onlyWhereFirstHasText) {
  try {
    Refloom::IRecordParser* parser = GetRecordParser();
    HVServices::IReferenceType* types = GetRefTypeService();
    if (!pair || !parser || !types) return false;
    Ovalith::CBasePtr<Refloom::IParsedRecord> first, second;
    if (parser->ParseRecordAt(pair, 0, first.Out()) != 0 ||
        parser->ParseRecordAt(pair, 1, second.Out()) != 0)
      return false;
    Ovalith::CBasePtr<HVServices::IReferenceTypeTable> table;
    Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> generic;
    if (types->GetReferenceTypeTable(table.Out()) != 0 ||
        table->GetTypeByID(HVServices::RefTypes::kGeneric, generic.Out()) != 0)
      return false;
    bool any = false;
    HVServices::FieldID field = 0;
    if (types->GetFirstListField(generic.get(), &field) != 0) return false;
    // The generic type supplies the fields whatever the types of the two records are; field 0
    // marks the end of its list.
    while (field != 0) {
      if (field != HVServices::Fields::kFileAttachments && field != HVServices::Fields::kFigure) {
        const std::wstring a = fieldText(first.get(), field);
        const std::wstring b = fieldText(second.get(), field);
        // With onlyWhereFirstHasText, an empty first text against "x" is skipped, while "x"
        // against an empty second text is still reported.
        if (a != b && !(onlyWhereFirstHasText && a.empty())) {
          fields.push_back(field);
          any = true;
        }
      }
      HVServices::FieldID next = 0;
      // A failure here ends the walk but keeps the differences found so far.
      if (types->GetNextListField(generic.get(), field, &next) != 0) break;
      field = next;
    }
    return any;
  } catch (...) {
    return false;
  }
}

// One call replaces one occurrence: "%1 of %2" with "%1" and "3" becomes "3 of %2". Each call
// searches from the start of the text, so values put in earlier are searched too, and "%1" would
// also match the beginning of "%10".
bool CLibraryCoreController::replace_placeholder(const std::wstring& placeholder,
                                                 const std::wstring& value, std::wstring& text) {
  const std::size_t at = text.find(placeholder);
  if (at == std::wstring::npos) return false;
  text.replace(at, placeholder.size(), value);
  return true;
}

}  // namespace Controller
