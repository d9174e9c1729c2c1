/*
 * Connects the application's parts table to the two shared document factories, so that menu
 * targets and the creation of a new content file reach the editors through it.
 */
#include "app/content/Window/Editors/EditorParts.h"

#include "app/content/Window/ConnectionDocumentFactory.h"
#include "app/content/Window/ContentFileInfo.h"
#include "app/content/Window/FilterDocumentFactory.h"
#include "app/core/Application/OZApplicationParts.h"

namespace Refloom::ContentEditors {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.filterDocumentsTarget = []() -> pf::Object* { return &FilterDocumentFactory::shared(); };
  parts.connectionDocumentsTarget = []() -> pf::Object* {
    return &ConnectionDocumentFactory::shared();
  };
  // A mode that is neither filters nor connections passes both tests and creates nothing.
  parts.newContentFileDocument = [](int mode) {
    if (mode == static_cast<int>(ContentDataMode::kFilters))
      FilterDocumentFactory::shared().newFilterDoc(nullptr);
    else if (mode == static_cast<int>(ContentDataMode::kConnections))
      ConnectionDocumentFactory::shared().newConnectionDoc(nullptr);
  };
}

}  // namespace Refloom::ContentEditors
