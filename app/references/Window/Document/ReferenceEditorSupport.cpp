/*
 * Helper functions for the reference editor: one makes a title from a record list, one makes a
 * list from a record ID, and the others look up the change notifier, fill the type menus and put
 * terms into a text field. They keep no state of their own and ask for the engine's services on
 * each call. When the engine gives nothing, the caller gets an empty title, a null pointer or
 * shorter menus, so results must be tested before use.
 */
#include "app/references/Window/Document/ReferenceEditorSupport.h"

#include <cwchar>

#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IRequest.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/INotifyChangedRecord.h"
#include "Refloom/IRecordListExtension.h"
#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "foundation/Common/Preferences.h"
#include "pf/String.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextView.h"

// The delimiters are cut off by length alone, without comparing them with the text. With "{" and
// "}" set, "{Smith, 2001}" becomes "Smith, 2001".
std::wstring referenceCitationTitle(HVServices::IRecordList* list) {
  Refloom::IRecordListExtension* extension = GetRecordListExtension();
  Ovalith::CBasePtr<HVServices::IWideString> text;
  std::wstring title;
  if (list && extension && extension->TextOfRecords(list, text.Out(), nullptr) == 0 && text &&
      text->c_str())
    title = text->c_str();
  const wchar_t* openExpr = Common::Preferences::strOpenExpr;
  const wchar_t* closeExpr = Common::Preferences::strCloseExpr;
  const std::size_t open = openExpr ? std::wcslen(openExpr) : 0;
  const std::size_t close = closeExpr ? std::wcslen(closeExpr) : 0;
  // The size test keeps the unsigned subtraction from wrapping round. A failed lookup leaves the
  // title empty, and that comes back as an empty string here too.
  return title.size() >= open + close ? title.substr(open, title.size() - open - close)
                                      : std::wstring();
}

// Gives a new list holding just this record, or null for an empty ID or when any step fails; a
// list whose record could not be added is not handed out.
Ovalith::CBasePtr<HVServices::IRecordList> recordListOfRecord(HVServices::IDatabaseList* dbList,
                                                              const std::string& recordID) {
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  if (!dbList || recordID.empty() || dbList->CreateRecordList(list.Out()) != 0 || !list ||
      list->AddRecordKey(recordID.c_str()) != 0)
    return {};
  return list;
}

Refloom::INotifyChangedRecord* changedRecordNotifier() {
  HVServices::IRequest* request = GetRequest();
  return request ? static_cast<Refloom::INotifyChangedRecord*>(
                       request->GetExtension(HVServices::ExtensionID::kNotifyChangedRecord))
                 : nullptr;
}

void fillReferenceTypeMenus(const std::vector<pf::PopUpButton*>& menus) {
  // Emptied before the table is asked for, so without a table the menus end up empty rather than
  // with old types.
  for (pf::PopUpButton* menu : menus)
    if (menu) menu->removeAllItems();
  HVServices::HVResult why = 0;
  auto types = GetReferenceTypeTable(&why);
  if (!types) return;
  try {
    for (std::int32_t i = 0; i < types->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> type;
      if (types->GetTypeAt(i, type.Out()) != 0 || !type || isHiddenRefType(type.get())) continue;
      Ovalith::CBasePtr<HVServices::IString> name;
      HVServices::FailOnError(type->GetName(name.Out()));
      HVServices::ReferenceTypeID id = 0;
      HVServices::FailOnError(type->GetID(&id));
      const pf::String title = name && name->c_str()
                                   ? pf::String::fromUtf8(name->c_str()).value_or(pf::String())
                                   : pf::String();
      for (pf::PopUpButton* menu : menus) {
        if (!menu) continue;
        menu->addItemWithTitle(title);
        // Hidden types are skipped, so an item's position can differ from its table index: with
        // type 1 hidden, type 2 sits at position 1. The tag identifies the type.
        if (pf::MenuItem* item = menu->lastItem()) item->setTag(id);
      }
    }
  } catch (std::int16_t) {
    // The menus keep the types added so far.
  }
}

// The text replaces the field's current selection; range is what gets selected afterwards, so it
// counts in the changed text. For "abc" put in at caret 5, location 8 with length 0 leaves the
// caret behind it.
void insertTermsIntoField(pf::TextView* field, const pf::String& text, pf::Range range) {
  if (!field) return;
  if (auto* editor = dynamic_cast<OZRefAutoCompleteText*>(field)) {
    if (!editor->changeText(editor->selectedRange(), text)) return;
  } else {
    const pf::Range sel = field->selectedRange();
    // A refusal leaves both text and selection as they were.
    if (!field->shouldChangeTextInRange_replacementString(sel, text)) return;
    field->replaceCharactersInRange_withString(sel, text);
    field->didChangeText();
  }
  field->setSelectedRange(range);
}
