#pragma once

#include <string>
#include <vector>

#include "HVServices/IDatabaseList.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"

namespace Refloom {
class INotifyChangedRecord;
}
namespace pf {
class PopUpButton;
}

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
