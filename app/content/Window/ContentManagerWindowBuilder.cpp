// The views of the content managers' window, made once per controller; the set-up of each
// showing (ContentManagerConntroller.cpp) chooses what a window mode and a kind show.
#include <functional>

#include "app/content/Window/ContentManagerConntroller.h"
#include "app/content/Window/StyleInfoController.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/AutomaticSplitterDelegate.h"
#include "pf/Event.h"
#include "pf/ui/Box.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"

namespace {

using Common::localized;

// The window's size when first built. Inside the side margins of 12 the list and the information
// are 600 - 24 = 576 wide.
constexpr double kManagerWidth = 600;
constexpr double kManagerHeight = 560;
constexpr double kManagerInfoHeight = 156;
constexpr double kManagerSide = 12;

// The list: a click in the mark column toggles that row's favourite as well as selecting
// it, and a right click on a row selects it (unless it is selected) before its menu opens.
class ContentFileTable : public OZKeyFriendlyTable {
 public:
  using OZKeyFriendlyTable::OZKeyFriendlyTable;
  // Called with the row whose mark was clicked; while it is empty, such a click only selects.
  std::function<void(long row)> onMarkClicked;
  // Asked at each right click, so the owner can choose the menu by its present state. Empty means
  // no menu.
  std::function<pf::Menu*()> contextMenu;

  void mouseDown(const pf::Event& e) override {
    const pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
    // The column is worked out before the base class handles the click, the row is read after it,
    // because that handling is what records clickedRow.
    const long column = columnAtPoint(p);
    // Names pf::TableView directly, so a mouseDown defined in OZKeyFriendlyTable would be passed
    // over.
    pf::TableView::mouseDown(e);
    const long row = clickedRow();
    // Clicks beside the rows or columns end here. So does the second click of a double click,
    // which therefore toggles the mark once and not back again.
    if (row < 0 || column < 0 || column >= numberOfColumns() || e.clickCount != 1) return;
    // Compared by identifier and not by position, so it still holds when the columns are reordered
    // or the mark column is absent.
    if (tableColumns()[std::size_t(column)]->identifier() == "0" && onMarkClicked)
      onMarkClicked(row);
  }

  pf::Ref<pf::Menu> menuForEvent(const pf::Event& e) override {
    const long row = rowAtPoint(convertPointFrom(pf::Point{e.x, e.y}, nullptr));
    // Set even when the point lies on no row, so that the menu's commands do not meet the row of
    // an earlier click.
    setClickedRow(row);
    // A click inside a selection of several rows leaves it whole, so that the menu can act on all
    // of them.
    if (row >= 0 && !isRowSelected(row)) selectRowIndexes_byExtendingSelection({row}, false);
    return pf::Ref<pf::Menu>(contextMenu ? contextMenu() : nullptr);
  }
};

pf::Ref<pf::TextField> ContentLabel(pf::View& parent, pf::Rect frame, const char* text) {
  auto label = pf::make<pf::TextField>(frame, localized(text));
  label->setEditable(false);
  // The parent keeps the label, so callers may ignore the returned reference.
  parent.addSubview(label);
  return label;
}

pf::Ref<pf::TextField> ContentValue(pf::View& parent, pf::Rect frame, const char* identifier) {
  auto value = pf::make<pf::TextField>(frame);
  value->setEditable(false);
  // Not editable but selectable, so the user can copy the text.
  value->setSelectable(true);
  value->setIdentifier(identifier);
  // Values widen with the window by default; a caller that needs a fixed width has to reset the
  // mask.
  value->setAutoresizingMask(pf::View::WidthSizable);
  parent.addSubview(value);
  return value;
}

// Unlike the label and value helpers this adds the button to no view; the caller places it. A null
// target is allowed for a button that is wired up later.
pf::Ref<pf::Button> ContentPushButton(pf::Rect frame, const char* title, const char* action,
                                      pf::Object* target, const char* identifier) {
  auto button = pf::make<pf::Button>(frame, localized(title));
  button->setTarget(target);
  button->setAction(pf::Selector(action));
  button->setIdentifier(identifier);
  return button;
}

pf::Ref<pf::Button> ContentToggle(pf::Rect frame, const char* title, const char* action,
                                  pf::Object* target, const char* identifier) {
  pf::Ref<pf::Button> button = ContentPushButton(frame, title, action, target, identifier);
  // Keeps the button down after a click, so that its state shows whether the panel or preview is
  // on.
  button->setButtonType(pf::ButtonType::PushOnPushOff);
  return button;
}

pf::Ref<pf::MenuItem> AddContentItem(pf::Menu& menu, const char* title, const char* action,
                                     pf::Object* target) {
  pf::Ref<pf::MenuItem> item = menu.addItemWithTitle(localized(title), pf::Selector(action));
  item->setTarget(target);
  return item;
}

}  // namespace

// Makes the views and hands them to the controller's fields.
class ContentManagerWindowBuilder {
 public:
  // The one entry point. It runs the three helpers below in a fixed order, as the later ones use
  // objects made by the earlier ones.
  static void build(ContentManagerConntroller& owner);

 private:
  static pf::Ref<pf::View> buildInformation(ContentManagerConntroller& owner, double width);
  static void buildButtons(ContentManagerConntroller& owner, double width);
  static void buildMenus(ContentManagerConntroller& owner);
};

pf::Ref<pf::View> ContentManagerWindowBuilder::buildInformation(ContentManagerConntroller& owner,
                                                                double width) {
  // The information: name, based on, category, the two dates and the comments.
  auto info = pf::make<pf::View>(pf::Rect(0, 0, width, kManagerInfoHeight));
  info->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  const double valueX = 92;
  // For a width of 576 this is 576 - 92 - 4 = 480, so the values end at 572, 4 short of the right
  // edge. The rows are 22 apart, counted from the bottom.
  const double valueWidth = width - valueX - 4;
  ContentLabel(*info, pf::Rect(4, 132, 84, 18), "Name:");
  owner.m_fileName = ContentValue(*info, pf::Rect(valueX, 132, valueWidth, 18), "contentFileName");
  ContentLabel(*info, pf::Rect(4, 110, 84, 18), "Based On:");
  owner.m_basedOn = ContentValue(*info, pf::Rect(valueX, 110, valueWidth, 18), "contentBasedOn");
  ContentLabel(*info, pf::Rect(4, 88, 84, 18), "Category:");
  owner.m_category = ContentValue(*info, pf::Rect(valueX, 88, valueWidth, 18), "contentCategory");
  ContentLabel(*info, pf::Rect(4, 66, 84, 18), "Created:");
  owner.m_createdDate = ContentValue(*info, pf::Rect(valueX, 66, 180, 18), "contentCreated");
  // This value shares its row with the modified date. It ends at 92 + 180 = 272, just before the
  // label at 280, and would grow over that label if it widened with the window.
  owner.m_createdDate->setAutoresizingMask(0);
  ContentLabel(*info, pf::Rect(280, 66, 74, 18), "Modified:");
  owner.m_modifiedDate =
      ContentValue(*info, pf::Rect(356, 66, valueWidth - 264, 18), "contentModified");
  ContentLabel(*info, pf::Rect(4, 44, 84, 18), "Comments:");
  // Reaches from 2 to 62, the top of its label's row, so the first line of the comments stands
  // beside the label.
  auto commentsScroll = pf::make<pf::ScrollView>(pf::Rect(valueX, 2, valueWidth, 60));
  commentsScroll->setAutoresizingMask(pf::View::WidthSizable);
  owner.m_comments = pf::make<pf::TextView>(pf::Rect(0, 0, valueWidth, 60));
  owner.m_comments->setEditable(false);
  owner.m_comments->setIdentifier("contentComments");
  commentsScroll->setDocumentView(owner.m_comments);
  info->addSubview(commentsScroll);
  return info;
}

// Makes the bottom strip and both sets of buttons for it. The toggles and the two rows are not put
// into the strip here, since which of them belong there depends on the window mode. The width is
// that of the whole window, as the strip starts at 0 and the side margins are taken off for each
// button.
void ContentManagerWindowBuilder::buildButtons(ContentManagerConntroller& owner, double width) {
  ContentManagerConntroller* self = &owner;
  owner.m_includeView = pf::make<pf::Box>(pf::Rect(0, 6, width, 40));
  owner.m_includeView->setBoxType(pf::Box::BoxType::Custom);
  owner.m_includeView->setAutoresizingMask(pf::View::WidthSizable | pf::View::MaxYMargin);
  // The left margin is the one that stretches, which holds these buttons to the right edge as the
  // window widens.
  const unsigned right = pf::View::MinXMargin;

  owner.m_lessMoreButton = ContentToggle(pf::Rect(kManagerSide, 6, 104, 28), "More Info",
                                         "OnToggleInfo:", self, "contentMoreInfo");
  owner.m_lessMoreButton->setAlternateTitle(localized("Less Info"));
  owner.m_styleInfoManagerButton =
      ContentToggle(pf::Rect(kManagerSide + 112, 6, 92, 28), "Preview",
                    "OnStyleViewToggle:", nullptr, "contentStyleToggle");

  owner.m_managerButtons = pf::make<pf::View>(pf::Rect(0, 0, width, 40));
  owner.m_managerButtons->setAutoresizingMask(pf::View::WidthSizable);
  owner.m_getMoreButton =
      ContentPushButton(pf::Rect(width - kManagerSide - 96 - 8 - 110, 6, 110, 28), "Get More...",
                        "OnGetMore:", self, "contentGetMore");
  owner.m_editButton = ContentPushButton(pf::Rect(width - kManagerSide - 96, 6, 96, 28), "Edit",
                                         "OnEditOrChoseButton:", self, "contentEdit");
  // Choose in the picker's row takes Return as well, so only one of the two rows may be in the
  // window at a time.
  owner.m_editButton->setKeyEquivalent(u"\r");
  for (pf::Button* b : {owner.m_getMoreButton.get(), owner.m_editButton.get()})
    b->setAutoresizingMask(right);
  owner.m_managerButtons->addSubviews({owner.m_getMoreButton, owner.m_editButton});

  owner.m_pickerButtons = pf::make<pf::View>(pf::Rect(0, 0, width, 40));
  owner.m_pickerButtons->setAutoresizingMask(pf::View::WidthSizable);
  owner.m_cancelButton = ContentPushButton(pf::Rect(width - kManagerSide - 96 - 8 - 96, 6, 96, 28),
                                           "Cancel", "OnCancelButton:", self, "contentCancel");
  // The character of the Escape key, so Escape cancels a picker.
  owner.m_cancelButton->setKeyEquivalent(u"\x1b");
  owner.m_selectButton = ContentPushButton(pf::Rect(width - kManagerSide - 96, 6, 96, 28), "Choose",
                                           "OnEditOrChoseButton:", self, "contentChoose");
  owner.m_selectButton->setKeyEquivalent(u"\r");
  for (pf::Button* b : {owner.m_cancelButton.get(), owner.m_selectButton.get()})
    b->setAutoresizingMask(right);
  owner.m_pickerButtons->addSubviews({owner.m_cancelButton, owner.m_selectButton});

  // The picker's style toggle sits in its toolbar.
  owner.m_pickerToolView = pf::make<pf::View>(pf::Rect(0, 0, 50, 24));
  owner.m_styleInfoPickerButton = ContentToggle(
      pf::Rect(0, 0, 50, 24), "Preview", "OnStyleViewToggle:", nullptr, "contentPickerStyleToggle");
  owner.m_pickerToolView->addSubview(owner.m_styleInfoPickerButton);
}

void ContentManagerWindowBuilder::buildMenus(ContentManagerConntroller& owner) {
  ContentManagerConntroller* self = &owner;
  // Read as a plain pointer and handed to the items as their target, so the style controller must
  // have been made before this method runs.
  StyleInfoController* style = owner.m_styleController.get();
  // The manager's: new, edit and delete (titled by kind at each set-up), the narrowing of
  // the list, the panel, the toolbar and printing.
  owner.m_managerContextMenu = pf::make<pf::Menu>();
  pf::Menu& manager = *owner.m_managerContextMenu;
  AddContentItem(manager, "New", "OnNewItem:", self);
  // The menu sends OnEditOrChose, the buttons send OnEditOrChoseButton; a change to one command
  // does not reach the other by itself.
  AddContentItem(manager, "Edit", "OnEditOrChose:", self);
  AddContentItem(manager, "Delete", "delete:", self);
  manager.addItem(pf::MenuItem::separatorItem());
  AddContentItem(manager, "Show Selected", "OnShowSelectedItems:", self);
  AddContentItem(manager, "Hide Selected", "OnHideSelectedItems:", self);
  AddContentItem(manager, "Show All", "OnShowAllItems:", self);
  AddContentItem(manager, "Show Favorites", "OnFindFavorites:", self);
  manager.addItem(pf::MenuItem::separatorItem());
  AddContentItem(manager, "More Info", "OnToggleInfo:", self);
  // These two go to the style controller, which owns the switch between information and preview,
  // and not to the window's controller.
  AddContentItem(manager, "Style Info", "OnStyleInfo:", style);
  AddContentItem(manager, "Style Preview", "OnStylePreview:", style);
  manager.addItem(pf::MenuItem::separatorItem());
  // Comes to searchHit from a menu item, so it reveals the search field rather than starting a
  // search.
  AddContentItem(manager, "Quick Search", "searchHit:", self);
  AddContentItem(manager, "Hide Toolbar", "toggleToolbarShown:", self);
  AddContentItem(manager, "Print...", "print:", self);

  // A picker only looks and chooses, so its menu leaves out the commands that create, edit, delete
  // or print, and the showing or hiding of selected rows.
  owner.m_pickerContextMenu = pf::make<pf::Menu>();
  pf::Menu& picker = *owner.m_pickerContextMenu;
  AddContentItem(picker, "Show All", "OnFindAll:", self);
  AddContentItem(picker, "Show Favorites", "OnFindFavorites:", self);
  picker.addItem(pf::MenuItem::separatorItem());
  AddContentItem(picker, "More Info", "OnToggleInfo:", self);
  AddContentItem(picker, "Style Info", "OnStyleInfo:", style);
  AddContentItem(picker, "Style Preview", "OnStylePreview:", style);
  picker.addItem(pf::MenuItem::separatorItem());
  AddContentItem(picker, "Quick Search", "searchHit:", self);
  AddContentItem(picker, "Hide Toolbar", "toggleToolbarShown:", self);
}

void ContentManagerWindowBuilder::build(ContentManagerConntroller& owner) {
  ContentManagerConntroller* self = &owner;
  auto window = pf::make<ContentManagerWindow>(pf::Rect(0, 0, kManagerWidth, kManagerHeight));
  window->setNibName(ContentManagerConntroller::kNibName);
  // Narrow enough that the quick search field can leave the toolbar.
  window->setMinSize(pf::Size{240, 360});
  pf::View& content = *window->contentView();
  const double width = kManagerWidth - 2 * kManagerSide;

  // The find pop-up (a pull-down: its first item is its title) and the Mark pop-up, which
  // the toolbar shows.
  owner.m_findPopupView = pf::make<pf::View>(pf::Rect(0, 0, 170, 24));
  owner.m_findPopup = pf::make<pf::PopUpButton>(pf::Rect(0, 0, 170, 24), true);
  owner.m_findPopup->setIdentifier("contentFindPopup");
  owner.m_findPopup->setTarget(self);
  // This action serves the categories, which have none of their own. The two fixed finds below
  // carry their own action and target.
  owner.m_findPopup->setAction(pf::Selector("OnFindCategory:"));
  owner.m_findPopup->addItemWithTitle(localized("Find"));
  AddContentItem(*owner.m_findPopup->menu(), "Show All", "OnFindAll:", self);
  AddContentItem(*owner.m_findPopup->menu(), "Show Favorites", "OnFindFavorites:", self);
  owner.m_findPopupView->addSubview(owner.m_findPopup);
  owner.m_managerToolView = pf::make<pf::View>(pf::Rect(0, 0, 110, 24));
  owner.m_checkMarkPopup = pf::make<pf::PopUpButton>(pf::Rect(0, 0, 110, 24), true);
  owner.m_checkMarkPopup->setIdentifier("contentMarkPopup");
  // Being a pull-down as well, its item 0 is the title, which the toolbar leaves out when it
  // copies the items into a menu.
  owner.m_checkMarkPopup->addItemWithTitle(localized("Mark"));
  AddContentItem(*owner.m_checkMarkPopup->menu(), "Mark All", "OnMarkAllButton:", self);
  AddContentItem(*owner.m_checkMarkPopup->menu(), "Unmark All", "OnUnmarkAllButton:", self);
  owner.m_managerToolView->addSubview(owner.m_checkMarkPopup);

  // The list above the information panel, which the splitter opens and closes.
  const double splitBottom = 74;
  const double splitHeight = kManagerHeight - splitBottom - 60;
  owner.m_split =
      pf::make<pf::SplitView>(pf::Rect(kManagerSide, splitBottom, width, splitHeight), false);
  owner.m_split->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  auto scroll =
      pf::make<pf::ScrollView>(pf::Rect(0, 0, width, splitHeight - kManagerInfoHeight - 8));
  scroll->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  auto table = pf::make<ContentFileTable>(pf::Rect(0, 0, width, 200));
  table->setIdentifier("contentTable");
  table->setHeaderView(pf::make<pf::TableHeaderView>(pf::Rect(0, 0, width, 20)));
  // The identifiers must stay numbers: the type-to-select code turns them into integers, and the
  // click handler knows the mark column by its "0". That column is the only one left without a
  // title.
  table->addTableColumn(pf::make<pf::TableColumn>("0", 30));
  table->addTableColumn(pf::make<pf::TableColumn>("1", 310));
  table->addTableColumn(pf::make<pf::TableColumn>("2", 220));
  table->tableColumns()[1]->setTitle(localized("Name"));
  table->tableColumns()[2]->setTitle(localized("Category"));
  // The table is handed a plain pointer, so the controller has to have made its data source before
  // the build and must keep it while the table is in use.
  table->setDataSource(owner.m_dataSource.get());
  table->setDelegate(self);
  table->setTarget(self);
  // Both closures hold a plain pointer to the controller. A counted reference would form a cycle,
  // as the controller itself holds the table.
  table->onMarkClicked = [self](long row) {
    self->m_dataSource->toggleFavorite(row);
    self->reloadTableData();
  };
  table->contextMenu = [self] { return self->contextMenu(); };
  owner.m_contentTableView = table;
  scroll->setDocumentView(table);
  // The lower pane of the split view. It is left empty here, and m_infoView is made beside it
  // without being put in.
  owner.m_drawer = pf::make<pf::View>(pf::Rect(0, 0, width, kManagerInfoHeight));
  owner.m_drawer->setIdentifier("contentDrawer");
  owner.m_infoView = pf::make<pf::View>(pf::Rect(0, 0, width, kManagerInfoHeight));
  owner.m_infoView->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  // The style panel's box shows the information or the preview.
  auto box = pf::make<pf::Box>(pf::Rect(0, 0, width, kManagerInfoHeight));
  box->setBoxType(pf::Box::BoxType::Custom);
  box->setIdentifier("contentInfoBox");
  box->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  owner.m_infoView->addSubview(box);
  pf::Ref<pf::View> information = buildInformation(owner, width);
  auto previewScroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, width, kManagerInfoHeight));
  previewScroll->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  owner.m_stylePreviewText = pf::make<pf::TextView>(pf::Rect(0, 0, width, kManagerInfoHeight));
  owner.m_stylePreviewText->setEditable(false);
  owner.m_stylePreviewText->setIdentifier("contentStylePreview");
  previewScroll->setDocumentView(owner.m_stylePreviewText);
  // Only the information goes into the box at first. The preview stays outside in
  // m_stylePreviewView, and the style controller is given both views together with the box.
  box->addSubview(information);
  owner.m_styleInfoView = information;
  owner.m_stylePreviewView = previewScroll;
  // Has to come before buildMenus, which takes this controller as the target of its style items.
  owner.m_styleController = pf::make<StyleInfoController>();
  owner.m_styleController->setInfoBox(box.get());
  owner.m_styleController->setStyleInfoView(information.get());
  owner.m_styleController->setStylePreviewView(previewScroll.get());
  // The list goes in first and so lies above the panel.
  owner.m_split->addSubviews({scroll, owner.m_drawer});
  owner.m_split->adjustSubviews();
  owner.m_listAndInfoDelegate = pf::make<AutomaticSplitterDelegate>();
  owner.m_listAndInfoDelegate->setSplitView(owner.m_split.get());
  // The list is named as the user's view and the panel as the automatic one, so it is the panel
  // that the splitter opens and closes.
  owner.m_listAndInfoDelegate->setUserView(scroll.get());
  owner.m_listAndInfoDelegate->setAutomaticView(owner.m_drawer.get());
  owner.m_split->setDelegate(owner.m_listAndInfoDelegate.get());

  owner.m_numFilesLabel = pf::make<pf::TextField>(pf::Rect(kManagerSide, 50, width, 18));
  owner.m_numFilesLabel->setIdentifier("contentStatus");
  owner.m_numFilesLabel->setEditable(false);
  owner.m_numFilesLabel->setAutoresizingMask(pf::View::WidthSizable | pf::View::MaxYMargin);

  buildButtons(owner, kManagerWidth);
  // Possible only now that buildButtons has made both toggles. The loop then fills in the targets
  // it left null.
  owner.m_styleController->setStyleToggles(owner.m_styleInfoManagerButton.get(),
                                           owner.m_styleInfoPickerButton.get());
  for (pf::Button* toggle :
       {owner.m_styleInfoManagerButton.get(), owner.m_styleInfoPickerButton.get()})
    toggle->setTarget(owner.m_styleController.get());
  buildMenus(owner);
  // The toolbar is not among these: installToolbar adds its view later, and needs the pop-up views
  // made above.
  content.addSubviews({owner.m_split, owner.m_numFilesLabel, owner.m_includeView});
  window->setDelegate(self);
  // Comes last, so the controller receives a window whose views are all in place. Code that asks
  // for window(), such as installToolbar, can run only after this.
  owner.setWindow(window);
}

// To be called once for a controller, after its data source exists; a second call would replace
// every view held in its fields with a new one.
void BuildContentManagerWindow(ContentManagerConntroller& owner) {
  ContentManagerWindowBuilder::build(owner);
}
