#include "app/content/Window/ContentManagerFactory.h"

#include <memory>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZBasicAlert.h"
#include "foundation/CPHelpers2.0/CPath.h"
#include "foundation/Common/Preferences.h"
#include "pf/Ref.h"
#include "pf/Runtime.h"

namespace {

struct SharedContentManager {
  pf::Ref<ContentManagerFactory> factory = pf::make<ContentManagerFactory>();
};

void alertInvalid(const char* key) {
  (void)OZBasicAlert(pf::String(u"Refloom"), Common::localized(key), std::nullopt, std::nullopt,
                     std::nullopt);
}

bool isFolder(const std::wstring& path) {
  return !path.empty() && Ovalith::CP::v20::CPath(path).is_directory();
}

}  // namespace

ContentManagerFactory& ContentManagerFactory::shared() {
  return *pf::Runtime::current()
              .obtain<SharedContentManager>([] { return std::make_shared<SharedContentManager>(); })
              .factory;
}

// The engine's connection and filter services take no folder yet, so a folder is never
// accepted; start-up asks without alerts.
bool ContentManagerFactory::SetConnectionFolder_on(bool alert, bool on) {
  if (on) return true;
  if (alert) alertInvalid("ConnectionFolderInvalid");
  return false;
}

bool ContentManagerFactory::SetFilterFolder_on(bool alert, bool on) {
  if (on) return true;
  if (alert) alertInvalid("FilterFolderInvalid");
  return false;
}

bool ContentManagerFactory::SetStyleFolder_on(bool alert, bool on) {
  if (on && isFolder(Common::Preferences::GetDefaultContentFilePath(L"Styles"))) return true;
  Common::Preferences::strStylesFolder.Synch();
  const std::wstring folder = static_cast<const wchar_t*>(Common::Preferences::strStylesFolder);
  if (isFolder(folder)) return true;
  if (alert) alertInvalid("StyleFolderInvalid");
  return false;
}

void ContentManagerFactory::showFilterPicker(pf::Object*) {}

void ContentManagerFactory::showConnectionPicker(pf::Object*) {}

void ContentManagerFactory::showStylePicker(pf::Object*) {}
