#pragma once

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IFormatService.h"
#include "HVServices/IGeneralService.h"
#include "HVServices/IProgress.h"
#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IRegisterService.h"
#include "HVServices/IRequest.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IAttachmentsCursorExtension.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IDatabaseScrap.h"
#include "Refloom/IFilterService.h"
#include "Refloom/IFormatRecordListService.h"
#include "Refloom/INotifyChangedStylesService.h"
#include "Refloom/IPdfFileService.h"
#include "Refloom/IPrefsService.h"
#include "Refloom/IRecordFigureExtension.h"
#include "Refloom/IRecordListExtension.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/IRemoteDatabase.h"
#include "Refloom/ISpecialTransformService.h"
#include "Refloom/ITermLists.h"
#include "Refloom/IUIServicesExtension.h"
#include "Refloom/IWordListService.h"

// The engine's request object once the engine is loaded (never released).
extern HVServices::IRequest* gGetRequestPointer;
// The engine bundle's file name in the application's resources.
extern const char* const ozCoreName;

// The request object, or null before the engine is loaded.
HVServices::IRequest* GetRequest();

// One accessor per engine service. Each answers the engine's object, borrowed
// (no reference added), or null when the engine is not loaded or the id is not
// available.
HVServices::IDatabaseService* GetDatabaseService();
HVServices::IFormatService* GetFormatService();
HVServices::IGeneralService* GetGeneralService();
HVServices::IProgress* GetProgressService();
Refloom::IRecordParser* GetRecordParser();
HVServices::IReferenceType* GetRefTypeService();
Refloom::IDatabaseExtension* GetDatabaseExtension();
Refloom::IUIServicesExtension* GetUIServiceExtension();
Refloom::IRecordListExtension* GetRecordListExtension();
Refloom::IFilterService* GetFilterService();
Refloom::IConnectionService* GetConnectionService();
Refloom::IRemoteDatabases* GetRemoteDatabases();
Refloom::ISpecialTransformService* GetTransformService();
Refloom::IWordListService* GetWordListService();
Refloom::IFormatRecordListService* GetFormatRecordListService();
Refloom::IPrefsService* GetPrefsService();
HVServices::IRegisterService* GetRegisterService();
Refloom::IPdfFileService* GetPdfFileService();
Refloom::IRecordFigureExtension* GetRecordFigureExtension();
Refloom::IAttachmentsCursorExtension* GetAttachmentsCursorExtension();

// These two store the object with a reference of the caller's own.
void GetDatabaseScrap(Ovalith::CBasePtr<Refloom::IDatabaseScrap>& scrap);
void GetNotifyChangedStylesService(
    Ovalith::CBasePtr<Refloom::INotifyChangedStylesService>& service);

// The engine's reference-type table, owned: the one way the window side gets it. Null when
// there is none, and then `why` (when given) says why: kErrNotImplemented before the engine
// is loaded, the engine's own code, or kErrGeneric for an empty answer; else it is 0.
Ovalith::CBasePtr<HVServices::IReferenceTypeTable> GetReferenceTypeTable(
    HVServices::HVResult* why = nullptr);

// The term lists of a library, owned. Throws (as a short) 23000 for a null
// library or an empty answer, and the engine's code when it fails.
Ovalith::CBasePtr<Refloom::ITermLists> GetTermLists(HVServices::IDatabase* database);

namespace Common {
// The database service, cached with a reference on the first call after the
// engine is loaded; null (and nothing cached) before.
HVServices::IDatabaseService* GetDatabaseService();
}  // namespace Common
