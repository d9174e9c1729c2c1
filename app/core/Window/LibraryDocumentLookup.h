#pragma once

#include "HVServices/IDatabase.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/ITermLists.h"

namespace pf {
class Document;
class PopUpButton;
}  // namespace pf

// The term lists of a document's library (none: the engine accessor is given no library
// and throws 23000). Engine failures throw their code.
Ovalith::CBasePtr<Refloom::ITermLists> GetTermLists(pf::Document* document);
// The open library document whose engine library is that very object, front to back;
// null when none holds it.
pf::Document* IDatabaseToLibraryDocument(HVServices::IDatabase* database);
// One item per open library document, front to back, titled with its window's title
// without the path extension, the document as represented object; the item at index is
// selected when any document is open.
short LoadDBListIntoPopup(pf::PopUpButton& popup, long index);
