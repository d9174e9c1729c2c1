#include "app/library/HeadlessLibrary.h"

#include "HVServices/IUIDatabase.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/CFindDuplicatesController.h"
#include "app/library/CImportController.h"
#include "app/library/CLibraryCoreController.h"
#include "pf/TextConversion.h"

namespace Controller {

namespace {

template <class T>
T* pointer(std::int64_t value) {
  return reinterpret_cast<T*>(static_cast<std::intptr_t>(value));
}

std::int64_t parameterOf(const void* p) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

}  // namespace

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

  void Initialize(const Ovalith::CBasePtr<HVServices::IDatabase>&) override {
    for (std::int64_t code :
         {kGetUserDatabase, kGetDatabase, kLibraryIsReadOnly, kDisplayAsAutogroup, kMoveToTrash,
          kFindMissingLinks, kDisplayedGroup})
      Listen(code);
  }

  // Sends a broadcast as the library window's own controller does.
  std::int64_t Send(std::int64_t code, ParameterVector* params) {
    return Message(code, params, false);
  }

  std::int64_t AcceptMessage(std::int64_t code, ParameterVector* params) override {
    HVServices::IDatabase* library = m_host ? m_host->m_library.get() : nullptr;
    switch (code) {
      case kGetUserDatabase:
      case kGetDatabase:
        if (!params || !library) return 0;
        library->AddRef();
        params->push_back(parameterOf(library));
        return 1;
      case kLibraryIsReadOnly:
        return 0;
      case kDisplayedGroup:
        // All References of the automatic groups is shown.
        if (params) params->insert(params->end(), {5, 0, 0});
        return 1;
      case kDisplayAsAutogroup: {
        if (!params || params->size() < 4 || !library) return 0;
        const auto* name = pointer<std::wstring>((*params)[0]);
        Ovalith::CBasePtr<HVServices::IUIDatabase> ui;
        if (!name || library->GetUIDatabase(ui.Out()) != 0 || !ui) return 0;
        return ui->CreateAutoGroup(pf::wideToUtf8Replacing(name->c_str()).c_str(),
                                   pointer<HVServices::IRecordList>((*params)[1]), (*params)[2],
                                   (*params)[3]) == 0
                   ? 1
                   : 0;
      }
      case kMoveToTrash: {
        if (!params || params->empty() || !library) return 0;
        Ovalith::CBasePtr<HVServices::IRecordList> moved;
        return library->MoveToTrash(pointer<HVServices::IRecordList>((*params)[0]), moved.Out(),
                                    false) == 0
                   ? 1
                   : 0;
      }
      case kFindMissingLinks: {
        if (!params || params->empty() || !m_host) return 0;
        auto* list = pointer<HVServices::IRecordList>((*params)[0]);
        m_host->missingLinkSearches.push_back(list ? list->GetCount() : 0);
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
  auto importer = std::make_unique<Imp<CImportController>>(*this);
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

std::int64_t HeadlessLibrary::Import(const ImportSpec& spec) {
  ParameterVector v{parameterOf(&spec)};
  if (m_standIn->Send(CImportController::kImportRequest, &v) == 0) return 0;
  HVServices::IRecordList* imported = m_importer->ImportedRecords();
  return imported ? imported->GetCount() : 0;
}

std::int64_t HeadlessLibrary::PdfAutoImport() {
  ParameterVector none;
  return m_standIn->Send(CImportController::kPdfAutoImport, &none);
}

void HeadlessLibrary::FindDuplicates() {
  m_duplicates->Menu(CFindDuplicatesController::kMenuFindDuplicates, false);
}

bool HeadlessLibrary::CanFindDuplicates() {
  std::wstring title;
  std::int64_t code = -1;
  return m_duplicates->IsMenuEnabled(CFindDuplicatesController::kMenuFindDuplicates, false, title,
                                     code);
}

std::int64_t HeadlessLibrary::handleControllerMessage(const pf::Value& message) {
  const std::int64_t code = ControllerMessage::Code(message);
  ParameterVector* params = ControllerMessage::Parameters(message);
  switch (code) {
    case CLibraryCoreController::kGetShowingList: {
      Ovalith::CBasePtr<HVServices::IRecordList> all;
      if (!params || !m_library || m_library->GetAllRecords(all.Out()) != 0) return 0;
      params->push_back(parameterOf(all.Detach()));
      return 1;
    }
    case CLibraryCoreController::kDisplayList: {
      if (!params || params->size() < 2) return 0;
      auto* list = pointer<HVServices::IRecordList>((*params)[0]);
      auto* selection = pointer<HVServices::IRecordList>((*params)[1]);
      shown.push_back({list ? list->GetCount() : 0, selection ? selection->GetCount() : 0});
      return 1;
    }
    case CLibraryCoreController::kSaveModifiedRecords:
      return 1;
    case CLibraryCoreController::kFindFullText: {
      if (!params || params->empty()) return 0;
      auto* list = pointer<HVServices::IRecordList>((*params)[0]);
      fullTextSearches.push_back(list ? list->GetCount() : 0);
      return 1;
    }
    case CLibraryCoreController::kRequestAnotherLibrary: {
      if (!params || params->size() < 2) return 0;
      const auto* path = pointer<std::wstring>((*params)[1]);
      Ovalith::CBasePtr<HVServices::IDatabase> opened;
      if (openLibrary) {
        opened = openLibrary(path ? *path : std::wstring());
      } else if (HVServices::IDatabaseService* service = GetDatabaseService(); service && path) {
        (void)service->OpenDatabase(pf::wideToUtf8Replacing(path->c_str()).c_str(), 1,
                                    opened.Out());
      }
      if (!opened) return 0;
      params->push_back(parameterOf(opened.Detach()));
      return 1;
    }
    case CLibraryCoreController::kShowDialog: {
      if (!params || params->empty()) return 0;
      dialogs.push_back((*params)[0]);
      if ((*params)[0] != CFindDuplicatesController::kMenuFindDuplicates || params->size() < 4)
        return 0;
      if (!resolveDuplicates) return CFindDuplicatesController::kSkip;
      return resolveDuplicates(pointer<HVServices::IRecordList>((*params)[1]),
                               *pointer<std::wstring>((*params)[2]),
                               *pointer<std::vector<HVServices::FieldID>>((*params)[3]));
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
