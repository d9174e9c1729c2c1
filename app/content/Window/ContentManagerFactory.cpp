/*
 * Opens the list windows for styles, filters and connections once the folder of the kind asked for
 * has been handed to the code that reads it. Each public command only names a kind; showManager
 * and showPicker then run checkFolder, which reads the preference, makes the folder if need be and
 * passes it on, and they return without a window when it yields false. Filters and connections go
 * to an engine service, styles to StyleUtils. Managers are kept in m_managers under their kind,
 * while a picker is held by a local reference only.
 */
#include "app/content/Window/ContentManagerFactory.h"

#include <filesystem>
#include <memory>

#include "Refloom/IConnectionService.h"
#include "Refloom/IFilterService.h"
#include "app/content/Window/ContentManagerConntroller.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/OZBasicAlert.h"
#include "formats/stylefile/StylePaths.h"
#include "formats/stylefile/StyleUtils.h"
#include "foundation/Common/Preferences.h"
#include "pf/Ref.h"
#include "pf/Runtime.h"
#include "pf/ui/Window.h"

namespace {

// Holds a counted reference, so the factory lives at least as long as the runtime keeps this
// holder.
struct SharedContentManager {
  pf::Ref<ContentManagerFactory> factory = pf::make<ContentManagerFactory>();
};

void alertInvalid(const char* key) {
  (void)OZBasicAlert(pf::String(), Common::localized(key), std::nullopt, std::nullopt,
                     std::nullopt);
}

// Calls Synch before reading the text. A null text becomes an empty string, which
// MakeContentFolder skips.
std::wstring ContentFolderOf(Common::CPrefString& preference) {
  preference.Synch();
  const wchar_t* folder = preference;
  return folder ? std::wstring(folder) : std::wstring();
}

// A content folder that does not exist yet is made, so that a new user's folders serve;
// one that cannot be made (or is a file) is left for the engine to refuse.
void MakeContentFolder(const std::wstring& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  const std::filesystem::path path = Ovalith::StylePaths::FromWide(folder);
  // Both calls take an error code, so a failure they report does not throw. It is dropped here,
  // and shows only when the folder is handed on.
  if (!std::filesystem::exists(path, ec)) std::filesystem::create_directories(path, ec);
}

template <class Service>
bool EngineTakesFolder(Service* service, const std::wstring& folder) {
  // A null service counts as a refusal, so the caller alerts just as for a bad folder. The
  // reference taken here holds the service through SetFolder, whose 0 means success.
  if (!service) return false;
  service->AddRef();
  const bool ok = service->SetFolder(folder.c_str()) == 0;
  service->Release();
  return ok;
}

}  // namespace

ContentManagerFactory& ContentManagerFactory::shared() {
  return *pf::Runtime::current()
              .obtain<SharedContentManager>([] { return std::make_shared<SharedContentManager>(); })
              .factory;
}

bool ContentManagerFactory::SetConnectionFolder_on(bool alert, bool skip) {
  if (skip) return true;
  const std::wstring folder = ContentFolderOf(Common::Preferences::strConnectionsFolder);
  MakeContentFolder(folder);
  if (EngineTakesFolder(GetConnectionService(), folder)) return true;
  if (alert) alertInvalid("ConnectionFolderInvalid");
  return false;
}

bool ContentManagerFactory::SetFilterFolder_on(bool alert, bool skip) {
  if (skip) return true;
  const std::wstring folder = ContentFolderOf(Common::Preferences::strFiltersFolder);
  MakeContentFolder(folder);
  if (EngineTakesFolder(GetFilterService(), folder)) return true;
  if (alert) alertInvalid("FilterFolderInvalid");
  return false;
}

// The shipped folder is tested before skip is looked at, so unlike its two siblings this can
// return false with skip set. The alert belongs to a missing shipped folder alone: a false from
// LoadStyles is returned without one.
bool ContentManagerFactory::SetStyleFolder_on(bool alert, bool skip) {
  std::error_code ec;
  if (std::filesystem::is_directory(
          Ovalith::StylePaths::FromWide(Ovalith::StylePaths::BuiltInFolder()), ec)) {
    if (skip) return true;
    const std::wstring folder = ContentFolderOf(Common::Preferences::strStylesFolder);
    MakeContentFolder(folder);
    return Ovalith::StyleUtils::LoadStyles(folder);
  }
  if (alert) alertInvalid("StyleFolderInvalid");
  return false;
}

bool ContentManagerFactory::checkFolder(ContentDataMode mode) {
  switch (mode) {
    case ContentDataMode::kStyles:
      return SetStyleFolder_on(true, false);
    case ContentDataMode::kFilters:
      return SetFilterFolder_on(true, false);
    case ContentDataMode::kConnections:
      return SetConnectionFolder_on(true, false);
  }
  // Reached only by a value outside the three kinds, for which nothing then opens.
  return false;
}

void ContentManagerFactory::showManager(ContentDataMode mode) {
  if (!checkFolder(mode)) return;
  // A reference to the slot, so that the assignment below keeps the controller for the next call.
  // The kind serves as the index, so its values must stay within 0 to 2, the three slots of
  // m_managers.
  pf::Ref<ContentManagerConntroller>& manager = m_managers[static_cast<int>(mode)];
  manager = showManager_controller_dataMode(this, manager, mode);
}

pf::Ref<ContentManagerConntroller> ContentManagerFactory::showManager_controller_dataMode(
    pf::Object*, pf::Ref<ContentManagerConntroller> controller, ContentDataMode mode) {
  // Window mode and kind are set only on a new controller; one passed in keeps its own, and the
  // mode argument is then unused.
  if (!controller) {
    controller = pf::make<ContentManagerConntroller>();
    controller->setWindowMode(ContentWindowMode::kManager);
    controller->setDataMode(mode);
  }
  controller->showWindow(this);
  return controller;
}

void ContentManagerFactory::showPicker(ContentDataMode mode) {
  if (!checkFolder(mode)) return;
  showPicker_dataMode(this, mode);
}

void ContentManagerFactory::showPicker_dataMode(pf::Object*, ContentDataMode mode) {
  // This local reference is the factory's only hold on the picker, so it has to last until
  // showWindow returns.
  auto picker = pf::make<ContentManagerConntroller>();
  picker->setWindowMode(ContentWindowMode::kPicker);
  picker->setDataMode(mode);
  // A picker is left through its own buttons (or a double click) only.
  if (pf::Window* w = picker->window())
    w->setStyleMask(pf::WindowStyleTitled | pf::WindowStyleResizable);
  picker->setSelectButtonLabel(Common::localized("Choose"));
  picker->showWindow(this);
}

// The pointer is borrowed; the slot keeps the ownership.
ContentManagerConntroller* ContentManagerFactory::manager(ContentDataMode mode) const {
  return m_managers[static_cast<int>(mode)].get();
}

void ContentManagerFactory::showStyleManager(pf::Object*) {
  showManager(ContentDataMode::kStyles);
}

void ContentManagerFactory::showFilterManager(pf::Object*) {
  showManager(ContentDataMode::kFilters);
}

void ContentManagerFactory::showConnectionManager(pf::Object*) {
  showManager(ContentDataMode::kConnections);
}

void ContentManagerFactory::showStylePicker(pf::Object*) {
  showPicker(ContentDataMode::kStyles);
}

void ContentManagerFactory::showFilterPicker(pf::Object*) {
  showPicker(ContentDataMode::kFilters);
}

void ContentManagerFactory::showConnectionPicker(pf::Object*) {
  showPicker(ContentDataMode::kConnections);
}

const pf::MethodTable& ContentManagerFactory::methods() const {
  // Built on the first call and shared by later ones. It extends the table of pf::Object with the
  // manager commands; the picker methods have no entry.
  static const auto t =
      pf::MethodTable::of<ContentManagerFactory>(pf::Object::classMethods())
          .action("showStyleManager:", &ContentManagerFactory::showStyleManager)
          .action("showFilterManager:", &ContentManagerFactory::showFilterManager)
          .action("showConnectionManager:", &ContentManagerFactory::showConnectionManager);
  return t;
}
