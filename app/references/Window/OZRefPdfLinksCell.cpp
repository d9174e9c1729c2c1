#include "app/references/Window/OZRefPdfLinksCell.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/FontBroadcastingTV.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/OZLinkOpener.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/Window/OZRefItemTable.h"
#include "foundation/Common/CStyledString.h"
#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/Workspace.h"

namespace {

// Whether attached files are copied into the library's data folder (the default) rather
// than linked where they lie.
bool pdfLinksCellCopiesFiles() {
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
  m_helper = helper;
  reloadGrid();
}

std::wstring OZRefPdfLinksCell::text() const {
  return m_contents->string().wide().value_or(std::wstring());
}

void OZRefPdfLinksCell::setText(const std::wstring& text) {
  m_contents->setAttributedString(
      pf::AttributedString(pf::String::fromWide(text).value_or(pf::String())));
  reloadGrid();
}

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
  const double width = std::max(f.width() - 2 * inset().x, OZLinkToPdfItemView::kItemWidth);
  m_grid->setFrame(pf::Rect(pf::Point{inset().x, title + kTitleGap + inset().y},
                            pf::Size{width, m_grid->frame().height()}));
  m_grid->sizeToFit();
  const double h = title + kTitleGap + m_grid->frame().height() + 2 * inset().y;
  const bool autoresizes = autoresizesSubviews();
  setAutoresizesSubviews(false);
  setFrame(pf::Rect(f.origin, pf::Size{f.width(), h}));
  setAutoresizesSubviews(autoresizes);
}

void OZRefPdfLinksCell::setReadOnly(bool readOnly) {
  OZRefItemCell::setReadOnly(readOnly);
  if (m_grid) m_grid->setReadOnly(readOnly);
}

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
  if (m_grid->count() > 0) m_grid->selectItem(std::min(index, m_grid->count() - 1));
}

bool OZRefPdfLinksCell::removePdfLink(std::size_t index) {
  if (!m_helper || (m_grid && m_grid->readOnly())) return false;
  CStyledString value(text().c_str());
  if (!m_helper->DeleteLink(static_cast<int>(index), value)) return false;
  setText(value.text);
  setChanged(true);
  return true;
}

bool OZRefPdfLinksCell::appendPdfLinks(pf::Pasteboard& pasteboard) {
  if (!m_helper || (m_grid && m_grid->readOnly())) return false;
  const std::optional<pf::Value> list =
      pasteboard.propertyListForType(pf::Pasteboard::kFileNamesType);
  if (!list || !list->isArray() || list->arrayValue().empty()) return false;
  const bool copy = pdfLinksCellCopiesFiles();
  const bool several = list->arrayValue().size() > 1;
  std::wstring value = text();
  bool attached = false;
  for (const pf::Value& entry : list->arrayValue()) {
    if (!entry.isString() || entry.stringValue().empty()) continue;
    const std::wstring path =
        pf::String::literal(entry.stringValue()).wide().value_or(std::wstring());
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
  setText(value);
  setChanged(true);
  if (m_grid && m_grid->count() > 0) m_grid->selectItem(m_grid->count() - 1);
  if (OZRefItemTable* table = enclosing<OZRefItemTable>())
    pf::NotificationCenter::defaultCenter().post(OZRefItemTable::kAppendedPdfLink,
                                                 pf::Value(pf::Ref<pf::Object>(table)));
  return true;
}

bool OZRefPdfLinksCell::openPdfLink() {
  if (!m_grid || m_grid->count() == 0) return false;
  linkItemViewOpen(*m_grid, m_grid->selectedIndex().value_or(0));
  return true;
}

void OZRefPdfLinksCell::linkItemViewOpen(OZLinkToPdfItemView& view, std::size_t index) {
  if (index >= view.count()) return;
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
  bool removed = false;
  // From the last, so that the indexes before stay valid.
  for (auto at = indexes.rbegin(); at != indexes.rend(); ++at)
    removed = removePdfLink(*at) || removed;
  return removed;
}

bool OZRefPdfLinksCell::linkItemViewAppend(OZLinkToPdfItemView&, pf::Pasteboard& pasteboard) {
  return appendPdfLinks(pasteboard);
}
