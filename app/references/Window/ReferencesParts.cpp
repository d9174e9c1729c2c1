#include "Window/ReferencesParts.h"

#include "Application/OZApplicationParts.h"
#include "Services/CreateProgressCallback.h"
#include "Window/IProgressCallbackImp.h"
#include "Window/OZColorExtensions.h"
#include "Window/OZReferenceWindow.h"
#include "Window/OZSetUpLibraryController.h"

namespace Refloom::References {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.appAppearanceChanged = &OZColorExtensions::appAppearanceChanged;
  parts.makeSetUpLibraryController = [] {
    return pf::Ref<pf::WindowController>(pf::make<OZSetUpLibraryController>());
  };
  parts.referenceWindowClass = &typeid(OZReferenceWindow);
  (void)SetProgressCallbackFactory(&IProgressCallbackImp::CreateProgress);
}

void registerNibs(pf::NibRegistry& nibs) {
  nibs.add(OZSetUpLibraryController::kNibName, &OZSetUpLibraryController::buildWindow);
}

}  // namespace Refloom::References
