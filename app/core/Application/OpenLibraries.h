#pragma once

#include "HVServices/IDatabaseList.h"
#include "Ovalith/CBasePtr.h"

namespace HVServices {
class IDatabase;
}  // namespace HVServices

// The engine's open libraries, and the PDF text cache of a record of one of them.

// The engine's list of open libraries; empty before the engine is loaded.
Ovalith::CBasePtr<HVServices::IDatabaseList> GetOpenDatabases();

// Refreshes the text cache of one record's PDF files; reports nothing.
void UpdatePDFTextCache(HVServices::IDatabase* database, const char* recordId, bool permitProgress);
