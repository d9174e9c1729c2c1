#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/library/ImportSpec.h"
#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Value.h"

namespace Controller {

class CFindDuplicatesController;
class CImportController;
class CRecordUpdateController;

// One open library's controllers where there is no library window: the import and
// find-duplicates controllers run as they do under a window, while this object stands
// in for the library controller (the broadcast requests: the user database, automatic
// groups written into the library, references moved to the trash) and for the window
// (the shown list is every reference; dialogs answer through the callbacks below).
// What the controllers say to the user is kept in `alerts`. Used by the program's
// --import and by the controllers' tests.
class HeadlessLibrary : public pf::Object {
 public:
  explicit HeadlessLibrary(Ovalith::CBasePtr<HVServices::IDatabase> library);
  ~HeadlessLibrary() override;

  // An import request as the library window sends it (ImportMsg); answers the
  // number of references imported.
  std::int64_t Import(const ImportSpec& spec);
  // The PDF auto-import of the watched folder (BusMsg::kPdfAutoImport); answers 1 when its
  // PDFs are being read on the global queue, after which the main queue imports them
  // (Importer().AutoImportReading(), AutoImported()).
  std::int64_t PdfAutoImport();
  // The Find Duplicates command (MenuId::kFindDuplicates), and whether it is enabled.
  void FindDuplicates();
  bool CanFindDuplicates();

  // Find Reference Updates (MenuId::kRecordUpdate) for the references of `selection`, and
  // whether it is enabled.
  void FindReferenceUpdates();
  bool CanFindReferenceUpdates();

  CImportController& Importer();
  CRecordUpdateController& Updater();
  HVServices::IDatabase* Library() const { return m_library.get(); }

  // The duplicates dialog (DialogId::kResolveDuplicates): 2 keep the first, 3 keep the second, 1
  // skip, 0 cancel. Without one every set is skipped.
  std::function<std::int64_t(HVServices::IRecordList* pair, const std::wstring& title,
                             const std::vector<HVServices::FieldID>& differing)>
      resolveDuplicates;
  // Libraries opened on request (the duplicates library): by default the engine opens them.
  std::function<Ovalith::CBasePtr<HVServices::IDatabase>(const std::wstring& path)> openLibrary;

  // The log-in dialog (DialogId::kLogin): the kind (1 a web site, 2 a proxy), the address and
  // realm; fills the user name and password and answers true, or false for Cancel. Without
  // one the log-in is cancelled.
  std::function<bool(std::int64_t kind, const std::wstring& address, const std::wstring& realm,
                     std::wstring& user, std::wstring& password)>
      logIn;

  // The review of a reference's update (DialogId::kRecordUpdate): the found record and the
  // reference, the differing fields, the reference's place in the run and the run's size;
  // answers the dialog's result. Without one every reference is skipped.
  std::function<std::int64_t(HVServices::IRecordList* pair,
                             const std::vector<HVServices::FieldID>& differing,
                             std::int64_t current, std::int64_t total)>
      reviewUpdate;
  // The record keys of the selected references, in order.
  std::vector<std::string> selection;
  // Confirmation notices shown (ConfirmDialogMsg), by kind.
  std::vector<std::int32_t> notices;

  // Alert texts, in order.
  std::vector<std::wstring> alerts;
  // Dialogs asked for (ShowDialogMsg), by id.
  std::vector<std::int64_t> dialogs;
  // Lists the window was asked to show (DisplayListMsg) with their selections' sizes.
  struct Shown {
    std::int64_t count = 0;
    std::int64_t selected = 0;
  };
  std::vector<Shown> shown;
  // The sizes of the lists handed to Find Full Text (FindFullTextMsg) and to the search for
  // missing links (FindMissingLinksMsg), in order.
  std::vector<std::int64_t> fullTextSearches;
  std::vector<std::int64_t> missingLinkSearches;

  std::int64_t handleControllerMessage(const pf::Value& message);
  const pf::MethodTable& methods() const override;

 private:
  class StandIn;
  template <class T>
  class Imp;

  Ovalith::CBasePtr<HVServices::IDatabase> m_library;
  std::unique_ptr<StandIn> m_standIn;
  std::unique_ptr<CRecordUpdateController> m_importer;
  std::unique_ptr<CFindDuplicatesController> m_duplicates;
};

}  // namespace Controller
