/*
 * Builds the panes and the toolbar of the library window as separate objects and hands each to the
 * caller as a counted reference; nothing is kept here between calls. Plain views get their frame,
 * resizing mask and, for two of them, an identifier. Panes run by a controller have their view
 * requested before they are returned, so the caller receives a controller that has already been
 * asked to load. The toolbar is generated from a constant table, one row for each item.
 */
#include "app/library/Window/Document/LibraryPaneViews.h"

#include "app/core/Common/Text/LocalString.h"
#include "pf/Bundle.h"
#include "pf/ui/Image.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/ToolbarItem.h"

namespace {

struct LibraryToolbarItem {
  const char* identifier;
  const char* label;
  const char* toolTip;
  const char* action;
  const char* icon;  // the freedesktop name; our own picture is "tb_<name>.png"
};

// Row order is the order on the toolbar. Labels and tool tips are the keys handed to the
// localizer, while the identifier is used untranslated, so an item keeps its identity in every
// language. The action text becomes a selector, so its spelling and closing colon must match the
// command's name.
constexpr LibraryToolbarItem kLibraryToolbarItems[] = {
    {"New Reference", "New Reference", "Make a new reference in this library",
     "OnReferencesNewReference:", "document-new"},
    {"Import", "Import", "Import references from a file", "OnFileImport:", "document-import"},
    {"Export", "Export", "Export the shown references to a file",
     "OnFileExport:", "document-export"},
    {"Attach PDF", "Attach PDF", "Attach a PDF file to the selected reference",
     "OnLinkToPDF:", "mail-attachment"},
    {"Find Full Text", "Find Full Text", "Look for the PDF files of the selected references",
     "OnFindFullText:", "edit-find"},
    {"Copy Formatted", "Copy Formatted",
     "Copy the selected references formatted in the current style",
     "OnEditCopyFormatted:", "edit-copy"},
    {"Print", "Print", "Print the shown references", "print:", "document-print"},
    {"Trash", "Trash", "Move the selected references to the trash",
     "OnReferencesDeleteReferences:", "user-trash"},
};

}  // namespace

pf::Ref<GroupsView> LibraryPaneViews::makeGroupsView(pf::Rect frame) {
  auto view = pf::make<GroupsView>(frame);
  view->setIdentifier(kGroupsViewId);
  view->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  return view;
}

pf::Ref<OZPreviewView> LibraryPaneViews::makePreviewView(pf::Rect frame) {
  auto view = OZPreviewView::create<OZPreviewView>(frame);
  view->setIdentifier(kPreviewViewId);
  view->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  return view;
}

pf::Ref<OZStatusView> LibraryPaneViews::makeStatusLine(pf::Rect frame) {
  auto status = OZStatusView::makeStatusLine(frame);
  // Only the width follows the window; the line keeps the height given in frame.
  status->setAutoresizingMask(pf::View::WidthSizable);
  return status;
}

pf::Ref<LibraryListToolbarController> LibraryPaneViews::makeListToolbar(
    pf::View& placeholder, LibraryListToolbarHost* host) {
  auto bar = pf::make<LibraryListToolbarController>(host);
  // The placeholder has to be set before view() is called, because loading the bar puts it into
  // the placeholder. The returned view is not needed here, so it is dropped.
  bar->setPlaceholder(&placeholder);
  (void)bar->view();
  return bar;
}

pf::Ref<SyncStatusViewController> LibraryPaneViews::makeSyncStatusPane(SyncStatusHost* host,
                                                                       pf::Rect frame) {
  auto pane = pf::make<SyncStatusViewController>(host);
  // Without a view the frame is skipped, and the caller still gets the controller.
  if (pf::View* view = pane->view()) view->setFrame(frame);
  return pane;
}

pf::Ref<RetractionWatchWarningViewController> LibraryPaneViews::makeRetractionWarning() {
  auto warning = pf::make<RetractionWatchWarningViewController>();
  (void)warning->view();
  return warning;
}

pf::Ref<pf::Toolbar> LibraryPaneViews::makeLibraryToolbar() {
  auto toolbar = pf::make<pf::Toolbar>("LibraryWindowToolbar");
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  // Counts insert positions from 0 and moves on after each insertion, so "New Reference" lands at
  // 0 and "Trash", the eighth row, at 7.
  long index = 0;
  for (const LibraryToolbarItem& entry : kLibraryToolbarItems) {
    auto item = pf::make<pf::ToolbarItem>(entry.identifier);
    item->setLabel(Common::localized(entry.label));
    item->setToolTip(Common::localized(entry.toolTip));
    item->setAction(pf::Selector(entry.action));
    item->setThemeIconName(entry.icon);
    // The picture's resource name is the icon name with a prefix: "document-new" looks for
    // "tb_document-new" of type png. With no bundle or no such resource, the image is left unset
    // and the item has just its theme icon name.
    if (auto picture =
            bundle ? bundle->pathForResource(std::string("tb_") + entry.icon, "png") : std::nullopt)
      item->setImage(pf::Image::byReferencingFile(picture->string()));
    toolbar->insertItem(item, index++);
  }
  return toolbar;
}
