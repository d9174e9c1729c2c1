#include "app/library/HeadlessLibrary.h"

#include <utility>

#include "HVServices/IStringImp.h"
#include "HVServices/IUIDatabase.h"
#include "HVServices/IWideStringImp.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CFindDuplicatesController.h"
#include "app/library/controllers/CImportController.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/CRecordUpdateController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "pf/TextConversion.h"

namespace Controller {

// A controller under this object, with what it says to the user kept.
template <class T>
class HeadlessLibrary::Imp : public TMacGeneralControllerImp<T> {
 public:
  explicit Imp(HeadlessLibrary& host) : TMacGeneralControllerImp<T>(&host), m_host(host) {}
  using TMacGeneralControllerImp<T>::DisplayError;
  using TMacGeneralControllerImp<T>::DisplayMessage;
  using TMacGeneralControllerImp<T>::DisplayWarning;
  bool DisplayError(const std::wstring& text, std::int32_t& result, std::int32_t) override {
    return said(text, result);
  }
  bool DisplayMessage(const std::wstring& text, std::int32_t& result, std::int32_t) override {
    return said(text, result);
  }
  bool DisplayWarning(const std::wstring& text, std::int32_t& result, std::int32_t) override {
    return said(text, result);
  }

 private:
  bool said(const std::wstring& text, std::int32_t& result) {
    m_host.alerts.push_back(text);
    result = 1;
    return true;
  }
  HeadlessLibrary& m_host;
};

// The library controller's answers to the requests of its sub-controllers.
class HeadlessLibrary::StandIn : public CLibraryCoreController {
 public:
  void Attach(HeadlessLibrary& host) { m_host = &host; }

  void Initialize(const DatabasePtr&) override {
    for (std::int64_t code :
         {GetUserDatabaseMsg::kCode, GetDatabaseMsg::kCode, BusMsg::kLibraryIsReadOnly,
          PostAutoGroupMsg::kCode, AddToTrashMsg::kCode, FindMissingLinksMsg::kCode,
          DisplayedGroupMsg::kCode, GetSelectedListMsg::kCode})
      Listen(code);
  }

  // Sends a broadcast as the library window's own controller does.
  std::int64_t Send(std::int64_t code, ParameterVector* params) {
    return Message(code, params, false);
  }

  std::int64_t AcceptMessage(std::int64_t code, ParameterVector* params) override {
    HVServices::IDatabase* library = m_host ? m_host->m_library.get() : nullptr;
    switch (code) {
      case GetUserDatabaseMsg::kCode:
      case GetDatabaseMsg::kCode:
        if (!params || !library) return 0;
        GetUserDatabaseMsg::Answer(*params, DatabasePtr(library));
        return 1;
      case BusMsg::kLibraryIsReadOnly:
        return 0;
      case GetSelectedListMsg::kCode: {
        RecordListPtr list;
        if (!params || !m_host || !create_record_list(list)) return 0;
        for (const std::string& key : m_host->selection)
          if (list->AddRecordKey(key.c_str()) != 0) return 0;
        GetSelectedListMsg::Answer(*params, list);
        return 1;
      }
      case DisplayedGroupMsg::kCode:
        // All References of the automatic groups is shown.
        if (params) DisplayedGroupMsg::Answer(*params, Controller::GroupSetPart::kAutomatic, 0, 0);
        return 1;
      case PostAutoGroupMsg::kCode: {
        auto request = PostAutoGroupMsg::Unpack(params);
        Ovalith::CBasePtr<HVServices::IUIDatabase> ui;
        if (!request || !library || library->GetUIDatabase(ui.Out()) != 0 || !ui) return 0;
        return ui->CreateAutoGroup(pf::wideToUtf8Replacing(*request->name).c_str(),
                                   request->records, request->icon, request->iconLarge) == 0
                   ? 1
                   : 0;
      }
      case AddToTrashMsg::kCode: {
        auto request = AddToTrashMsg::Unpack(params);
        if (!request || !library) return 0;
        Ovalith::CBasePtr<HVServices::IRecordList> moved;
        return library->MoveToTrash(request->list, moved.Out(), false) == 0 ? 1 : 0;
      }
      case FindMissingLinksMsg::kCode: {
        auto request = FindMissingLinksMsg::Unpack(params);
        if (!request || !m_host) return 0;
        m_host->missingLinkSearches.push_back(request->list ? request->list->GetCount() : 0);
        return 1;
      }
      default:
        return 0;
    }
  }

 private:
  HeadlessLibrary* m_host = nullptr;
};

HeadlessLibrary::HeadlessLibrary(Ovalith::CBasePtr<HVServices::IDatabase> library)
    : m_library(std::move(library)) {
  m_standIn = std::make_unique<Imp<StandIn>>(*this);
  m_standIn->Attach(*this);
  m_standIn->Initialize(m_library);
  auto importer = std::make_unique<Imp<CRecordUpdateController>>(*this);
  importer->Initialize(m_library);
  m_importer = std::move(importer);
  auto duplicates = std::make_unique<Imp<CFindDuplicatesController>>(*this);
  duplicates->Initialize(m_library);
  m_duplicates = std::move(duplicates);
}

HeadlessLibrary::~HeadlessLibrary() {
  // The controllers go first: they still hold the library's lists.
  m_duplicates.reset();
  m_importer.reset();
  m_standIn.reset();
}

CImportController& HeadlessLibrary::Importer() {
  return *m_importer;
}

CRecordUpdateController& HeadlessLibrary::Updater() {
  return *m_importer;
}

void HeadlessLibrary::FindReferenceUpdates() {
  m_importer->Menu(MenuId::kRecordUpdate, false);
}

bool HeadlessLibrary::CanFindReferenceUpdates() {
  std::wstring title;
  std::int64_t code = -1;
  return m_importer->IsMenuEnabled(MenuId::kRecordUpdate, false, title, code);
}

std::int64_t HeadlessLibrary::Import(const ImportSpec& spec) {
  ImportSpec asked = spec;
  // No window shows the library: the group goes in with the references.
  asked.groupWithImport = true;
  ParameterVector v = ImportMsg{&asked}.Pack();
  if (m_standIn->Send(ImportMsg::kCode, &v) == 0) return 0;
  HVServices::IRecordList* imported = m_importer->ImportedRecords();
  return imported ? imported->GetCount() : 0;
}

std::int64_t HeadlessLibrary::PdfAutoImport() {
  ParameterVector none;
  return m_standIn->Send(BusMsg::kPdfAutoImport, &none);
}

void HeadlessLibrary::FindDuplicates() {
  m_duplicates->Menu(MenuId::kFindDuplicates, false);
}

bool HeadlessLibrary::CanFindDuplicates() {
  std::wstring title;
  std::int64_t code = -1;
  return m_duplicates->IsMenuEnabled(MenuId::kFindDuplicates, false, title, code);
}

std::int64_t HeadlessLibrary::handleControllerMessage(const pf::Value& message) {
  const std::int64_t code = ControllerMessage::Code(message);
  ParameterVector* params = ControllerMessage::Parameters(message);
  switch (code) {
    case WindowShowingListMsg::kCode: {
      Ovalith::CBasePtr<HVServices::IRecordList> all;
      if (!params || !m_library || m_library->GetAllRecords(all.Out()) != 0) return 0;
      WindowShowingListMsg::Answer(*params, all);
      return 1;
    }
    case DisplayListMsg::kCode: {
      auto request = DisplayListMsg::Unpack(params);
      if (!request) return 0;
      shown.push_back({request->list ? request->list->GetCount() : 0,
                       request->selection ? request->selection->GetCount() : 0});
      return 1;
    }
    case SaveModifiedRecordsMsg::kCode:
      return 1;
    case SelectedRecordIdMsg::kCode: {
      Ovalith::CBasePtr<HVServices::IString> key(
          selection.size() == 1 ? HVServices::IStringImp::CreateInstance(selection[0].c_str())
                                : nullptr);
      if (!params || !key) return 0;
      SelectedRecordIdMsg::Answer(*params, key);
      return 1;
    }
    case WindowMsg::kSelectedCount:
      return static_cast<std::int64_t>(selection.size());
    case ConfirmDialogMsg::kCode: {
      auto request = ConfirmDialogMsg::Unpack(params);
      if (!request) return 0;
      notices.push_back(request->kind);
      return 1;
    }
    case FindFullTextMsg::kCode: {
      auto request = FindFullTextMsg::Unpack(params);
      if (!request) return 0;
      fullTextSearches.push_back(request->list ? request->list->GetCount() : 0);
      return 1;
    }
    case RequestAnotherLibraryMsg::kCode: {
      auto request = RequestAnotherLibraryMsg::Unpack(params);
      if (!request) return 0;
      Ovalith::CBasePtr<HVServices::IDatabase> opened;
      if (openLibrary) {
        opened = openLibrary(request->path ? *request->path : std::wstring());
      } else if (HVServices::IDatabaseService* service = GetDatabaseService();
                 service && request->path) {
        (void)service->OpenDatabase(pf::wideToUtf8Replacing(request->path->c_str()).c_str(), 1,
                                    opened.Out());
      }
      if (!opened) return 0;
      RequestAnotherLibraryMsg::Answer(*params, opened);
      return 1;
    }
    case ShowDialogMsg::kCode: {
      auto request = ShowDialogMsg::Unpack(params);
      if (!request) return 0;
      dialogs.push_back(request->dialog);
      if (auto login = LoginMsg::Unpack(params)) {
        std::wstring user, password;
        if (!logIn || !logIn(login->kind, login->address ? login->address : L"",
                             login->realm ? login->realm : L"", user, password))
          return 0;
        // Each slot takes a new string's reference and gives back the one it held.
        for (auto [slot, text] : {std::pair{login->user, &user}, {login->password, &password}}) {
          HVServices::IWideString* fresh =
              HVServices::IWideStringImp::CreateInstance(text->c_str());
          if (!fresh) return 0;
          fresh->AddRef();
          if (*slot) (*slot)->Release();
          *slot = fresh;
        }
        return 1;
      }
      if (auto update = RecordUpdateMsg::Unpack(params)) {
        if (!reviewUpdate || !update->differing) return CRecordUpdateController::kSkipped;
        return reviewUpdate(update->pair, *update->differing, update->current, update->total);
      }
      auto duplicates = ResolveDuplicatesMsg::Unpack(params);
      if (!duplicates) return 0;
      if (!resolveDuplicates) return CFindDuplicatesController::kSkip;
      return resolveDuplicates(duplicates->pair, *duplicates->title, *duplicates->differing);
    }
    default:
      return 0;
  }
}

const pf::MethodTable& HeadlessLibrary::methods() const {
  static const auto table = pf::MethodTable::of<HeadlessLibrary>(pf::Object::classMethods())
                                .method(ControllerMessage::kHandleControllerMessage,
                                        &HeadlessLibrary::handleControllerMessage);
  return table;
}

}  // namespace Controller
