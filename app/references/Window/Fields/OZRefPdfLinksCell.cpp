/*
 * Shows a record's attachments as a grid of items, while the text in m_contents remains the source
 * from which the grid is rebuilt. An edit copies that text, lets the field helper change the copy,
 * and passes the result to finishEdit, which registers undo, stores the text, reloads the grid and
 * marks the row changed. Grid indexes count the links in the text, not its raw lines. Edits are
 * refused without a helper, without a grid or when the grid is read-only, so
 * makeContentViewWithFrame and setFieldHelper must come first.
 */
#include "app/references/Window/Fields/OZRefPdfLinksCell.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/FontBroadcastingTV.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/OZLinkOpener.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Fields/OZRefItemTableController.h"
#include "foundation/Common/CStyledString.h"
#include "foundation/Common/TextRule.h"
#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/Weak.h"
#include "pf/Workspace.h"
#include "pf/ui/UndoManager.h"
#include "pf/ui/Window.h"

namespace {

// Whether attached files are copied into the library's data folder (the default) rather
// than linked where they lie.
bool pdfLinksCellCopiesFiles() {
  // An unset preference means copy. A stored value goes through atoi, so "1" copies, while "0" or
  // text with no leading number, such as "yes", links.
  pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  const std::optional<std::string> value =
      defaults ? defaults->stringForKey("pdfCreateRelativeLinks") : std::nullopt;
  return !value || std::atoi(value->c_str()) != 0;
}

}  // namespace

OZRefPdfLinksCell::~OZRefPdfLinksCell() = default;

pf::Ref<pf::View> OZRefPdfLinksCell::makeContentViewWithFrame(pf::Rect frame) {
  m_grid = pf::make<OZLinkToPdfItemView>(frame);
  m_grid->setAutoresizingMask(pf::View::WidthSizable);
  m_grid->setDelegate(this);
  // The grid never edits text, so no row jumps come from it; the preferences' changes
  // reach the row as they reach every other.
  pf::NotificationCenter::defaultCenter().addObserver(
      this, FontBroadcastingTV::kPrefsChange, pf::Value(),
      [this](const pf::Notification&) { OnPrefsChange(); });
  setChanged(false);
  return m_grid;
}

void OZRefPdfLinksCell::setFieldHelper(CPdfFieldHelper* helper) {
  // Null is accepted: the text is kept, but the grid shows no items, since it is the helper that
  // splits the text into links.
  m_helper = helper;
  reloadGrid();
}

std::wstring OZRefPdfLinksCell::text() const {
  return Common::WideText(m_contents->string());
}

// Replaces the text and the grid but neither registers undo nor marks the row changed;
// setLinks_isUndoable and finishEdit add those.
void OZRefPdfLinksCell::setText(const std::wstring& text) {
  m_contents->setAttributedString(
      pf::AttributedString(pf::String::fromWide(text).value_or(pf::String())));
  reloadGrid();
}

// Harmless before the grid exists. The row is refitted afterwards because the number of items
// decides its height.
void OZRefPdfLinksCell::reloadGrid() {
  if (!m_grid) return;
  std::vector<IAttachmentFieldHelper::LinkInfoRec> links;
  if (m_helper) m_helper->GetInfo(text(), links);
  m_grid->setItems(std::move(links));
  adjustContentsFrame();
}

void OZRefPdfLinksCell::setAttributedContents(const pf::AttributedString& contents) {
  m_contents->setAttributedString(contents);
  reloadGrid();
}

pf::AttributedString* OZRefPdfLinksCell::getAttributedContents() const {
  return m_contents.get();
}

void OZRefPdfLinksCell::adjustContentsFrame() {
  if (!m_grid) return;
  const double title = titleHeight();
  const pf::Rect f = frame();
  // A frame 300 wide with a horizontal inset of 10 gives the grid 280, but never less than one
  // item's width.
  const double width = std::max(f.width() - 2 * inset().x, OZLinkToPdfItemView::kItemWidth);
  // The width has to be set before sizeToFit, which works out the height; the height passed here
  // is just the old one.
  m_grid->setFrame(pf::Rect(pf::Point{inset().x, title + kTitleGap + inset().y},
                            pf::Size{width, m_grid->frame().height()}));
  m_grid->sizeToFit();
  const double h = title + kTitleGap + m_grid->frame().height() + 2 * inset().y;
  const bool autoresizes = autoresizesSubviews();
  // The grid is width-sizable, so resizing the row would resize it again after it has just been
  // fitted. The earlier setting is put back afterwards.
  setAutoresizesSubviews(false);
  setFrame(pf::Rect(f.origin, pf::Size{f.width(), h}));
  setAutoresizesSubviews(autoresizes);
}

void OZRefPdfLinksCell::setReadOnly(bool readOnly) {
  OZRefItemCell::setReadOnly(readOnly);
  if (m_grid) m_grid->setReadOnly(readOnly);
}

// Strips what belongs to the current record before the row is kept for reuse. The helper is
// dropped too, so setFieldHelper must be called again before links can be shown or edited.
void OZRefPdfLinksCell::prepareToBeCached() {
  OZRefItemCell::prepareToBeCached();
  m_helper = nullptr;
  m_contents->setAttributedString(pf::AttributedString());
  if (m_grid) {
    m_grid->deselectAll();
    m_grid->setItems({});
    m_grid->setReadOnly(false);
  }
}

// The selection as a caret: lines are counted as the field's links are, empty ones skipped.
pf::Range OZRefPdfLinksCell::selectionRange() const {
  const std::optional<std::size_t> selected = m_grid ? m_grid->selectedIndex() : std::nullopt;
  if (!selected) return pf::Range{0, 0};
  const std::u16string& units = m_contents->string().units();
  std::size_t link = 0;
  bool lineHasText = false;
  std::size_t lineStart = 0;
  // Runs one step past the last unit so that a final line without a break is closed too. In
  // "a\r\n\r\nb" with item 1 selected, "a" is link 0, the breaks at 2 to 4 close empty lines, and
  // "b" gives a caret at 5.
  for (std::size_t i = 0; i <= units.size(); ++i) {
    const bool end = i == units.size() || units[i] == u'\r' || units[i] == u'\n';
    if (!end) {
      lineHasText = true;
      continue;
    }
    if (lineHasText) {
      if (link == *selected) return pf::Range{lineStart, 0};
      ++link;
    }
    lineHasText = false;
    lineStart = i + 1;
  }
  return pf::Range{0, 0};
}

void OZRefPdfLinksCell::setSelectionRange(pf::Range range) {
  if (!m_grid || range.location == pf::Range::NotFound) return;
  const std::u16string& units = m_contents->string().units();
  // Counts the lines with text that end before the caret, the reverse of selectionRange: in
  // "a\r\n\r\nb" a caret at 5 gives item 1, and one at 1 gives item 0. The range's length is
  // ignored.
  std::size_t index = 0;
  bool lineHasText = false;
  for (std::size_t i = 0; i < std::min(range.location, units.size()); ++i) {
    if (units[i] == u'\r' || units[i] == u'\n') {
      if (lineHasText) ++index;
      lineHasText = false;
    } else {
      lineHasText = true;
    }
  }
  // A caret after a trailing break counts one link too many, so the index is held to the last
  // item.
  if (m_grid->count() > 0) m_grid->selectItem(std::min(index, m_grid->count() - 1));
}

void OZRefPdfLinksCell::getLinks(CStyledString& value) const {
  // One plain run: the field keeps no styles.
  value = CStyledString(text().c_str());
}

// A null newText keeps the text and just rebuilds the grid. Without a window or an undo manager
// the change still happens, but no step is registered.
void OZRefPdfLinksCell::setLinks_isUndoable(const std::wstring* newText, bool undoable) {
  if (undoable && m_grid)
    if (pf::Window* w = m_grid->window())
      if (pf::UndoManager* undo = w->undoManager()) {
        // The undo step holds the row weakly, so it does nothing if the row is gone. The old text
        // is captured here, before setText replaces it.
        pf::Weak<OZRefPdfLinksCell> self(this);
        // Registered on the grid, which drops its steps when the host saves or reverts.
        (void)undo->registerUndoWithTarget(m_grid.get(), [self, old = text()] {
          if (pf::Ref<OZRefPdfLinksCell> cell = self.lock()) cell->applyUndoState(old);
        });
      }
  if (newText)
    setText(*newText);
  else
    reloadGrid();
}

void OZRefPdfLinksCell::doSetValue_isEdit_isUndoable(const CStyledString& value, bool,
                                                     bool undoable) {
  setLinks_isUndoable(&value.text, undoable);
}

void OZRefPdfLinksCell::applyUndoState(const std::wstring& old) {
  // Undoable again, so that the text being replaced is registered in turn and the undo can be
  // redone.
  setLinks_isUndoable(&old, true);
  updatePDFViewer();
}

void OZRefPdfLinksCell::updatePDFViewer() {
  // A row outside a table, or in a table with no controller, has nobody to tell and does nothing.
  if (OZRefItemTable* table = enclosing<OZRefItemTable>())
    if (OZRefItemTableController* c = table->controller()) c->attachmentsRowEdited();
}

// The common last step of the edits. It returns true in all cases, so callers can return its
// result as their own success.
bool OZRefPdfLinksCell::finishEdit(const std::wstring& newText) {
  setLinks_isUndoable(&newText, true);
  setChanged(true);
  return true;
}

bool OZRefPdfLinksCell::removePdfLink(std::size_t index) {
  // Takes the same path as a removal from the grid, with a list of one index.
  return m_grid && linkItemViewRemove(*m_grid, {index});
}

bool OZRefPdfLinksCell::appendPdfLink_linkPath_useRelative(const OZRecord& record,
                                                           const std::wstring& path,
                                                           std::int32_t useRelative, bool quiet) {
  if (!m_helper || !m_grid || m_grid->readOnly()) return false;
  // The helper works on a copy, so a refused link leaves the row's text, undo steps and changed
  // state as they were.
  CStyledString value(text().c_str());
  if (!m_helper->AppendLink(value, &record, path, useRelative, false, quiet)) return false;
  return finishEdit(value.text);
}

bool OZRefPdfLinksCell::appendPdfLink_linkName_linkData_linkDataLength_renameOptions(
    const OZRecord& record, const std::wstring& name, const void* data, std::int64_t length,
    const HVServices::IRecordAttachments::RenameOptions& options) {
  if (!m_helper || !m_grid || m_grid->readOnly() || !data || length < 0) return false;
  CStyledString value(text().c_str());
  if (!m_helper->AppendLink(value, &record, name.c_str(), data, static_cast<long>(length), nullptr,
                            &options, nullptr))
    return false;
  return finishEdit(value.text);
}

bool OZRefPdfLinksCell::appendPdfLinks_fromPasteboard(const OZRecord& record,
                                                      pf::Pasteboard& pasteboard) {
  if (!m_helper || !m_grid || m_grid->readOnly()) return false;
  const std::optional<pf::Value> list =
      pasteboard.propertyListForType(pf::Pasteboard::kFileNamesType);
  if (!list || !list->isArray()) return false;
  std::vector<std::wstring> files;
  // Entries that are not strings, or are empty, are passed over; the paste is refused if no file
  // is left.
  for (const pf::Value& entry : list->arrayValue())
    if (entry.isString() && !entry.stringValue().empty())
      files.push_back(Common::WidePath(entry.stringValue()));
  if (files.empty()) return false;
  CStyledString value(text().c_str());
  // The files go in with one call and one undo step, and a failure stores none of them, unlike
  // appendPdfLinks, which keeps those added before a failure.
  if (!m_helper->AppendLinks(value, &record, files, false)) return false;
  return finishEdit(value.text);
}

bool OZRefPdfLinksCell::convertPdfLinks_converted_unconverted(const OZRecord& record,
                                                              std::int64_t* converted,
                                                              std::int64_t* unconverted) {
  if (!m_helper || !m_grid || m_grid->readOnly()) return false;
  CStyledString value(text().c_str());
  long done = 0;
  long notDone = 0;
  const bool ok = m_helper->MakeRelative(value, &record, done, notDone, false);
  // The counts are reported even when the helper fails; after the early refusal above they are
  // left untouched.
  if (converted) *converted = done;
  if (unconverted) *unconverted = notDone;
  // With nothing converted the text is not stored again, which avoids an empty undo step. With 2
  // converted and 1 not, the edit is stored and the counts are 2 and 1.
  if (!ok || done == 0) return ok;
  return finishEdit(value.text);
}

bool OZRefPdfLinksCell::getPdfToSave(std::int32_t& index) const {
  // Leaves -1 for the caller when there is no grid.
  index = -1;
  return m_grid && m_grid->getPdfToSave(index);
}

bool OZRefPdfLinksCell::canRenameRelativeAttachment_linkName(std::int64_t& index,
                                                             std::wstring& name) const {
  index = -1;
  name.clear();
  std::int64_t at = -1;
  if (!m_grid || !m_grid->getSingleSelectedItem(at)) return false;
  const IAttachmentFieldHelper::LinkInfoRec& link = m_grid->items()[static_cast<std::size_t>(at)];
  // The error_code form makes a failed file check answer false instead of throwing.
  std::error_code error;
  if (!link.flag || !std::filesystem::is_regular_file(link.path, error)) return false;
  index = at;
  name = std::filesystem::path(link.path).filename().wstring();
  return true;
}

bool OZRefPdfLinksCell::canRenameRelativePdfs_indexList(bool useSelection,
                                                        std::vector<std::int64_t>* indexes) const {
  std::vector<std::int64_t> selected;
  const bool bySelection = useSelection && m_grid && m_grid->getSelectedItems(selected);
  bool answer = false;
  if (m_helper) {
    // A null list asks the helper about the whole field; that also happens when a selection was
    // wanted but the grid reports none.
    const std::vector<long> asked(selected.begin(), selected.end());
    answer = m_helper->CanRenameRelativePdfs(text(), bySelection ? &asked : nullptr);
  }
  if (indexes) {
    indexes->clear();
    // Filled only for a yes about a selection, so a yes with an empty list refers to the field as
    // a whole.
    if (bySelection && answer) *indexes = selected;
  }
  return answer;
}

bool OZRefPdfLinksCell::appendPdfLinks(pf::Pasteboard& pasteboard) {
  if (!m_helper || !m_grid || m_grid->readOnly()) return false;
  const std::optional<pf::Value> list =
      pasteboard.propertyListForType(pf::Pasteboard::kFileNamesType);
  if (!list || !list->isArray() || list->arrayValue().empty()) return false;
  const bool copy = pdfLinksCellCopiesFiles();
  // Chosen by the size of the pasteboard's list, skipped entries included; it only picks the
  // wording of the alert.
  const bool several = list->arrayValue().size() > 1;
  std::wstring value = text();
  bool attached = false;
  for (const pf::Value& entry : list->arrayValue()) {
    // Unusable entries are skipped without an alert, whereas a file the helper refuses ends the
    // loop.
    if (!entry.isString() || entry.stringValue().empty()) continue;
    const std::wstring path = Common::WidePath(entry.stringValue());
    if (!path.empty() && m_helper->AppendLink(value, path, copy)) {
      attached = true;
      continue;
    }
    // What went in stays; the rest is not tried.
    (void)OZBasicAlert(
        pf::String(u"Refloom"),
        Common::localized(several ? "IDS_PDF_LINKS_NOT_ADDED" : "IDS_PDF_LINK_NOT_ADDED"),
        std::nullopt, std::nullopt, std::nullopt);
    break;
  }
  if (!attached) return false;
  (void)finishEdit(value);
  // finishEdit has already rebuilt the grid, so the count includes the new links and the last item
  // gets selected.
  if (m_grid && m_grid->count() > 0) m_grid->selectItem(m_grid->count() - 1);
  if (OZRefItemTable* table = enclosing<OZRefItemTable>())
    pf::NotificationCenter::defaultCenter().post(OZRefItemTable::kAppendedPdfLink,
                                                 pf::Value(pf::Ref<pf::Object>(table)));
  return true;
}

bool OZRefPdfLinksCell::openPdfLink() {
  if (!m_grid || m_grid->count() == 0) return false;
  // Opens the selected item, or the first when none is selected.
  linkItemViewOpen(*m_grid, m_grid->selectedIndex().value_or(0));
  return true;
}

void OZRefPdfLinksCell::linkItemViewOpen(OZLinkToPdfItemView& view, std::size_t index) {
  if (index >= view.count()) return;
  // A PDF in the program's own window, anything else with the desktop's checks.
  if (m_helper) return m_helper->LaunchLink(text(), static_cast<int>(index));
  const IAttachmentFieldHelper::LinkInfoRec& link = view.items()[index];
  const std::filesystem::path path(link.path);
  std::filesystem::path dataFolder;
  if (OZRefItemTable* table = enclosing<OZRefItemTable>()) dataFolder = table->dataFolder();
  // A file of this computer by its path; a web link by its own text.
  const std::string target =
      path.is_absolute()
          ? pf::Workspace::fileURL(path)
          : pf::String::fromWide(link.text).value_or(pf::String()).utf8().value_or(std::string());
  if (!target.empty()) (void)OZLinkOpener::openLink(target, dataFolder);
}

bool OZRefPdfLinksCell::linkItemViewRemove(OZLinkToPdfItemView&,
                                           const std::vector<std::size_t>& indexes) {
  if (!m_helper || !m_grid || m_grid->readOnly()) return false;
  // Sorted and made unique because deleting shifts later links down: {2, 0, 2} becomes {0, 2} and
  // is deleted as 2, then 0. A repeated 2 would remove the link that moved into its place.
  std::vector<std::size_t> sorted = indexes;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  CStyledString value(text().c_str());
  // Becomes true once one deletion succeeds. DeleteLink stands before the "||" below so that it
  // still runs for the remaining indexes after a success.
  bool removed = false;
  // From the last, so that the indexes before stay valid; a refused one is passed over.
  for (auto at = sorted.rbegin(); at != sorted.rend(); ++at)
    removed = m_helper->DeleteLink(static_cast<int>(*at), value) || removed;
  if (!removed) return false;
  // All of them go in one undo step.
  (void)finishEdit(value.text);
  // Comes after finishEdit, so the row already holds the new text when the controller is told.
  updatePDFViewer();
  return true;
}

bool OZRefPdfLinksCell::linkItemViewAppend(OZLinkToPdfItemView&, pf::Pasteboard& pasteboard) {
  return appendPdfLinks(pasteboard);
}
