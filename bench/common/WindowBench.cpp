#include "bench/common/WindowBench.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "HVServices/IRegisterService.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/IUIServicesCallbackImp.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/IPrefsServiceImp.h"
#include "bench/common/ReferenceGenerator.h"
#include "bench/common/RunFolder.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"

namespace refloom::bench {

std::filesystem::path makeListLibrary(const std::string& run, const std::string& name,
                                      std::size_t count) {
  const std::filesystem::path path = runFolder(run.c_str()) / name;
  std::unique_ptr<OZ::Store::Library> lib;
  if (!OZ::Store::Library::create(path, {}, lib)) std::abort();
  ReferenceGenerator gen;
  // A part at a time: a million records held at once would take gigabytes.
  constexpr std::size_t kPart = 50000;
  for (std::size_t first = 0; first < count; first += kPart) {
    std::vector<OZ::Store::RecordData> batch;
    batch.reserve(std::min(kPart, count - first));
    for (std::size_t i = first; i < std::min(count, first + kPart); ++i) {
      const auto g = gen.make(i);
      OZ::Store::RecordData r;
      r.refType = g.refType;
      r.setField(OZ::Store::Fields::kAuthor, OZ::Store::StyledText(g.authors));
      r.setField(OZ::Store::Fields::kYear, OZ::Store::StyledText(g.year));
      r.setField(OZ::Store::Fields::kTitle, OZ::Store::StyledText(g.title));
      r.setField(OZ::Store::Fields::kSecondaryTitle, OZ::Store::StyledText(g.journal));
      r.setField(OZ::Store::Fields::kKeywords, OZ::Store::StyledText(g.keywords));
      batch.push_back(std::move(r));
    }
    if (!lib->records().importRecords(batch, nullptr)) std::abort();
  }
  return path;
}

void startEngineWithAppServices() {
  gGetRequestPointer = &ozcore::CRequest::Shared();
  Ovalith::CBasePtr<Refloom::IUIServicesCallback> callback(
      Refloom::IUIServicesCallbackImp::CreateInstance(0));
  Ovalith::CBasePtr<Refloom::IPrefsService> prefs(Refloom::IPrefsServiceImp::CreateInstance());
  if (Refloom::IUIServicesExtension* ui = GetUIServiceExtension())
    (void)ui->SetUIServicesCallback(callback.get());
  if (HVServices::IRegisterService* registrar = GetRegisterService())
    (void)registrar->RegisterService(HVServices::ExtensionID::kPrefs, prefs.get());
  ozcore::CRequest::Shared().Init();
}

}  // namespace refloom::bench
