/*
 * Fills style menus and popups with the favorites from StyleMgrFactory and turns menu choices into
 * notifications. Picking a style posts StyleSelectionChanged with its title, while editing the
 * current style or opening a file posts EditSelectedStyle with a name or a path. Once
 * observeNotifications has run, this same object receives EditSelectedStyle and brings up an
 * editor document, so menu actions and outside posters share one route. It also answers two font
 * notifications by restyling the text view they carry.
 */
#include "app/styles/Window/StyleMenus.h"

#include <memory>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/FontBroadcastingTV.h"
#include "app/styles/StyleMgrFactory.h"
#include "app/styles/Window/StyleEditorDocument.h"
#include "formats/stylefile/StylePaths.h"
#include "formats/stylefile/StyleUtils.h"
#include "foundation/Common/TextRule.h"
#include "pf/FileInfo.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/PopUpButton.h"

namespace {

// Holds the reference that keeps the shared menus object alive for as long as the runtime keeps
// this holder.
struct SharedStyleMenus {
  pf::Ref<StyleMenus> menus = pf::make<StyleMenus>();
};

void PostSelection(const pf::String& title) {
  if (title.empty()) return;
  pf::NotificationCenter::defaultCenter().post("StyleSelectionChanged",
                                               pf::Value(title.displayUtf8()));
}

}  // namespace

const pf::Selector StyleMenus::kFavoriteStyleDoc("favoriteStyleDoc:");
const pf::Selector StyleMenus::kRecentStyleDoc("recentStyleDoc:");
const pf::Selector StyleMenus::kDoStyleMenu("doStyleMenu:");
const pf::Selector StyleMenus::kNewStyleDoc("newStyleDoc:");
const pf::Selector StyleMenus::kOpenStyleDoc("openStyleDoc:");

StyleMenus& StyleMenus::shared() {
  return *pf::Runtime::current()
              .obtain<SharedStyleMenus>([] { return std::make_shared<SharedStyleMenus>(); })
              .menus;
}

// The table is a function-local static, built on the first call and reused afterwards. It extends
// pf::Object's own methods, and the selectors tie menu items to the handlers below.
const pf::MethodTable& StyleMenus::methods() const {
  static const auto t = pf::MethodTable::of<StyleMenus>(pf::Object::classMethods())
                            .action(kFavoriteStyleDoc, &StyleMenus::favoriteStyleDoc)
                            .action(kDoStyleMenu, &StyleMenus::doStyleMenu)
                            .action(kRecentStyleDoc, &StyleMenus::recentStyleDoc)
                            .action(kNewStyleDoc, &StyleMenus::newStyleDoc)
                            .action(kOpenStyleDoc, &StyleMenus::openStyleDoc)
                            .method("validateMenuItem:", &StyleMenus::validateMenuItem);
  return t;
}

// Keeps the first `leaving` items and replaces the rest with favorites; zero or less clears the
// popup. With 5 items and leaving = 1, indexes 4 down to 1 are removed and favorites start at
// index 1.
void StyleMenus::populateStylePopup_leaving(pf::PopUpButton& popup, long leaving) {
  if (leaving <= 0) {
    popup.removeAllItems();
  } else {
    while (popup.numberOfItems() > leaving)
      popup.removeItemAtIndex(popup.numberOfItems() - 1);
  }
  const StyleMgrFactory& manager = StyleMgrFactory::shared();
  for (const StyleMgrFactory::MenuEntry& entry : manager.favoritesMenu())
    popup.addItemWithTitle(entry.title);
  // The result is dropped on purpose: a current style that matches no title is not treated as an
  // error.
  if (!manager.currentStyle().empty()) (void)popup.selectItemWithTitle(manager.currentStyle());
}

// Replaces the items in the range [after, before) with the favorites; a negative `before` means
// the end of the menu. With 6 items, after = 3 and before = -1, items 5, 4 and 3 go and favorites
// are inserted from index 3. If the range is empty, nothing is removed and insertion starts at
// `before`.
void StyleMenus::insertFavoritesIntoMenu_after_before(pf::Menu* menu, long after, long before) {
  if (!menu) return;
  if (before < 0) before = menu->numberOfItems();
  if (before > 0 && after < before && menu->numberOfItems() >= before) {
    // Runs backwards so that each removal leaves the lower indexes still to be visited unchanged.
    for (long i = before - 1; i >= after; --i)
      menu->removeItemAtIndex(i);
    before = after;
  }
  for (const StyleMgrFactory::MenuEntry& entry : StyleMgrFactory::shared().favoritesMenu()) {
    auto item = pf::make<pf::MenuItem>(entry.title, kFavoriteStyleDoc);
    item->setTarget(this);
    item->setState(entry.checked ? 1 : 0);
    // A position of 0 appends to the end instead of inserting at the top.
    if (before < 1) {
      menu->addItem(item);
    } else {
      // Advancing the position with each insert keeps the favorites in the manager's order.
      menu->insertItem(item, before++);
    }
  }
}

// Besides enabling items, validating the recent-style item is the moment when a stale favorites
// section gets rebuilt. Other items are enabled without further checks.
bool StyleMenus::validateMenuItem(pf::MenuItem& item) {
  if (item.action() != kRecentStyleDoc) return true;
  StyleMgrFactory& manager = StyleMgrFactory::shared();
  if (manager.needUpdateStyleMenu()) {
    // Everything from index kFixedItems onward is replaced, so items that must survive a rebuild
    // belong before that index.
    insertFavoritesIntoMenu_after_before(item.menu(), kFixedItems, -1);
    manager.styleMenuUpdated();
  }
  // Without a current style the item is disabled and keeps its previous title.
  if (manager.currentStyle().empty()) return false;
  item.setTitle(pf::String::format(Common::localized("EditCurrentItem"), manager.currentStyle()));
  return true;
}

void StyleMenus::favoriteStyleDoc(pf::MenuItem* sender) {
  if (sender) PostSelection(sender->title());
}

void StyleMenus::doStyleMenu(pf::Object* sender) {
  if (auto* popup = dynamic_cast<pf::PopUpButton*>(sender)) {
    // Index 0 is ignored, as is a negative index for no selection.
    if (popup->indexOfSelectedItem() > 0) PostSelection(popup->titleOfSelectedItem());
  } else if (auto* item = dynamic_cast<pf::MenuItem*>(sender)) {
    PostSelection(item->title());
  }
}

void StyleMenus::recentStyleDoc(pf::Object*) {
  const pf::String& current = StyleMgrFactory::shared().currentStyle();
  if (!current.empty())
    pf::NotificationCenter::defaultCenter().post("EditSelectedStyle",
                                                 pf::Value(current.displayUtf8()));
}

void StyleMenus::newStyleDoc(pf::Object*) {
  auto document = pf::make<StyleEditorDocument>();
  document->makeWindowControllers();
  // The document lives as long as its window; the document controller keeps it.
  if (pf::DocumentController* dc = pf::DocumentController::sharedIfAny()) dc->addDocument(document);
}

void StyleMenus::openStyleDoc(pf::Object*) {
  auto panel = pf::make<pf::OpenPanel>();
  panel->setCanChooseFiles(true);
  panel->setCanChooseDirectories(false);
  panel->setAllowedFileTypes({"ozs"});
  const std::wstring folder = Ovalith::StylePaths::UserFolder();
  if (!folder.empty())
    panel->setDirectory(pf::String::fromUtf8(Ovalith::StylePaths::FromWide(folder).string())
                            .value_or(pf::String()));
  // Only the first chosen file is used; cancelling or an empty result posts nothing.
  if (panel->runModal() != 1 || panel->URLs().empty()) return;
  if (std::optional<std::string> path = panel->URLs().front().filePath())
    pf::NotificationCenter::defaultCenter().post("EditSelectedStyle", pf::Value(*path));
}

// Returns the document now showing the style, reusing one already open for the same path. An
// unresolved name gives an empty path, which skips that reuse check but still creates a document.
pf::Object* StyleMenus::doEditStyleNotification(const pf::String& nameOrPath) {
  // An existing file is itself; anything else is a style name looked up in the folders.
  pf::String path = nameOrPath;
  std::optional<pf::FileInfo> info = pf::FileInfo::of(nameOrPath.utf8().value_or(std::string()));
  if (!info || !info->isRegularFile()) {
    std::wstring found;
    path = Ovalith::StyleUtils::ResolveStylePath(Common::WideText(nameOrPath), found)
               ? pf::String::fromWide(found).value_or(pf::String())
               : pf::String();
  }
  pf::DocumentController* dc = pf::DocumentController::sharedIfAny();
  if (dc && !path.empty())
    if (pf::Document* open = dc->documentForFileName(path)) {
      open->showWindows();
      return open;
    }
  pf::Ref<StyleEditorDocument> document =
      StyleEditorDocument::initWithContentsOfFile_ofType(path, StyleEditorDocument::kFileType);
  document->makeWindowControllers();
  if (dc) dc->addDocument(document);
  // Without a controller, the local reference is the only one held here, so null is returned
  // rather than a pointer that may dangle.
  return dc ? document.get() : nullptr;
}

// Applies the view's preferred font to its default, to newly typed text and to the whole existing
// text, overriding fonts set on individual runs.
void StyleMenus::doInitTVFont(pf::Object* object) {
  auto* view = dynamic_cast<FontBroadcastingTV*>(object);
  if (!view) return;
  pf::Ref<pf::Font> font = view->preferredDefaultFont();
  view->setDefaultFont(font);
  pf::AttributedString::Attributes typing = view->typingAttributes();
  typing[pf::FontAttributeName] = pf::Value(font);
  view->setTypingAttributes(typing);
  if (view->textStorage().length() > 0)
    view->textStorage().addAttribute(pf::FontAttributeName, pf::Value(font),
                                     pf::Range{0, view->textStorage().length()});
}

void StyleMenus::doChangeTVFont(pf::Object* object) {
  auto* view = dynamic_cast<FontBroadcastingTV*>(object);
  if (!view) return;
  // Character styles survive the change; only the base font changes.
  const CStyledString styled =
      styledStringFromAttributedString(&view->textStorage(), view->defaultFont());
  pf::Ref<pf::Font> font = view->preferredDefaultFont();
  view->setDefaultFont(font);
  pf::AttributedString::Attributes typing = view->typingAttributes();
  typing[pf::FontAttributeName] = pf::Value(font);
  view->setTypingAttributes(typing);
  if (pf::Ref<pf::AttributedString> text = attributedStringFromStyledString(styled, font))
    view->textStorage().setAttributedString(*text);
}

void StyleMenus::observeNotifications() {
  pf::NotificationCenter& center = pf::NotificationCenter::defaultCenter();
  // Dropping earlier registrations first makes repeated calls harmless; otherwise one notification
  // would run its handler several times.
  center.removeObserver(this);
  // A weak reference keeps the registered callback from extending this object's life. The font
  // callbacks need no such capture, since they use no instance.
  pf::Weak<StyleMenus> self(this);
  center.addObserver(this, "EditSelectedStyle", pf::Value(), [self](const pf::Notification& n) {
    auto menus = self.lock();
    if (!menus) return;
    if (const std::string* text = n.object().ifString())
      (void)menus->doEditStyleNotification(pf::String::fromUtf8(*text).value_or(pf::String()));
  });
  center.addObserver(
      this, FontBroadcastingTV::kInitTVFont, pf::Value(),
      [](const pf::Notification& n) { doInitTVFont(n.object().objectValue().get()); });
  center.addObserver(
      this, FontBroadcastingTV::kChangeTVFont, pf::Value(),
      [](const pf::Notification& n) { doChangeTVFont(n.object().objectValue().get()); });
}
