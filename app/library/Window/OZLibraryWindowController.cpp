#include "app/library/Window/OZLibraryWindowController.h"

#include "HVServices/IString.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/Window/Layout/LibraryWindowLayout.h"
#include "app/library/Window/LibraryDocument.h"
#include "app/library/Window/LibraryRecordList.h"
#include "app/library/Window/OZLibraryView.h"
#include "pf/NotificationCenter.h"

namespace {

// The library's heading at the top of the window's content.
constexpr const char* kLibraryTitleIdentifier = "libraryTitle";

// The layout values kept in the document's library (none without a library or the engine).
LibraryWindowLayout::Store layoutStoreOf(LibraryDocument& document, bool writable) {
  LibraryWindowLayout::Store store;
  Ovalith::CBasePtr<HVServices::IDatabase> database = document.getUserDatabase();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!database || !extension) return store;
  store.read = [database, extension](int property) -> std::optional<std::string> {
    Ovalith::CBasePtr<HVServices::IString> value;
    if (extension->GetDatabaseProperty(database.get(), property, value.Out()) != 0 || !value)
      return std::nullopt;
    return std::string(value->c_str());
  };
  if (writable)
    store.write = [database, extension](int property, const std::string& value) {
      (void)extension->SetDatabaseProperty(database.get(), property, value.c_str());
    };
  return store;
}

}  // namespace

OZLibraryWindowController::OZLibraryWindowController(const pf::Ref<pf::Window>& window)
    : pf::WindowController(window) {
  window->setDelegate(this);
  auto& center = pf::NotificationCenter::defaultCenter();
  center.addObserver(this, LibraryDocument::kWindowDidOpenNotification, pf::Value(),
                     [this](const pf::Notification& n) {
                       if (document() && n.object().objectValue().get() == document())
                         installLayout();
                     });
  center.addObserver(this, LibraryDocument::kWillCloseLibraryNotification, pf::Value(),
                     [this](const pf::Notification& n) {
                       if (document() && n.object().objectValue().get() == document()) saveLayout();
                     });
}

OZLibraryWindowController::~OZLibraryWindowController() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

std::optional<bool> OZLibraryWindowController::windowShouldClose(pf::Window&) {
  pf::Ref<pf::Document> keep(document());
  auto* library = dynamic_cast<LibraryDocument*>(keep.get());
  if (!library) return std::nullopt;
  if (!library->canCloseLibraryDocument()) return false;
  library->libraryDocumentWillClose();
  return true;
}

void OZLibraryWindowController::installLayout() {
  auto* library = dynamic_cast<LibraryDocument*>(document());
  pf::Window* w = window();
  if (m_layout || !library || !w || !w->contentView()) return;
  double top = 0;
  for (const auto& view : w->contentView()->subviews())
    if (view->identifier() == kLibraryTitleIdentifier) top = view->frame().height();
  pf::View* list =
      library->libraryRecordList() ? library->libraryRecordList()->tableView() : nullptr;
  m_layout = std::make_unique<LibraryWindowLayout>();
  m_layout->install(*w, list, top);
  m_layout->restore(layoutStoreOf(*library, false));
}

void OZLibraryWindowController::saveLayout() {
  auto* library = dynamic_cast<LibraryDocument*>(document());
  if (!m_layout || !library || library->IsReadOnly()) return;
  m_layout->save(layoutStoreOf(*library, true));
}
