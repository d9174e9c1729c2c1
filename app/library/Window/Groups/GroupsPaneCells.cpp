// The groups pane as the outline's delegate: the cells, row views and row heights of the
// rows, and whether a set may expand.
#include <algorithm>
#include <cmath>
#include <cwctype>

#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/ControllerResources.h"
#include "app/core/Controllers/IClipSource.h"
#include "app/core/Window/OZColorExtensions.h"
#include "app/core/Window/OZImageExtensions.h"
#include "app/library/Window/Document/MacClipSourceImp.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsTableCellView.h"
#include "app/library/Window/Groups/GroupsTableRowView.h"
#include "pf/TextConversion.h"
#include "pf/ui/Button.h"
#include "pf/ui/FontManager.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

// Where a row's content begins: a base for its kind plus 24 for each level of indent. With an icon
// at indent 2 that is 16 + 2 * 24 = 64, without one 40 + 48 = 88.
constexpr double kPaneCellWithImage = 16;
constexpr double kPaneCellWithoutImage = 40;
constexpr double kPaneCellPerLevel = 24;
// A row that takes its height from the font, and the least such height.
constexpr std::int64_t kPaneFontHeight = -10;
constexpr double kPaneLeastFontHeight = 16;

// Text that does not convert is shown as an empty string.
pf::String paneText(const std::wstring& text) {
  return pf::String::fromWide(text).value_or(pf::String());
}

}  // namespace

// Makes a new cell at each call from the row's present settings, so redrawItem() only has to make
// the outline forget the old one. A null view is returned for an item without settings.
pf::Ref<pf::View> GroupsPaneController::outlineView_viewForTableColumn_item(
    pf::OutlineView& outline, pf::TableColumn*, pf::Object* item) {
  std::optional<OGroupCellData> data = itemToCellData(item);
  if (!data) return nullptr;
  Controller::IGroupSettings& settings = *data->pSettings;
  // Separators are drawn as made.
  if (const int separator = data->separator(); separator != 0) {
    // Returned before a name, icon or count is set, so a separator has none of them.
    pf::Ref<GroupsTableCellView> line =
        separator == 1 ? pf::Ref<GroupsTableCellView>(pf::make<GroupsTableTopBorderCellView>())
                       : pf::Ref<GroupsTableCellView>(pf::make<GroupsTableRowSeparatorCellView>());
    line->setIdentifier(separator == 1 ? "Top Separator" : "Bottom Separator");
    return line;
  }
  std::wstring hotSpot;
  const bool hasHotSpot = settings.GetHotSpotImage(hotSpot) && !hotSpot.empty();
  const bool hierarchical = data->isHierarchical();
  auto cell = pf::make<GroupsTableCellView>();
  cell->setIdentifier(hasHotSpot ? (hierarchical ? "Group Set + Button" : "Group + Button")
                                 : (hierarchical ? "Group Set" : "Group"));
  // The row's icon.
  cell->setHasImageView(settings.HasIcon());
  // The image view stays even when the id is not above 0 or has no name, so the row keeps the
  // narrower inset of an icon row.
  if (cell->hasImageView()) {
    if (const std::int64_t id = settings.GetResourceID(0, 1); id > 0)
      if (const std::wstring name = GCU_GetPlatformResourceID(id); !name.empty())
        cell->setImage(OZImageExtensions::imageNamed(pf::wideToUtf8Replacing(name)));
  }
  // A negative indent counts as 0, which keeps the content from moving left of the base inset.
  cell->setLeadingConstraint((cell->hasImageView() ? kPaneCellWithImage : kPaneCellWithoutImage) +
                             kPaneCellPerLevel * double(std::max<std::int32_t>(0, data->indent())));
  // The name: a bold row in capitals.
  std::wstring label = data->label();
  // A local reference: the bold conversion below replaces this one and leaves m_font as it is for
  // the other rows.
  pf::Ref<pf::Font> font = m_font;
  if (data->isBolded()) {
    if (font) font = pf::FontManager::shared().convertFont_toHaveTrait(font, pf::BoldFontMask);
    // Only this copy is in capitals. editRow() reads the label again, so a rename starts from the
    // name as stored.
    std::transform(label.begin(), label.end(), label.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  }
  auto name = pf::make<pf::TextField>(pf::Rect(), paneText(label));
  name->setEditable(false);
  std::int64_t part = 0, subPart = 0;
  const bool hasCodes = data->partCodes_subpart(part, subPart);
  // Passing true asks whether a double click would rename the row, as doubleClick() asks before it
  // opens the editor.
  if (Controller::CGeneralController* groups = controller(); groups && hasCodes)
    name->setEditable(groups->DoubleClick(part, subPart, true) == 1);
  cell->setTextField(name);
  cell->setNameFont(font);
  // The selected row's name in the selection's colour, brighter while the outline has the
  // keyboard in the key window.
  const long row = outline.rowForItem(item);
  const pf::Window* window = outline.window();
  // The window must be key and main and the outline itself first responder. While a name is being
  // typed the editor has the focus, so the row takes the plainer selected colour.
  const bool focused = window && window->isKeyWindow() && window->isMainWindow() &&
                       window->firstResponder() == &outline;
  cell->setNameColor(row >= 0 && outline.isRowSelected(row)
                         ? (focused ? OZColorExtensions::ozFocusedGroupTextColor()
                                    : OZColorExtensions::ozSelectedGroupTextColor())
                         : OZColorExtensions::ozGroupTextColor());
  // A count of 0 or less leaves the field empty, although updateText() writes a 0 into the node's
  // text.
  const std::int32_t count = data->groupCount();
  cell->setCountTextField(pf::make<pf::TextField>(
      pf::Rect(), count >= 1 ? pf::String::literal(std::to_string(count)) : pf::String()));
  cell->setCountFont(m_countFont);
  if (hasHotSpot) {
    auto button = pf::make<pf::Button>(pf::Rect());
    button->setImage(OZImageExtensions::imageNamed(pf::wideToUtf8Replacing(hotSpot)));
    if (part == Controller::GroupSetPart::kOnlineSearch)
      button->setToolTip(u"Choose a Connection");
    else if (part == Controller::GroupSetPart::kSyncProfile)
      button->setToolTip(u"Activity Feed");
    cell->setHotSpotButton(button);
  }
  return cell;
}

pf::Ref<pf::View> GroupsPaneController::outlineView_rowViewForItem(pf::OutlineView&,
                                                                   pf::Object* item) {
  Controller::CGeneralController* groups = controller();
  std::optional<OGroupCellData> data = itemToCellData(item);
  std::int64_t part = 0, subPart = 0;
  // The row hovers only if the controller says it would take a click; true as the last argument
  // asks without clicking.
  const bool hover = groups && data && data->partCodes_subpart(part, subPart) &&
                     groups->Click(part, subPart, true);
  return GroupsTableRowView::initWithHoverMode(hover);
}

// Gives -1 when the row has no settings or dimensions. An odd height is rounded up when the first
// row is halved: 25 gives 13.
double GroupsPaneController::outlineView_heightOfRowByItem(pf::OutlineView& outline,
                                                           pf::Object* item) {
  std::optional<OGroupCellData> data = itemToCellData(item);
  std::int64_t width = 0, height = 0;
  if (!data || !data->pSettings->GetDimensions(width, height)) return -1;
  if (height == kPaneFontHeight) {
    const double fontHeight =
        m_font ? std::ceil(m_font->ascender() - m_font->descender() + m_font->leading()) : 0;
    // With ascender 11, descender -3 and no leading the font needs 14, which is raised to 16; 4
    // above and 4 below make 24. Without a font the result is 24 too.
    return std::max(kPaneLeastFontHeight, fontHeight) + 4 + 4;
  }
  // The first row (the strip above the sets) is half as high.
  if (outline.rowForItem(item) == 0) return double((height + 1) / 2);
  return double(height);
}

bool GroupsPaneController::outlineView_shouldExpandItem(pf::OutlineView&, pf::Object*) {
  // Raised by reloadData(), setResized() and rowsMoved() so that sets they rebuild can open again,
  // and lowered by the drop validation, after which the drag pasteboard decides.
  if (m_shouldAlwaysExpandItems) return true;
  // A set does not open under a group or a set being dragged over it.
  pf::Ref<pf::Pasteboard> drag = pf::Pasteboard::drag();
  return !drag ||
         (!drag->hasType(MacClipSourceImp::PasteboardType(Controller::ClipKind::kGroup)) &&
          !drag->hasType(MacClipSourceImp::PasteboardType(Controller::ClipKind::kGroupSet)));
}

// The edited row is kept as an outline row number, and expanding a set renumbers the rows below
// it. The edit is therefore committed while the number still fits.
void GroupsPaneController::outlineViewItemWillExpand(pf::OutlineView&, pf::Object*) {
  endLabelEditing();
}

void GroupsPaneController::outlineViewItemWillCollapse(pf::OutlineView&, pf::Object*) {
  endLabelEditing();
}
