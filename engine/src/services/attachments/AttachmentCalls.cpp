/*
 * Makes the attachment objects that callers receive through interface pointers: a record's
 * attachments, a library's companion database, and its PDF and image collections. Each call checks
 * and nulls its out pointer, makes sure the library's store can be had, then creates the object
 * and passes it out through HandOut. The installer at the end registers the PDF file, groups and
 * group stamp services on a request.
 */
#include "engine/src/services/attachments/AttachmentCalls.h"

#include <memory>

#include "HVServices/ServiceIds.h"
#include "engine/src/services/attachments/CImageCollection.h"
#include "engine/src/services/attachments/CPdfCollection.h"
#include "engine/src/services/attachments/CPdfFileService.h"
#include "engine/src/services/attachments/CRecordAttachments.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CIdleExtension.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/groups/CGroupRecordStamps.h"
#include "engine/src/services/groups/CGroupsExtension.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CUIDatabase.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"

namespace ozcore {

namespace {

template <class Made>
HVServices::HVResult HandOut(Made* made, auto** out) {
  // This reference belongs to the caller. `made` must not be null.
  made->AddRef();
  *out = made;
  return HVServices::kNoError;
}

// Gives null both for a null pointer and for an IDatabase that is not a CDatabase, so callers
// report the two cases with the same error.
CDatabase* DatabaseOf(HVServices::IDatabase* database) {
  return dynamic_cast<CDatabase*>(database);
}

}  // namespace

HVServices::HVResult AttachmentCalls::RecordAttachments(
    CDatabase& database, const char* key, HVServices::IRecordAttachments** attachments) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    // The out pointer is nulled before anything else can fail, so after a later error the caller
    // finds null there and not a stale pointer.
    if (!attachments)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No attachments out.");
    *attachments = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = database.Store(lib)) return rc;
    OZ::Store::RecNo recno = 0;
    // The key is turned into a record number first, because the record table is read by number.
    if (HVServices::HVResult rc = database.NumberOf(key, recno)) return rc;
    OZ::Store::RecordData record;
    if (HVServices::HVResult rc = CEngineCall::Result(lib->records().read(recno, record)))
      return rc;
    // A field the record lacks comes back as null and is passed on as an empty string. A record
    // with a figure but no file attachments thus yields an object made from "" and the figure's
    // text, not an error.
    const auto* links = record.field(OZ::Store::Fields::kFileAttachments);
    const auto* figure = record.field(OZ::Store::Fields::kFigure);
    return HandOut(
        CRecordAttachments::Create(links ? links->text() : std::wstring(),
                                   figure ? figure->text() : std::wstring(), lib->dataFolder()),
        attachments);
  });
}

HVServices::HVResult AttachmentCalls::UIDatabase(CDatabase& database,
                                                 HVServices::IUIDatabase** uiDatabase) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!uiDatabase) return CEngineCall::Fail(HVServices::kErrNullParameter, "No companion out.");
    *uiDatabase = nullptr;
    OZ::Store::Library* lib = nullptr;
    // The store itself is not used here; asking for it ends the call with the database's own error
    // before an object is made.
    if (HVServices::HVResult rc = database.Store(lib)) return rc;
    return HandOut(CUIDatabase::Create(database), uiDatabase);
  });
}

HVServices::HVResult AttachmentCalls::PdfCollection(HVServices::IDatabase* database,
                                                    Refloom::IPdfCollection** files) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!files) return CEngineCall::Fail(HVServices::kErrNullParameter, "No collection out.");
    *files = nullptr;
    // The collection is built on the concrete CDatabase, so the interface pointer has to be cast
    // back before the store can be asked for.
    CDatabase* db = DatabaseOf(database);
    if (!db) return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given.");
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = db->Store(lib)) return rc;
    return HandOut(CPdfCollection::Create(*db), files);
  });
}

HVServices::HVResult AttachmentCalls::ImageCollection(
    HVServices::IDatabase* database, Refloom::IImageCollection** figures) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!figures) return CEngineCall::Fail(HVServices::kErrNullParameter, "No collection out.");
    *figures = nullptr;
    CDatabase* db = DatabaseOf(database);
    if (!db) return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given.");
    OZ::Store::Library* lib = nullptr;
    // As in PdfCollection, only the result matters: a nonzero code is returned as it is and
    // `figures` stays null.
    if (HVServices::HVResult rc = db->Store(lib)) return rc;
    return HandOut(CImageCollection::Create(*db), figures);
  });
}

void InstallAttachmentServices(CRequest& request) {
  request.AddService(HVServices::ExtensionID::kPdfFile, std::make_unique<CPdfFileService>());
  auto* groups =
      request.AddService(HVServices::ExtensionID::kGroups, std::make_unique<CGroupsExtension>());
  // Closed groups are dropped at idle time, not at the moment they close. The handler keeps a bare
  // pointer, so the extension must outlive the handler's last run.
  request.Idle().AddHandler([groups] { groups->DropClosed(); });
  request.AddService(HVServices::ExtensionID::kGroupStamps, std::make_unique<CGroupRecordStamps>());
}

}  // namespace ozcore
