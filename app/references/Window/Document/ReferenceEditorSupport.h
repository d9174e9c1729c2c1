#pragma once

#include <string>
#include <vector>

#include "HVServices/IDatabaseList.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "pf/ui/Range.h"

namespace Refloom {
class INotifyChangedRecord;
}
namespace pf {
class PopUpButton;
class String;
class TextView;
}  // namespace pf

// What the reference window and the reference panel share of their editing.

// The title a reference's editors show: its temporary citation without the citation's own
// opening and closing delimiters (as long as the user's delimiter preferences are), empty
// when the engine gives no text or one shorter than both delimiters.
std::wstring referenceCitationTitle(HVServices::IRecordList* list);
// A new list of the library holding just the record; null when it cannot be made.
Ovalith::CBasePtr<HVServices::IRecordList> recordListOfRecord(HVServices::IDatabaseList* dbList,
                                                              const std::string& recordID);
// The engine's changed-record notice (told which record an editor shows and saved); null
// without an engine.
Refloom::INotifyChangedRecord* changedRecordNotifier();
// Fills each pop-up (none skipped) with the reference types a user may choose, each item
// tagged with its type's id; an engine failure leaves the types added so far.
void fillReferenceTypeMenus(const std::vector<pf::PopUpButton*>& menus);

// Puts terms chosen from a term list into the field being edited, through the editor's own
// change path where it has one (so the field limit holds and the row is marked changed),
// then selects `range`. Nothing happens without a field or when the change is refused.
void insertTermsIntoField(pf::TextView* field, const pf::String& text, pf::Range range);
