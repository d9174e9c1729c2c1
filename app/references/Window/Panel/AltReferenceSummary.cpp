// The reference panel's Summary tab: the summary, the style pop-up, the preview of the
// stored reference in that style, and the retraction warning of every tab.

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZAutoURLDetect.h"
#include "app/references/SharedRecords/LibraryRecord.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZPreviewView.h"
#include "app/references/Window/Panel/OZQuickEditLibrary.h"
#include "app/references/Window/Panel/ReferenceSummaryTable.h"
#include "app/references/Window/Panel/RetractionWatchWarning.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/StackView.h"
#include "pf/ui/View.h"

namespace {

// The table's area at the top of the tab; the summary text inside its row's border.
constexpr double kSummaryArea = 210;
// The text row adds the border above and below, so it is 110 + 2 * 15 = 140 high at first.
constexpr double kSummaryTextHeight = 110;
constexpr double kPanelBorder = 15;
constexpr double kLinkRowHeight = 28;
constexpr double kStripInset = 6;
constexpr double kStyleRow = 30;
constexpr double kRetractionBand = 90;
// The pop-up's first item names the choice; the favourites follow it.
constexpr long kStyleMenuFixedItems = 1;
// These strings are the library's command names, used both to ask whether a command is available
// and to run it. The link buttons send different selectors, to this controller, which then runs
// the command.
constexpr const char* kViewSourceRecordAction = "OnReferencesViewSourceRecord:";
constexpr const char* kViewRelatedRecordsAction = "OnReferencesViewRelatedRecords:";

// A notification object that is not a string, or does not convert, gives an empty name. The
// observers take that as no style being named.
pf::String StyleName(const pf::Value& object) {
  if (const std::string* name = object.ifString())
    return pf::String::fromUtf8(*name).value_or(pf::String());
  return {};
}

}  // namespace

// Needs the views of all tabs to exist, because the retraction bands are added to each of them
// here. The summary text view is created but not placed; it enters the tab when the table builds
// its text row.
void AltReferenceViewController::loadSummaryTab() {
  pf::View* tab = m_tabViews[kSummaryTab].get();
  const pf::Rect bounds = tab->bounds();
  // The origin is at the bottom. In a tab 600 high, top is 390: the summary takes 390 to 600, the
  // style pop-up sits at 362 and the preview fills 0 to 360.
  const double top = bounds.height() - kSummaryArea;
  m_summaryScroll = pf::make<pf::ScrollView>(pf::Rect(0, top, bounds.width(), kSummaryArea));
  m_summaryScroll->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin);
  m_summaryTable = pf::make<ReferenceSummaryTable>(pf::Rect(0, 0, bounds.width(), 1));
  m_summaryTable->setIdentifier("referenceSummaryTable");
  m_summaryTable->setAutoresizingMask(pf::View::WidthSizable);
  m_summaryScroll->setDocumentView(m_summaryTable);
  m_summaryView = ReferenceSummaryView::referenceSummaryView_delegate(
      pf::Rect(kPanelBorder, kPanelBorder, bounds.width() - 2 * kPanelBorder, kSummaryTextHeight),
      this);
  m_summaryView->setIdentifier("referenceSummaryText");
  m_summaryView->setAutoresizingMask(pf::View::WidthSizable);
  m_styleMenu = pf::make<pf::PopUpButton>(pf::Rect(8, top - kStyleRow + 2, 260, 26));
  m_styleMenu->setIdentifier("referenceStylePopup");
  m_styleMenu->setAutoresizingMask(pf::View::MinYMargin);
  // With automatic enabling off, the state that updateStylePickerItem sets on the first item is
  // kept.
  m_styleMenu->setAutoenablesItems(false);
  m_styleMenu->addItemWithTitle(Common::localized("Select Another Style..."));
  m_styleMenu->setTarget(this);
  m_styleMenu->setAction(pf::Selector("doStyleMenu:"));
  if (pf::MenuItem* another = m_styleMenu->itemAtIndex(0)) {
    another->setTarget(this);
    another->setAction(pf::Selector("stylePicker:"));
  }
  updateStylePickerItem();
  m_previewView =
      pf::make<OZPreviewView>(pf::Rect(0, 0, bounds.width(), std::max(0.0, top - kStyleRow)));
  m_previewView->setIdentifier("referencePreviewText");
  m_previewView->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  tab->addSubviews({m_summaryScroll, m_styleMenu, m_previewView});
  for (long i = 0; i < kTabCount; ++i) {
    auto split = pf::make<RetractionWatchWarningSplitViewController>();
    pf::View* band = split->view();
    const pf::Rect tabBounds = m_tabViews[std::size_t(i)]->bounds();
    band->setFrame(
        pf::Rect(0, tabBounds.height() - kRetractionBand, tabBounds.width(), kRetractionBand));
    band->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin);
    band->setIdentifier("retractionWarning");
    // The bands start hidden, matching a layout that leaves no room for them. updateRetractions
    // compares against this state to know whether the views must move.
    band->setHidden(true);
    m_tabViews[std::size_t(i)]->addSubview(pf::Ref<pf::View>(band));
    m_retractionSplits[std::size_t(i)] = split;
  }
  observeStyleNotifications();
}

// --- the Summary table

std::int64_t AltReferenceViewController::numberOfRowsInSummaryView() const {
  if (!m_library || !m_library->document() || !hasRecord()) return 0;
  std::int64_t rows = 2;
  for (const char* action : {kViewSourceRecordAction, kViewRelatedRecordsAction})
    rows += m_library->validatesLibraryCommand(action) ? 1 : 0;
  return rows;
}

pf::Ref<ReferenceSummaryCell> AltReferenceViewController::summaryView_viewForTableColumn_row(
    ReferenceSummaryTable& table, long, std::int64_t row) {
  const double width = table.frame().width();
  switch (row) {
    case 0: {
      auto cell = pf::make<SummaryPDFLinksCell>(pf::Rect(0, 0, width, 1));
      cell->setIdentifier("PDFCollection");
      auto strip = pf::make<pf::StackView>(
          pf::Rect(kPanelBorder, kStripInset, std::max(0.0, width - 2 * kPanelBorder), 1));
      strip->setAutoresizingMask(pf::View::WidthSizable);
      strip->setSpacing(4);
      auto attach = pf::make<pf::Button>(
          pf::Rect(0, 0, PDFAttachmentCollectionItem::kWidth, PDFAttachmentCollectionItem::kHeight),
          Common::localized("Attach File..."));
      attach->setIdentifier("summaryAttachFile");
      attach->setTarget(this);
      attach->setAction(pf::Selector("attachFile:"));
      cell->addSubview(strip);
      cell->setAttachments(strip.get());
      cell->setAttachFile(attach.get());
      // The strip is filled before it is laid out and measured, because the row's height comes
      // from its contents: the fitting height plus an inset of 6 above and below.
      configureAttachments_attachFile(strip.get(), attach.get());
      LibraryRecord* record =
          m_libraryRecordProxy ? m_libraryRecordProxy->libraryRecord() : nullptr;
      attach->setEnabled(!m_readOnly && !isInTrash() && record && record->pdfFieldHelper());
      strip->layout();
      const double height = strip->fittingHeight();
      strip->setFrameSize(pf::Size{strip->frame().width(), height});
      cell->setFrameSize(pf::Size{width, height + 2 * kStripInset});
      return cell;
    }
    case 1: {
      auto cell =
          pf::make<SummaryTextCell>(pf::Rect(0, 0, width, kSummaryTextHeight + 2 * kPanelBorder));
      cell->setIdentifier("SummaryText");
      // One text view is shared by successive cells, so it is taken out of the old cell before it
      // goes into the new one.
      m_summaryView->removeFromSuperview();
      m_summaryView->setFrame(pf::Rect(
          kPanelBorder, kPanelBorder, std::max(0.0, width - 2 * kPanelBorder), kSummaryTextHeight));
      cell->addSubview(m_summaryView);
      cell->setReferenceSummaryView(m_summaryView.get());
      // Filling comes last: updateRecordSummary may change the height of the text, and by now the
      // cell knows the view its row has to follow.
      updateRecordSummary(*m_summaryView);
      return cell;
    }
    case 2:
    case 3: {
      auto cell = pf::make<SummaryVTXLinkCell>(pf::Rect(0, 0, width, kLinkRowHeight));
      cell->setIdentifier(row == 2 ? "VTXRecord" : "VTXRelated");
      auto button = pf::make<pf::Button>(
          pf::Rect(kPanelBorder, 2, 220, kLinkRowHeight - 4),
          Common::localized(row == 2 ? "View Source Record" : "View Related Records"));
      button->setTarget(this);
      button->setAction(pf::Selector(row == 2 ? "viewSourceRecord:" : "viewRelatedRecords:"));
      cell->addSubview(button);
      cell->setLinkButton(button.get());
      return cell;
    }
    default:
      return nullptr;
  }
}

// Relies on the strip being row 0, as summaryView_viewForTableColumn_row builds it. An empty table
// gives null.
SummaryPDFLinksCell* AltReferenceViewController::summaryPDFLinksCell() const {
  return m_summaryTable ? dynamic_cast<SummaryPDFLinksCell*>(m_summaryTable->cellAtRow(0))
                        : nullptr;
}

void AltReferenceViewController::viewSourceRecord(pf::Object*) {
  if (m_library) (void)m_library->performLibraryCommand(kViewSourceRecordAction);
}

void AltReferenceViewController::viewRelatedRecords(pf::Object*) {
  if (m_library) (void)m_library->performLibraryCommand(kViewRelatedRecordsAction);
}

void AltReferenceViewController::observeStyleNotifications() {
  pf::NotificationCenter& center = pf::NotificationCenter::defaultCenter();
  // The panel listens to the notification it posts itself in doStyleMenu, so a choice made here
  // and one made elsewhere take the same path.
  center.addObserver(this, "StyleSelectionChanged", pf::Value(),
                     [this](const pf::Notification& n) { doStyleChangedNotification(n.object()); });
  center.addObserver(this, "AddStyleFavorite", pf::Value(), [this](const pf::Notification& n) {
    if (pf::String name = StyleName(n.object()); !name.empty()) doAddFavorite(name);
  });
  center.addObserver(this, "RemoveStyleFavorite", pf::Value(), [this](const pf::Notification& n) {
    if (pf::String name = StyleName(n.object()); !name.empty()) doRemoveFavorite(name);
  });
  center.addObserver(this, "StyleFavoritesChanged", pf::Value(),
                     [this](const pf::Notification&) { doEditStyleNotification(); });
}

// A new mirror gets the text already on show at once, without formatting the reference again.
// Passing null ends the mirroring and gives the preview its place in the tab back.
void AltReferenceViewController::setMirrorPreviewView(OZPreviewView* mirror) {
  m_mirrorPreviewView = pf::Weak<OZPreviewView>(mirror);
  if (mirror && m_previewView) {
    mirror->textStorage().setAttributedString(m_previewView->textStorage());
    mirror->performSearchHighlight();
  }
  layOutSummaryTab();
}

// Sets both frames and resizing masks, since each arrangement hangs from different edges. In a tab
// 600 high, the mirrored form gives the summary 570 above the pop-up's 30; the other form repeats
// the sizes from loadSummaryTab.
void AltReferenceViewController::layOutSummaryTab() {
  pf::View* tab = m_tabViews[kSummaryTab].get();
  if (!tab || !m_summaryScroll || !m_styleMenu || !m_previewView) return;
  const pf::Rect bounds = tab->bounds();
  // Where the window shows the preview in a pane of its own, the tab does not show it a
  // second time: the summary takes the room, the style pop-up stays under it.
  const bool mirrored = static_cast<bool>(m_mirrorPreviewView.get());
  m_previewView->setHidden(mirrored);
  if (mirrored) {
    m_summaryScroll->setFrame(
        pf::Rect(0, kStyleRow, bounds.width(), std::max(0.0, bounds.height() - kStyleRow)));
    m_summaryScroll->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    m_styleMenu->setFrameOrigin(pf::Point{8, 2});
    m_styleMenu->setAutoresizingMask(pf::View::MaxYMargin);
    return;
  }
  const double top = bounds.height() - kSummaryArea;
  m_summaryScroll->setFrame(pf::Rect(0, top, bounds.width(), kSummaryArea));
  m_summaryScroll->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin);
  m_styleMenu->setFrameOrigin(pf::Point{8, top - kStyleRow + 2});
  m_styleMenu->setAutoresizingMask(pf::View::MinYMargin);
  m_previewView->setFrame(pf::Rect(0, 0, bounds.width(), std::max(0.0, top - kStyleRow)));
}

// Writes to both previews, so messages appear in the tab's own view and in the mirror alike. The
// search marks are applied again because the text they stood on has been replaced.
void AltReferenceViewController::showPreviewText(const pf::String& text) {
  for (OZPreviewView* preview : {m_previewView.get(), m_mirrorPreviewView.get()}) {
    if (!preview) continue;
    preview->setString(text);
    preview->performSearchHighlight();
  }
}

void AltReferenceViewController::updateRecordPreview() {
  // A new record, or a library without its list, leaves the preview as it is, whereas a missing
  // record clears it.
  if (!m_previewView || m_newRecord || !m_library || !m_library->dbList()) return;
  if (!hasRecord()) {
    showPreviewText(pf::String());
    return;
  }
  // The pop-up names the style, so the preview never waits for the style manager to
  // hear of a choice first.
  pf::String style;
  // While the first item is selected the style stays empty, because that item is a command and its
  // title names no style.
  if (m_styleMenu && m_styleMenu->indexOfSelectedItem() >= kStyleMenuFixedItems)
    style = m_styleMenu->titleOfSelectedItem();
  pf::Ref<pf::AttributedString> text;
  switch (m_library->formatReferencePreview(recordID(), style, text)) {
    case OZQuickEditLibrary::PreviewOutcome::kUnchanged:
      // Unchanged means the text on show still holds, so neither preview is touched and its scroll
      // position is not disturbed from here.
      return;
    case OZQuickEditLibrary::PreviewOutcome::kEmpty:
      showPreviewText(Common::localized("Failed to format this reference"));
      return;
    case OZQuickEditLibrary::PreviewOutcome::kFailed:
      showPreviewText(Common::localized("No bibliographic style is initialized."));
      return;
    case OZQuickEditLibrary::PreviewOutcome::kFormatted:
      break;
  }
  if (!text) return;
  // Links are detected once in the shared text, before it is copied into the previews.
  OZAutoURLDetect::autoURLDetect(*text);
  for (OZPreviewView* preview : {m_previewView.get(), m_mirrorPreviewView.get()})
    if (preview)
      preview->replaceCharactersInRange_withFormattedText(
          pf::Range{0, preview->textStorage().length()}, *text);
}

// Rebuilds all cells rather than updating them, so pointers to earlier cells should not be kept
// across this call.
void AltReferenceViewController::updateSummaryView() {
  if (!m_summaryTable) return;
  std::vector<pf::Ref<ReferenceSummaryCell>> cells;
  for (std::int64_t row = 0, count = numberOfRowsInSummaryView(); row < count; ++row)
    if (auto cell = summaryView_viewForTableColumn_row(*m_summaryTable, 0, row))
      cells.push_back(cell);
  // Without a record the summary says so, out of sight.
  if (cells.empty()) {
    m_summaryView->removeFromSuperview();
    updateRecordSummary(*m_summaryView);
  }
  m_summaryTable->setCells(std::move(cells));
  // The loop is linked after setCells, since it walks the cells the table holds at that moment.
  // Done earlier, it would link the old ones.
  recalculateKeyViewLoop_splitView(m_summaryTable.get(), tabView(kSummaryTab));
  m_summaryScroll->contentView()->scrollRectToVisible(pf::Rect(0, 0, 1, 1));
  m_summaryScroll->reflectScrolledClipView(m_summaryScroll->contentView());
}

// Messages and formatted text go into the view passed in. The extra height handling applies just
// when that view is a ReferenceSummaryView; another preview view gets the text alone.
void AltReferenceViewController::updateRecordSummary(OZPreviewView& summary) {
  if (!m_library || !hasRecord()) {
    summary.setString(OZPreviewView::previewErrorText());
    return;
  }
  pf::Ref<pf::AttributedString> text;
  switch (m_library->formatReferenceSummary(recordID(), text)) {
    case OZQuickEditLibrary::PreviewOutcome::kUnchanged:
      return;
    case OZQuickEditLibrary::PreviewOutcome::kEmpty:
      summary.setString(Common::localized("Failed to format this reference"));
      return;
    case OZQuickEditLibrary::PreviewOutcome::kFailed:
      summary.setString(Common::localized("No bibliographic style is initialized."));
      return;
    case OZQuickEditLibrary::PreviewOutcome::kFormatted:
      break;
  }
  if (!text) return;
  pf::AttributedString& storage = summary.textStorage();
  // Replacing the text and marking its links form one editing group, so the storage reports them
  // as a single change.
  storage.beginEditing();
  storage.setAttributedString(*text);
  OZAutoURLDetect::autoURLDetect(storage);
  storage.endEditing();
  auto* sized = dynamic_cast<ReferenceSummaryView*>(&summary);
  // Trailing returns are removed before the row is told to resize, or the row would be sized for
  // blank lines at the end.
  if (sized) sized->stripTrailingCarriageReturns();
  summary.performSearchHighlight();
  // The text view has fitted its own height to the new text already; its row follows.
  if (sized) sized->invalidateIntrinsicContentSize();
}

void AltReferenceViewController::doStyleChangedNotification(const pf::Value& object) {
  if (!m_styleMenu) return;
  const pf::String name = StyleName(object);
  // With no name given, the pop-up goes back to the library's current style, and the preview is
  // not formatted again.
  if (name.empty()) {
    if (m_library) (void)m_styleMenu->selectItemWithTitle(m_library->currentStyle());
    return;
  }
  doSelectedStyleNotification(name);
  // The style must be selected first, because updateRecordPreview reads it from the pop-up.
  updateRecordPreview();
}

void AltReferenceViewController::doSelectedStyleNotification(const pf::String& style) {
  if (!m_styleMenu) return;
  // A title that is not found gives -1, which is also below 1, so the style is added at the end.
  // One already listed is just selected.
  if (m_styleMenu->indexOfItemWithTitle(style) < kStyleMenuFixedItems)
    m_styleMenu->addItemWithTitle(style);
  (void)m_styleMenu->selectItemWithTitle(style);
}

void AltReferenceViewController::doRemoveFavorite(const pf::String& style) {
  if (!m_styleMenu) return;
  // A style that is not in the pop-up is ignored.
  if (const long index = m_styleMenu->indexOfItemWithTitle(style); index >= 0)
    m_styleMenu->removeItemAtIndex(index);
}

// Refilling starts at item 1, so the picker entry stays in place. Its enabled state is then set
// again.
void AltReferenceViewController::doEditStyleNotification() {
  if (m_styleMenu && m_library) m_library->populateStylePopup(*m_styleMenu, kStyleMenuFixedItems);
  updateStylePickerItem();
}

void AltReferenceViewController::updateStylePickerItem() {
  if (pf::MenuItem* another = m_styleMenu ? m_styleMenu->itemAtIndex(0) : nullptr)
    another->setEnabled(m_library && m_library->canShowStylePicker());
}

// Checks availability again at the moment of the call, since the item's enabled state dates from
// the last update.
void AltReferenceViewController::stylePicker(pf::Object* sender) {
  if (m_library && m_library->canShowStylePicker()) m_library->showStylePicker(sender);
}

void AltReferenceViewController::doStyleMenu(pf::Object*) {
  // The first item sends stylePicker instead, and -1 means nothing is selected; neither names a
  // style to announce.
  if (!m_styleMenu || m_styleMenu->indexOfSelectedItem() < kStyleMenuFixedItems) return;
  // The style manager makes it current and every panel, this one included, follows.
  pf::NotificationCenter::defaultCenter().post(
      "StyleSelectionChanged", pf::Value(m_styleMenu->titleOfSelectedItem().displayUtf8()));
}

// --- retraction

RetractionWatchWarningSplitViewController* AltReferenceViewController::retractionSplit(
    long tab) const {
  return tab >= 0 && tab < kTabCount ? m_retractionSplits[std::size_t(tab)].get() : nullptr;
}

// Brings the warning on all tabs in line with the current reference. Without a library or record
// the data keeps its default values.
void AltReferenceViewController::updateRetractions() {
  OZQuickEditLibrary::RetractionData data;
  if (m_library && hasRecord()) data = m_library->retractionData(recordID());
  // Only a web address is a link to read more.
  const std::u16string& link = data.link.units();
  const bool web = link.starts_with(u"https://") || link.starts_with(u"http://");
  for (long i = 0; i < kTabCount; ++i) {
    const auto& split = m_retractionSplits[std::size_t(i)];
    if (!split) continue;
    if (data.retracted)
      split->showRetractionWatchWarning_readMoreLink(data.reasons, web ? data.link : pf::String());
    else
      split->hideRetractionWatchWarning();
    pf::View* band = split->view();
    // Skips a band that is already in the right state. Without this check, each refresh of a
    // retracted reference would push the views down by another band height.
    if (band->isHidden() == !data.retracted) continue;
    band->setHidden(!data.retracted);
    // The band takes the top of the tab: what hangs from the top moves down under it, what
    // fills the tab gives up that height, and both come back when the band goes.
    const double delta = data.retracted ? band->frame().height() : -band->frame().height();
    const std::vector<pf::Ref<pf::View>> contents = m_tabViews[std::size_t(i)]->subviews();
    for (const pf::Ref<pf::View>& content : contents) {
      if (content.get() == band) continue;
      pf::Rect f = content->frame();
      // With a band of 90, a preview 360 high shrinks to 270, and a summary at 390 moves to 300;
      // hiding the band adds 90 back. The height test comes first, so a view with both flags
      // shrinks and does not move. Views with neither flag keep their frame.
      if (content->autoresizingMask() & pf::View::HeightSizable)
        f.size.height = std::max(0.0, f.size.height - delta);
      else if (content->autoresizingMask() & pf::View::MinYMargin)
        f.origin.y -= delta;
      content->setFrame(f);
    }
  }
}
