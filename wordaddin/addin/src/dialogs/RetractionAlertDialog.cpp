/*
 * Shows a modal alert listing retracted references, one view per reference in an outline table.
 * The registered nib builds the window and fills the weak outlets, then windowDidLoad makes the
 * controller the table's delegate and data source. From there the table drives everything: it asks
 * for row items, and each item carries an index that leads to the reference and to its view, which
 * is built on first use. Row heights come from laying the view out at the column's width. A change
 * of a row's frame reloads the table, and the flag observeFrameChanges keeps that reload from
 * starting another.
 */
#include "wordaddin/addin/src/dialogs/RetractionAlertDialog.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "formats/wt/UnformattedSpec.h"
#include "pf/NotificationCenter.h"
#include "pf/NotificationObservation.h"
#include "pf/TextConversion.h"
#include "pf/ui/Button.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableView.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/dialogs/RetractionViews.h"
#include "wordaddin/dialogs/DialogBuilder.h"
#include "wordaddin/dialogs/StyledTextConversion.h"

namespace CocoaDialogs {

namespace {

// Each line field gets this height whatever its text, because the layout counts lines instead of
// measuring them.
constexpr double kLineHeight = 18;
constexpr double kButtonHeight = 28;
constexpr double kMargin = 6;

// A row of the alert's table: the reference's place in the list.
class RetractedRow : public pf::Object {
 public:
  explicit RetractedRow(long at) : row(at) {}
  // Zero-based index, valid both for m_references and for retractedReferenceViews.
  const long row;
};

}  // namespace

// The controller keeps a plain pointer to this object, so this object has to outlive it.
pf::Ref<ModalDialogController> CRetractionAlertDlg::CreateController() {
  return RetractionAlertDlg::initFromNib(this);
}

// ---- a row

RetractedReferenceView::RetractedReferenceView(pf::Rect frame) : pf::View(frame) {
  // The view tree owns these controls once they are added; the members set at the end are weak and
  // have to be tested before use.
  auto box = pf::make<pf::View>(pf::Rect(0, 0, frame.width(), frame.height()));
  auto text = pf::make<pf::TextField>(pf::Rect(0, 0, frame.width(), kLineHeight));
  auto more = pf::make<pf::TextField>(pf::Rect(0, 0, 120, kLineHeight),
                                      NSLoadString("RetractionReadMore", "Read more"));
  for (pf::TextField* f : {text.get(), more.get()}) {
    f->setEditable(false);
    f->setSelectable(true);
  }
  // Holds header and reasons as one text, while the visible copy is split over separate line
  // fields.
  text->setIdentifier("reasons");
  text->setHidden(true);  // its lines show it
  more->setIdentifier("readMore");
  auto edit = pf::make<pf::Button>(pf::Rect(0, 0, 150, kButtonHeight),
                                   NSLoadString("Edit Reference\u2026"));
  edit->setIdentifier("editReference");
  // The action is found by name through methods(), so the selector has to match the name
  // registered there.
  edit->setTarget(this);
  edit->setAction(pf::Selector("editLibraryReference:"));
  auto lines = pf::make<pf::View>(pf::Rect(0, 0, frame.width(), frame.height()));
  lines->setIdentifier("lines");
  box->addSubviews({lines, text, more, edit});
  m_linesBox = pf::Weak<pf::View>(lines.get());
  addSubview(box);
  container = pf::Weak<pf::View>(box.get());
  reasons = pf::Weak<pf::TextField>(text.get());
  readMore = pf::Weak<pf::TextField>(more.get());
}

RetractedReferenceView::~RetractedReferenceView() = default;

// Call this before the view is expected to react to resizing: until then the flag is 0 and nothing
// is observed. The callback captures a plain this, so the observation must not outlast the view,
// and it is kept in a member for that reason.
void RetractedReferenceView::initialize(pf::OutlineView* table) {
  tableView = pf::Weak<pf::OutlineView>(table);
  observeFrameChanges = 1;
  setPostsFrameChangedNotifications(true);
  m_frameObservation = pf::NotificationCenter::defaultCenter().observe(
      pf::View::FrameDidChangeNotification, pf::Value(pf::Ref<pf::Object>(this)),
      [this](const pf::Notification& n) { frameDidChange(n); });
}

pf::Ref<pf::AttributedString> RetractedReferenceView::attributedStringFromString_font(
    const pf::String& text, const pf::Ref<pf::Font>& font) {
  return pf::make<pf::AttributedString>(
      text, pf::AttributedString::Attributes{
                {pf::FontAttributeName, pf::Value(font)},
                {pf::ForegroundColorAttributeName, pf::Value(pf::Color::textColor())},
                {pf::BackgroundColorAttributeName, pf::Value(pf::Color::clearColor())}});
}

// The two line breaks put an empty line between header and reasons in the joined text. The visible
// header line is made separately in setRetractedReference, without them.
pf::Ref<pf::AttributedString> RetractedReferenceView::formattedRetractionHeader(
    const WT::Citation& citation) {
  return attributedStringFromString_font(
      ToNSString(WT::MakeUnformatted(citation) + L"\n\n"),
      pf::Font::boldSystemFontOfSize(pf::Font::systemFontSize()));
}

pf::Ref<pf::AttributedString> RetractedReferenceView::formattedRetractionReasons(
    const WT::RetractionInfo& info) {
  // Only a carriage return ends a reason, and empty reasons are dropped. "A\r\rB" becomes " - A\n
  // - B", and an empty input gives an empty text.
  std::wstring out, line;
  const std::wstring text(info.Reasons.View());
  auto flush = [&] {
    // The break goes before every item but the first, so the result neither starts nor ends with
    // one.
    if (!line.empty()) out += (out.empty() ? L"" : L"\n") + std::wstring(L" - ") + line;
    line.clear();
  };
  for (wchar_t c : text) {
    if (c == L'\r') {
      flush();
      continue;
    }
    line.push_back(c);
  }
  // The last reason usually has no carriage return after it; without this call "A\rB" would lose
  // B.
  flush();
  return attributedStringFromString_font(ToNSString(out),
                                         pf::Font::systemFontOfSize(pf::Font::systemFontSize()));
}

pf::Ref<pf::AttributedString> RetractedReferenceView::formattedRetractionInfo(
    const WT::RetractedReference& reference) {
  // The header call returns a new text each time, so appending to it in place changes nothing
  // shared.
  pf::Ref<pf::AttributedString> out = formattedRetractionHeader(reference.citation);
  out->append(*formattedRetractionReasons(reference.info));
  return out;
}

// Can be called again on the same view: the old lines, link and citation are all replaced. The
// layout comes last because it reads the number of lines and whether the link is hidden.
void RetractedReferenceView::setRetractedReference(const WT::RetractedReference& reference) {
  pf::Ref<pf::AttributedString> info = formattedRetractionInfo(reference);
  if (pf::TextField* f = reasons.get()) f->setAttributedStringValue(*info);
  // A line field each: the header (bold), then the dashed reasons.
  for (const pf::Ref<pf::TextField>& line : m_lines)
    line->removeFromSuperview();
  // The fields were taken out of the view tree first; clearing the vector alone would leave them
  // on display. Emptying it also restarts the numbering of the identifiers.
  m_lines.clear();
  pf::View* box = m_linesBox.get();
  auto addLine = [&](const pf::AttributedString& text) {
    auto field = pf::make<pf::TextField>(pf::Rect(0, 0, frame().width(), kLineHeight));
    field->setEditable(false);
    field->setSelectable(true);
    field->setAllowsEditingTextAttributes(true);
    field->setAttributedStringValue(text);
    // Taken before the field is stored, so the header is "reason.1" and the first reason
    // "reason.2".
    field->setIdentifier("reason." + std::to_string(m_lines.size() + 1));
    if (box) box->addSubview(field);
    m_lines.push_back(field);
  };
  addLine(
      *attributedStringFromString_font(ToNSString(WT::MakeUnformatted(reference.citation)),
                                       pf::Font::boldSystemFontOfSize(pf::Font::systemFontSize())));
  const pf::Ref<pf::AttributedString> dashed = formattedRetractionReasons(reference.info);
  const std::u16string& units = dashed->string().units();
  std::size_t from = 0;
  // Cuts at each line break and leaves the break out. For " - A\n - B" the first pass finds 4 and
  // takes 4 units from 0, the second finds none, uses the length 9 and takes 4 units from 5. With
  // no reasons the loop doesn't run and only the header shows.
  while (from < units.size()) {
    std::size_t end = units.find(u'\n', from);
    if (end == std::u16string::npos) end = units.size();
    addLine(dashed->substring(pf::Range{from, end - from}));
    from = end + 1;
  }
  if (pf::TextField* more = readMore.get()) {
    if (!reference.info.Link.IsEmpty()) {
      more->setHidden(false);
      more->setAllowsEditingTextAttributes(true);
      more->setSelectable(true);
      pf::Ref<pf::AttributedString> text =
          attributedStringFromString_font(NSLoadString("RetractionReadMore", "Read more"),
                                          pf::Font::systemFontOfSize(pf::Font::systemFontSize()));
      more->setAttributedStringValue(
          *hyperlinkFromString(*text, pf::wideToUtf8Replacing(reference.info.Link.View())));
    } else {
      // Hiding the field also takes its line out of the height that layOut computes; the text is
      // cleared so that no earlier link remains.
      more->setHidden(true);
      more->setStringValue(pf::String());
    }
  }
  {
    // The lock covers just the assignment, matching the one in citation().
    std::lock_guard<std::mutex> hold(m_citationLock);
    m_citation = reference.citation;
  }
  layOut(frame().width());
}

// Returns a copy made under the lock, so the caller holds no reference into the guarded member.
WT::Citation RetractedReferenceView::citation() const {
  std::lock_guard<std::mutex> hold(m_citationLock);
  return m_citation;
}

// Sizes the inner box, not this view, and stacks the parts in it. A header, two reasons and a link
// give 12 + 54 + 18 + 28 + 6 = 118 points: the lines sit at 94, 76 and 58, the link at 40, and the
// button fills 6 to 34. Without the link the height is 100.
void RetractedReferenceView::layOut(double width) {
  pf::View* box = container.get();
  if (!box) return;
  const bool more = readMore && !readMore->isHidden();
  const double height = kMargin * 2 + kLineHeight * static_cast<double>(m_lines.size()) +
                        (more ? kLineHeight : 0) + kButtonHeight + kMargin;
  box->setFrame(pf::Rect(0, 0, width, height));
  if (pf::View* lines = m_linesBox.get()) lines->setFrame(pf::Rect(0, 0, width, height));
  // Top down, in the box's coordinates (y up).
  double y = height - kMargin;
  for (const pf::Ref<pf::TextField>& line : m_lines) {
    y -= kLineHeight;
    // Below a width of 12 the margins would make the field's width negative, hence the floor of 0.
    line->setFrame(pf::Rect(kMargin, y, std::max(0.0, width - 2 * kMargin), kLineHeight));
  }
  if (more) {
    y -= kLineHeight;
    readMore->setFrame(pf::Rect(kMargin, y, 120, kLineHeight));
  }
  // No member keeps the button, so it is found by its identifier; renaming it in the constructor
  // would leave it unplaced here.
  for (const pf::Ref<pf::View>& v : box->subviews())
    if (v->identifier() == "editReference")
      v->setFrame(pf::Rect(kMargin, kMargin, 150, kButtonHeight));
}

// Resizing the view can post a frame change, and frameDidChange would then reload the table, which
// asks for heights again. The flag is off meanwhile, and the former value is put back rather than
// 1, because this also runs inside such a reload, when the flag has to stay 0.
long RetractedReferenceView::heightForWidth(long width) {
  const int saved = observeFrameChanges;
  observeFrameChanges = 0;
  if (frame().width() != static_cast<double>(width))
    setFrameSize(pf::Size{static_cast<double>(width), frame().height()});
  layOut(static_cast<double>(width));
  // Read from the box that layOut has just sized; this view's own height is left as it was.
  const long height = container ? static_cast<long>(container->frame().height()) : 0;
  observeFrameChanges = saved;
  return height;
}

void RetractedReferenceView::frameDidChange(const pf::Notification&) {
  pf::OutlineView* table = tableView.get();
  if (!observeFrameChanges || !table) return;
  const DisableTableAnimation still;
  (void)still;
  // The reload comes back to this view through heightForWidth, so the flag has to be down before
  // it starts. Setting 1 afterwards is right, since the early return lets only a nonzero flag
  // through.
  observeFrameChanges = 0;
  // The table asks every row its height again as it reloads.
  table->reloadItems();
  observeFrameChanges = 1;
}

void RetractedReferenceView::editLibraryReference(pf::Object*) {
  WT::DoEditLibraryReferences(std::vector<WT::Citation>{citation()});
}

const pf::MethodTable& RetractedReferenceView::methods() const {
  // Built once and shared by all instances; it extends the table of pf::View, so inherited actions
  // still resolve.
  static const auto table =
      pf::MethodTable::of<RetractedReferenceView>(pf::View::classMethods())
          .action("editLibraryReference:", &RetractedReferenceView::editLibraryReference);
  return table;
}

// ---- the dialog

RetractionAlertDlg::RetractionAlertDlg(CRetractionAlertDlg* data)
    : ModalDialogController("RetractionAlertDlg"), m_pData(data) {
  // Without data the alert has no rows. The view slots start out null and are filled by
  // viewForRow, while the row items are made at once, so that the table gets the same object for a
  // row each time it asks.
  const std::size_t n = data ? data->m_references.size() : 0;
  retractedReferenceViews.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    m_rows.push_back(pf::make<RetractedRow>(static_cast<long>(i)));
}

// The name handed to the base constructor is the one under which RegisterRetractionAlertNibs adds
// the window; the two have to stay equal.
pf::Ref<RetractionAlertDlg> RetractionAlertDlg::initFromNib(CRetractionAlertDlg* data) {
  return pf::make<RetractionAlertDlg>(data);
}

void RetractionAlertDlg::windowDidLoad() {
  if (pf::OutlineView* table = tableView.get()) {
    table->setBackgroundColor(pf::Color::clearColor());
    // Done here because the outlet is set only when the nib is connected.
    table->setDelegate(this);
    table->setOutlineDataSource(this);
  }
  if (pf::TextView* text = subheader.get()) {
    // The subheader's "[words|address]" become links.
    pf::Ref<pf::AttributedString> linked = encodeURL(text->textStorage());
    text->textStorage().setAttributedString(*linked);
  }
  ModalDialogController::windowDidLoad();
}

long RetractionAlertDlg::numberOfRowsInTableView() const {
  // A null m_pData counts as no rows, and viewForRow relies on this range check before it reads
  // m_pData.
  return m_pData ? static_cast<long>(m_pData->m_references.size()) : 0;
}

RetractedReferenceView* RetractionAlertDlg::viewForRow(long row) {
  if (row < 0 || row >= numberOfRowsInTableView()) return nullptr;
  pf::Ref<RetractedReferenceView>& slot = retractedReferenceViews[static_cast<std::size_t>(row)];
  if (!slot) {
    pf::OutlineView* table = tableView.get();
    // The 400 is just a starting width for a table without columns; heightForWidth sets the real
    // one later.
    const double width =
        table && !table->tableColumns().empty() ? table->tableColumns().front()->width() : 400;
    slot = pf::make<RetractedReferenceView>(pf::Rect(0, 0, width, 80));
    slot->initialize(table);
    // Filled once, when the view is made. That is enough because m_references is const and cannot
    // change under the view.
    slot->setRetractedReference(m_pData->m_references[static_cast<std::size_t>(row)]);
  }
  // Never handed out again for another row.
  slot->setIdentifier(std::string());
  return slot.get();
}

long RetractionAlertDlg::heightOfRow(long row) {
  RetractedReferenceView* view = viewForRow(row);
  pf::OutlineView* table = tableView.get();
  // The width is cut to whole points, so a column of 500.6 is laid out at 500.
  if (!view || !table || table->tableColumns().empty()) return 0;
  return view->heightForWidth(static_cast<long>(table->tableColumns().front()->width()));
}

long RetractionAlertDlg::outlineView_numberOfChildrenOfItem(pf::OutlineView&, pf::Object* item) {
  // A null item stands for the root, and the rows themselves have no children.
  return item ? 0 : numberOfRowsInTableView();
}

pf::Ref<pf::Object> RetractionAlertDlg::outlineView_child_ofItem(pf::OutlineView&, long index,
                                                                 pf::Object*) {
  return index >= 0 && static_cast<std::size_t>(index) < m_rows.size()
             ? m_rows[static_cast<std::size_t>(index)]
             : nullptr;
}

bool RetractionAlertDlg::outlineView_isItemExpandable(pf::OutlineView&, pf::Object*) {
  return false;
}

pf::Ref<pf::View> RetractionAlertDlg::outlineView_viewForTableColumn_item(pf::OutlineView&,
                                                                          pf::TableColumn*,
                                                                          pf::Object* item) {
  // A null item or one of another type gives a null row, and so no view.
  auto* row = dynamic_cast<RetractedRow*>(item);
  return row ? pf::Ref<pf::View>(viewForRow(row->row)) : nullptr;
}

double RetractionAlertDlg::outlineView_heightOfRowByItem(pf::OutlineView&, pf::Object* item) {
  auto* row = dynamic_cast<RetractedRow*>(item);
  return row ? static_cast<double>(heightOfRow(row->row)) : 0;
}

void RegisterRetractionAlertNibs(pf::NibRegistry& nibs) {
  nibs.add("RetractionAlertDlg", [](pf::NibContext& nib) {
    auto& owner = nib.owner<RetractionAlertDlg>();
    constexpr double kWidth = 560, kHeight = 420;
    DialogBuilder b(nib, owner, pf::Size{kWidth, kHeight}, NSLoadString("Retraction Alert"));
    auto text = b.resizing(pf::View::WidthSizable | pf::View::MinYMargin)
                    .textView(pf::Rect(20, kHeight - 80, kWidth - 40, 60), "subheader", false);
    // The bracketed part is markup that windowDidLoad turns into a link.
    text->textStorage().setAttributedString(pf::AttributedString(NSLoadString(
        "RetractionAlertSubheader",
        "Some references cited in this document have been retracted. Check each one and "
        "decide whether to keep citing it. [About retractions|https://www.refloom.example/"
        "help/retractions]")));
    // Spans 60 to 330, leaving 10 points below the subheader, which starts at 340.
    auto table =
        b.table<pf::OutlineView>(pf::Rect(20, 60, kWidth - 40, kHeight - 150), "references",
                                 {{"reference", NSLoadString("Reference"), kWidth - 60}}, false);
    b.foot({{NSLoadString("Close"), "OnOK:", kDialogOK, u"\r", "ok"}}, false);
    b.window().setDefaultResponse(kDialogOK);
    // The callback holds strong references to the controls until it runs, while the owner gets
    // weak ones.
    nib.connect([&owner, b, text, table] {
      owner.setWindow(b.windowRef());
      owner.subheader = pf::Weak<pf::TextView>(text.get());
      owner.tableView = pf::Weak<pf::OutlineView>(table.get());
    });
    return true;
  });
}

}  // namespace CocoaDialogs
