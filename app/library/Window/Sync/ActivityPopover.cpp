/*
 * Builds a flat list of display rows from the controller's activity list and shows it in a
 * popover. init_from makes the view, asks the controller for the entries, turns them into rows and
 * reloads the outline, in that order. The outline then reads m_displayItems through the data
 * source methods, so a row number is also an index into that vector. A click or the Return key
 * leads to openItem, which sends the row's ids back to the controller and closes the popover if
 * the request was accepted. The same message, sent as a test while the rows are built, decides
 * which rows can be selected.
 */
#include "app/library/Window/Sync/ActivityPopover.h"

#include <ctime>

#include "HVServices/IString.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Window/OZImageExtensions.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/controllers/LibraryMessages.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Application.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/Window.h"

namespace {

constexpr double kActivityWidth = 360;
constexpr double kActivityHeight = 300;
constexpr double kActivityIconSize = 16;
constexpr std::uint16_t kActivityReturnKey = 36;
constexpr std::uint64_t kActivityModifierMask = 0x1E0000;  // Shift, Control, Option, Command
constexpr char kActivityColumn[] = "ActivityColumn";

// Copies the list into owned strings. A null list gives an empty vector, and null items are
// skipped, so the result can be shorter than the list.
std::vector<std::string> activityTexts(HVServices::IStringList* list) {
  std::vector<std::string> out;
  for (std::uint32_t i = 0; list && i < list->size(); ++i)
    if (const char* text = list->item(static_cast<std::int32_t>(i))) out.emplace_back(text);
  return out;
}

// "Synced on Monday, March 4, 2024 at 14:05 PM", in local time.
pf::String syncedOnText(std::uint64_t milliseconds) {
  // The feed counts milliseconds and time_t counts seconds; the division drops the fraction.
  const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
  std::tm local{};
  char text[128] = {};
  // strftime returns 0 when the text does not fit the buffer. That and a failed time conversion
  // both give an empty string, without the "Synced on" prefix.
  if (!localtime_r(&seconds, &local) ||
      std::strftime(text, sizeof text, "%A, %B %d, %Y at %H:%M %p", &local) == 0)
    return pf::String();
  std::string date = text;
  // The day without a leading zero.
  if (const std::size_t comma = date.find(", "); comma != std::string::npos) {
    // For "Monday, March 04, 2024" the comma is at 6, so the search starts at 8, on the month. The
    // inner find gives the space at 13, the outer find starts on that same space and gives 13
    // again, and the day begins at 14, where the '0' is erased.
    const std::size_t day = date.find(' ', date.find(' ', comma + 2)) + 1;
    if (day < date.size() && date[day] == '0') date.erase(day, 1);
  }
  return pf::String::fromUtf8("Synced on " + date).value_or(pf::String());
}

}  // namespace

// ---- the cell

ActivityTableCellView::ActivityTableCellView()
    : textField_(pf::make<pf::TextField>()), line_(pf::make<pf::Box>()) {
  // The text field holds the string that drawRect reads and draws. The line stays hidden until the
  // cell is set up for a spacer row.
  textField_->setEditable(false);
  line_->setBoxType(pf::Box::BoxType::Custom);
  line_->setHidden(true);
  addSubview(textField_);
  addSubview(line_);
}

// Draws the icon and the text by hand. With an icon the text starts at 4 + 16 + 4 = 24, without
// one at 4. In a row 20 high the icon sits (20 - 16) / 2 = 2 from the edge, which centres it.
void ActivityTableCellView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  const pf::Rect b = bounds();
  double x = 4;
  if (image_) {
    context.drawImage(image_,
                      pf::Rect(x, b.minY() + (b.height() - kActivityIconSize) / 2,
                               kActivityIconSize, kActivityIconSize),
                      pf::CompositingOperation::SourceOver, 1, true);
    x += kActivityIconSize + 4;
  }
  const pf::String text = textField_->stringValue();
  // A spacer cell has empty text and ends here; its line is a subview and is not drawn by this
  // method.
  if (text.length() == 0) return;
  pf::Value::Dictionary attributes;
  // Without a colour no attribute is set, and the choice is left to the drawing call.
  if (textColor_)
    attributes[pf::ForegroundColorAttributeName] = pf::Value(pf::Ref<pf::Object>(textColor_));
  context.drawAttributedString(pf::AttributedString(text, attributes),
                               pf::Rect(x, b.minY() + 2, b.maxX() - x - 2, b.height() - 2));
}

// ---- the popover

ActivityPopover::ActivityPopover() : pf::ViewController("ActivityPopover") {}

ActivityPopover::~ActivityPopover() = default;

pf::Ref<ActivityPopover> ActivityPopover::init_from(Controller::CGeneralController* controller,
                                                    LibraryDocument* document) {
  auto popover = pf::make<ActivityPopover>();
  // Asking for the view builds the outline through loadView, so the reload at the end has an
  // outline to fill.
  if (!popover->view()) return nullptr;
  popover->m_pController = controller;
  popover->m_displayItems.clear();
  if (controller) {
    Controller::ParameterVector found;
    // A nonzero answer means the controller has put the list into the parameters. Otherwise
    // m_pFoundItems stays null and the popover has no rows.
    if (controller->AcceptMessage(Controller::BusMsg::kSearchActivity, &found) != 0)
      popover->m_pFoundItems = Controller::SearchActivityMsg::TakeDirect(found);
  }
  popover->m_pDocument = pf::Ref<LibraryDocument>(document);
  if (popover->m_pFoundItems) popover->createDisplayList();
  if (pf::OutlineView* outline = popover->outlineView()) outline->reloadItems();
  return popover;
}

// Builds the scroll view, the outline with its single column, and the popover around them. Both
// observations need the objects they watch, so they are registered after the outline and the
// popover exist.
void ActivityPopover::loadView() {
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, kActivityWidth, kActivityHeight));
  auto outline = pf::make<pf::OutlineView>(pf::Rect(0, 0, kActivityWidth, kActivityHeight));
  outline->addTableColumn(pf::make<pf::TableColumn>(kActivityColumn, kActivityWidth));
  outline->setRowHeight(20);
  outline->setOutlineDataSource(this);
  outline->setDelegate(this);
  // The builder is registered under the column's identifier, the same one viewForTableColumn
  // passes when it asks for a cell.
  outline->registerViewBuilder(kActivityColumn, [] { return pf::make<ActivityTableCellView>(); });
  scroll->setDocumentView(outline);
  // The scroll view holds the outline as its document view, so a weak reference is enough here,
  // and outlineView() gives null once the outline is gone.
  m_outlineView = pf::Weak<pf::OutlineView>(outline.get());
  setView(scroll);
  m_popover = pf::make<pf::Popover>();
  m_popover->setContentViewController(this);
  m_popover->setContentSize(pf::Size{kActivityWidth, kActivityHeight});
  m_popover->setBehavior(pf::Popover::Behavior::Transient);
  // The callbacks hold the popover weakly. This object owns the observations, so a strong
  // reference inside them would form a cycle and keep it alive.
  pf::Weak<ActivityPopover> self(this);
  m_selectionObservation = pf::NotificationCenter::defaultCenter().observe(
      pf::TableView::SelectionDidChangeNotification, pf::Value(pf::Ref<pf::Object>(outline)),
      [self](const pf::Notification&) {
        if (pf::Ref<ActivityPopover> popover = self.lock())
          popover->outlineViewSelectionDidChange();
      });
  // Closed, it lets the document go; the document lets it go when it shows another.
  m_closeObservation = pf::NotificationCenter::defaultCenter().observe(
      pf::Popover::DidCloseNotification, pf::Value(pf::Ref<pf::Object>(m_popover)),
      [self](const pf::Notification&) {
        if (pf::Ref<ActivityPopover> popover = self.lock()) popover->m_pDocument = nullptr;
      });
}

void ActivityPopover::showRelativeToRect_ofView(pf::Rect rect, pf::View& view) {
  if (!this->view() || !m_popover) return;
  // The popover is shown first, because its window is asked for next to give the list the keyboard
  // focus.
  m_popover->showRelativeToRect_ofView_preferredEdge(rect, view, pf::Popover::MaxXEdge);
  if (pf::Window* window = m_popover->window(); window && outlineView())
    (void)window->makeFirstResponder(outlineView());
}

// Appends rows to m_displayItems, which init_from clears beforehand. A header is added whenever
// the date differs from the previous entry's, with a spacer before every header but the first.
// Entries dated A, A, B become header A, row, row, spacer, header B, row. Only neighbours are
// compared, so the grouping relies on the order of the found list.
void ActivityPopover::createDisplayList() {
  if (!m_pFoundItems || m_pFoundItems->Count() <= 0) return;
  std::uint64_t previousDate = 0;
  bool firstHeader = true;
  for (std::int64_t i = 0; i < m_pFoundItems->Count(); ++i) {
    Ovalith::CBasePtr<HVServices::IStringList> guids, names;
    Ovalith::CBasePtr<HVServices::IString> user;
    Refloom::IDbSyncActivity::ActivityItemType type{};
    Refloom::IDbSyncActivity::ActivityItemAction action{};
    std::uint64_t date = 0, count = 0;
    // An entry that cannot be read is left out before its date is looked at, so it does not start
    // a header either.
    if (m_pFoundItems->GetItem(i, guids.Out(), &type, &action, &date, user.Out(), &count,
                               names.Out(), nullptr) != 0)
      continue;
    if (date != previousDate) {
      if (!firstHeader) {
        auto spacer = pf::make<ActivityDisplayItem>();
        spacer->spacer = true;
        m_displayItems.push_back(spacer);
      }
      auto header = pf::make<ActivityDisplayItem>();
      header->header = true;
      header->timestamp = syncedOnText(date);
      m_displayItems.push_back(header);
      previousDate = date;
      firstHeader = false;
    }
    auto row = pf::make<ActivityDisplayItem>();
    row->index = i;
    row->objectType = type;
    row->activityType = action;
    row->postsAutogroup = type == 1 || type == 2 || type == 4;
    // An empty list is left unset; openItem does nothing for a row without ids.
    if (guids && guids->size() > 0) row->guids = guids;
    if (names && names->size() > 0) row->names = names;
    // This text stays when there is no controller, when the controller does not format the entry,
    // or when its wide text cannot be converted.
    row->displayText = pf::String::literal("Format Error");
    if (m_pController) {
      const std::string userName = user && user->c_str() ? user->c_str() : "";
      const std::vector<std::string> nameTexts = activityTexts(row->names.get());
      std::wstring text;
      // The message carries the addresses of the locals above, and the controller writes its
      // answer into text. They all have to live until AcceptMessage returns.
      Controller::ParameterVector format =
          Controller::FormatActivityMsg{
              type, action, &userName, static_cast<std::int64_t>(count), &nameTexts, &text}
              .Pack();
      if (m_pController->AcceptMessage(Controller::BusMsg::kFormatActivity, &format) != 0)
        row->displayText = pf::String::fromWide(text).value_or(row->displayText);
      const std::vector<std::string> guidTexts = activityTexts(row->guids.get());
      // The last value is true here, which makes this a test: the answer only sets canSelect.
      // openItem sends the same message with false to show the objects.
      Controller::ParameterVector test =
          Controller::DisplayActivityMsg{type, action, &guidTexts, &nameTexts, true}.Pack();
      row->canSelect =
          m_pController->AcceptMessage(Controller::BusMsg::kDisplayActivity, &test) != 0;
    }
    m_displayItems.push_back(row);
  }
}

void ActivityPopover::openItem() {
  pf::OutlineView* outline = outlineView();
  if (!outline || !m_pController) return;
  const long selected = outline->selectedRow();
  // The selection is -1 when nothing is selected. The upper bound protects the lookup, as the
  // outline and the vector are separate lists.
  if (selected < 0 || static_cast<std::size_t>(selected) >= m_displayItems.size()) return;
  const ActivityDisplayItem& row = *m_displayItems[static_cast<std::size_t>(selected)];
  // Headers and spacers carry no ids, so they end here.
  if (!row.guids || row.guids->size() < 1) return;
  const std::vector<std::string> guidTexts = activityTexts(row.guids.get());
  const std::vector<std::string> nameTexts = activityTexts(row.names.get());
  Controller::ParameterVector show =
      Controller::DisplayActivityMsg{row.objectType, row.activityType, &guidTexts, &nameTexts,
                                     false}
          .Pack();
  // Keeps this popover alive through the call and the close, either of which could release another
  // reference to it.
  pf::Ref<ActivityPopover> keep(this);
  if (m_pController->AcceptMessage(Controller::BusMsg::kDisplayActivity, &show) != 0 && m_popover)
    m_popover->performClose(this);
}

// The selection handler ignores key presses, so Return is how the keyboard opens the selected
// entry. Return with Shift, Control, Option or Command goes to the base class like other keys;
// flag bits outside the mask do not matter.
void ActivityPopover::keyDown(const pf::Event& e) {
  if (e.keyCode == kActivityReturnKey && (e.modifierFlags & kActivityModifierMask) == 0) {
    openItem();
    return;
  }
  pf::ViewController::keyDown(e);
}

// Matches whole values and does not test bits: 16 and 64 share one image, while a sum such as 2 +
// 4 = 6 falls to the reference image.
std::string ActivityPopover::imageForObjectType(std::int64_t objectType) {
  switch (objectType) {
    case 2:
      return "activity_figure";
    case 4:
      return "activity_attachment";
    case 8:
      return "activity_group";
    case 16:
    case 64:
      return "activity_combo";
    case 32:
      return "SmartFolder16";
    case 128:
      return "activity_share16";
    default:
      return "activity_reference16";
  }
}

// The list is flat: a null item stands for the root, which has all the rows, and a row has no
// children.
long ActivityPopover::outlineView_numberOfChildrenOfItem(pf::OutlineView&, pf::Object* item) {
  return item ? 0 : static_cast<long>(m_displayItems.size());
}

pf::Ref<pf::Object> ActivityPopover::outlineView_child_ofItem(pf::OutlineView&, long index,
                                                              pf::Object* item) {
  // A row as parent or an index outside the vector gives null, in agreement with the count above.
  if (item || index < 0 || static_cast<std::size_t>(index) >= m_displayItems.size()) return nullptr;
  return m_displayItems[static_cast<std::size_t>(index)];
}

bool ActivityPopover::outlineView_isItemExpandable(pf::OutlineView&, pf::Object*) {
  return false;
}

// Fills a cell according to the kind of row. Headers are greyed and get no image, spacers get only
// the line, and entries get an image and their text. It returns null for a foreign item, a missing
// column or a cell of another class.
pf::Ref<pf::View> ActivityPopover::outlineView_viewForTableColumn_item(pf::OutlineView& outline,
                                                                       pf::TableColumn* column,
                                                                       pf::Object* item) {
  auto* row = dynamic_cast<ActivityDisplayItem*>(item);
  if (!row || !column) return nullptr;
  pf::Ref<pf::View> made = outline.makeViewWithIdentifier_owner(column->identifier(), this);
  auto* cell = dynamic_cast<ActivityTableCellView*>(made.get());
  if (!cell) return nullptr;
  if (row->header) {
    cell->textField()->setStringValue(row->timestamp);
    cell->setTextColor(pf::Color::disabledControlTextColor());
  } else if (row->spacer) {
    cell->textField()->setStringValue(pf::String());
    cell->line()->setHidden(false);
    cell->line()->setBorderColor(pf::Color::blackColor());
    cell->line()->setFillColor(pf::Color::blackColor());
    const pf::Rect frame = cell->line()->frame();
    // Only the height changes, to one unit, which turns the box into a thin rule.
    cell->line()->setFrame(pf::Rect(frame.minX(), frame.minY(), frame.width(), 1.0));
  } else {
    cell->setImage(OZImageExtensions::imageNamed(imageForObjectType(row->objectType)));
    cell->textField()->setStringValue(row->displayText);
    // The grey text follows the same flag as shouldSelectItem, so an entry that looks disabled
    // also refuses selection.
    cell->setTextColor(row->canSelect ? pf::Color::controlTextColor()
                                      : pf::Color::disabledControlTextColor());
  }
  return made;
}

// canSelect is set only for entries that passed the controller's test, so headers and spacers are
// refused as well.
bool ActivityPopover::outlineView_shouldSelectItem(pf::OutlineView&, pf::Object* item) {
  auto* row = dynamic_cast<ActivityDisplayItem*>(item);
  return row && row->canSelect;
}

void ActivityPopover::outlineViewSelectionDidChange() {
  // Moving through the list with the arrow keys opens nothing.
  const pf::Application* app = pf::Application::sharedIfAny();
  const pf::Event* event = app ? app->currentEvent() : nullptr;
  // Only a key press is held back. A mouse click, or a selection change with no current event,
  // goes on to openItem.
  if (event && event->type == pf::EventType::KeyDown) return;
  openItem();
}

const pf::MethodTable& ActivityPopover::classMethods() {
  // Built once, on the first call, on top of the base class's table.
  static const auto t = pf::MethodTable::of<ActivityPopover>(pf::ViewController::classMethods());
  return t;
}

const pf::MethodTable& ActivityPopover::methods() const {
  return classMethods();
}
