/*
 * Moves one fields view and one PDF view between the containers of three tabs, so the same two
 * views serve each layout. The constructor puts a tab view where the fields stood, builds the
 * containers, and gives the manager one configuration per tab that knows where both views go.
 * Later switches pass through setConfigurationAtIndex, which has the manager change the layout and
 * then selects the matching segment. The PDF pane is handed plain pointers to a splitter delegate
 * and a data source owned here, so both are taken back from it before they are destroyed.
 */
#include "app/references/Window/Document/ReferenceWindowLayout.h"

#include <utility>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/LayoutConfiguration.h"

namespace {

// One layout: where the fields go and where the preview goes; a view without a container
// leaves the window.
class RefWindowLayoutConfiguration : public LayoutConfiguration {
 public:
  RefWindowLayoutConfiguration(pf::View* fields, pf::View* fieldsContainer, pf::View* pane,
                               pf::View* paneContainer)
      : m_fields(fields),
        m_fieldsContainer(fieldsContainer),
        m_pane(pane),
        m_paneContainer(paneContainer) {}

  void implement() override {
    place(m_fields.get(), m_fieldsContainer.get());
    place(m_pane.get(), m_paneContainer.get());
  }

 private:
  static void place(pf::View* view, pf::View* container) {
    if (!view) return;
    // A null container is a meaningful value here: the fields-only layout passes none for the PDF
    // view, and the PDF-only layout passes none for the fields.
    if (!container) {
      view->removeFromSuperview();
      return;
    }
    placeView(view, container);
  }

  // Held weakly, so a configuration keeps no view alive. A view that place() takes out of its
  // superview needs another owner to survive until a later layout puts it back.
  pf::Weak<pf::View> m_fields, m_fieldsContainer, m_pane, m_paneContainer;
};

pf::Ref<pf::View> refWindowLayoutContainer(pf::Rect frame) {
  auto view = pf::make<pf::View>(frame);
  view->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  return view;
}

}  // namespace

// The fields beside the PDF tab: the tab's side (the split's second pane) is the automatic
// one, whose width the tab keeps. Opening shows it; closing hides it and gives its room to
// the fields; both are refused while locked.
class ReferenceWindowPDFSplitter final : public Refloom::PDFSplitterDelegate {
 public:
  explicit ReferenceWindowPDFSplitter(pf::SplitView& split) : m_split(&split) {}

  void lock() override { m_locked = true; }
  void unlock() override { m_locked = false; }
  void openAutomaticView() override {
    if (m_locked || !pane()) return;
    pane()->setHidden(false);
    m_split->adjustSubviews();
  }
  void closeAutomaticView() override {
    if (m_locked || !pane()) return;
    pane()->setHidden(true);
    m_split->adjustSubviews();
  }
  // A negative limit means no limit on that side. The "automatic" pair bounds the PDF side, the
  // "user" pair what is left for the fields.
  void setLimits(double minAutomatic, double maxAutomatic, double minUser,
                 double maxUser) override {
    m_minAutomatic = minAutomatic, m_maxAutomatic = maxAutomatic;
    m_minUser = minUser, m_maxUser = maxUser;
  }
  // Checks both sides, since widening the PDF side narrows the fields. With a split 1000 wide, a
  // divider of 10 and a size of 300, the fields keep 690; a minUser of 700 refuses that, while 690
  // itself would pass, as the limits are inclusive.
  bool validAutomaticViewSize(double size) const override {
    if (!m_split || size <= 0) return false;
    if (m_minAutomatic >= 0 && size < m_minAutomatic) return false;
    if (m_maxAutomatic >= 0 && size > m_maxAutomatic) return false;
    const double rest = m_split->bounds().width() - m_split->dividerThickness() - size;
    if (rest < 0 || (m_minUser >= 0 && rest < m_minUser)) return false;
    return !(m_maxUser >= 0 && rest > m_maxUser);
  }
  // Applies neither the limits nor the lock; a caller that cares asks validAutomaticViewSize
  // first. The divider's position counts from the left edge, so the wanted width is subtracted:
  // 300 in a split of 1000 with a divider of 10 puts it at 690.
  void setAutomaticViewSize(double size) override {
    if (!m_split || size <= 0) return;
    m_split->setPositionOfDividerAtIndex(
        m_split->bounds().width() - m_split->dividerThickness() - size, 0);
  }
  // Gives 0 when the PDF side is hidden or in no window, so a stale frame width is not reported as
  // the current one.
  double automaticViewSize() const override {
    pf::View* p = pane();
    return p && !p->isHidden() && p->window() ? p->frame().width() : 0;
  }

 private:
  // Looked up on each call rather than stored, and null when the split is gone or has fewer than
  // two subviews.
  pf::View* pane() const {
    pf::SplitView* split = m_split.get();
    return split && split->subviews().size() > 1 ? split->subviews()[1].get() : nullptr;
  }

  pf::Weak<pf::SplitView> m_split;
  bool m_locked = false;
  double m_minAutomatic = -1, m_maxAutomatic = -1, m_minUser = -1, m_maxUser = -1;
};

ReferenceWindowLayout::ReferenceWindowLayout(pf::View& fields) {
  // Holds the fields through the move: removeFromSuperview may drop the last other reference to
  // them.
  const pf::Ref<pf::View> keepFields(&fields);
  const pf::Rect frame = fields.frame();
  const pf::Rect inner(0, 0, frame.width(), frame.height());
  m_tabs = pf::make<pf::TabView>(frame);
  // The tab view inherits the fields' resizing mask, so this has to come before the fields get
  // their own mask for filling a container.
  m_tabs->setAutoresizingMask(fields.autoresizingMask());
  if (pf::View* superview = fields.superview()) {
    fields.removeFromSuperview();
    superview->addSubview(m_tabs);
  }
  fields.setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  m_pane = pf::make<Refloom::PDFContainerController>(inner);
  pf::View* pdfView = m_pane->view();
  pdfView->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);

  // The split starts in the middle.
  m_split = pf::make<pf::SplitView>(inner, true);
  m_split->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  // Two equal halves around the divider: an inner width of 810 with a divider of 10 gives 400
  // each, the right one starting at 410.
  const double half = (inner.width() - m_split->dividerThickness()) / 2;
  auto left = refWindowLayoutContainer(pf::Rect(0, 0, half, inner.height()));
  auto right = refWindowLayoutContainer(
      pf::Rect(half + m_split->dividerThickness(), 0, half, inner.height()));
  m_split->addSubviews({left, right});
  auto alone = refWindowLayoutContainer(inner);
  auto paneAlone = refWindowLayoutContainer(inner);

  m_manager = pf::make<LayoutConfigurationManager>();
  m_manager->setTabs(m_tabs.get());
  // The order must follow the Configuration enum. The position in this array becomes the tab's
  // index, the configuration's index in the manager and the segment's tag, and labels below is
  // read by the same index.
  const std::pair<pf::Ref<pf::View>, pf::Ref<RefWindowLayoutConfiguration>> layouts[] = {
      {alone, pf::make<RefWindowLayoutConfiguration>(&fields, alone.get(), pdfView, nullptr)},
      {m_split, pf::make<RefWindowLayoutConfiguration>(&fields, left.get(), pdfView, right.get())},
      {paneAlone,
       pf::make<RefWindowLayoutConfiguration>(&fields, nullptr, pdfView, paneAlone.get())},
  };
  m_segments = pf::make<pf::SegmentedControl>(pf::Rect(0, 0, 240, 26));
  m_segments->setSegmentCount(std::size(layouts));
  const char* labels[] = {"Reference Layout", "Reference and PDF Layout", "PDF Layout"};
  long index = 0;
  for (const auto& [view, configuration] : layouts) {
    auto item = pf::make<pf::TabViewItem>(labels[index], view);
    m_tabs->addTabViewItem(item);
    configuration->setTabViewItem(item.get());
    configuration->setManager(m_manager.get());
    m_manager->addConfiguration(*configuration);
    m_segments->setLabel(Common::localized(labels[index]), static_cast<std::size_t>(index));
    m_segments->setTag(index, static_cast<std::size_t>(index));
    ++index;
  }
  m_arranger = pf::make<SplitterLayoutArranger>();
  m_arranger->setSplitter(m_split.get());
  m_arranger->setKey(kSplitterKey);
  m_arranger->setManager(m_manager.get());
  // Called by hand because the arranger is made in code, and only after its splitter, key and
  // manager are set.
  m_arranger->awakeFromNib();
  m_splitter = std::make_unique<ReferenceWindowPDFSplitter>(*m_split);
  m_pane->setPdfAndQuickEditDelegate(m_splitter.get());
  // Comes last, since it needs the tabs, the manager's configurations and the segments in place.
  setConfigurationAtIndex(kDefaultConfiguration);
}

// Members are destroyed in reverse order of declaration, so m_splitter and m_source would go
// before m_pane. Clearing both links first keeps the pane from reaching a destroyed object.
ReferenceWindowLayout::~ReferenceWindowLayout() {
  m_pane->setPdfAndQuickEditDelegate(nullptr);
  disconnectPDF();
}

void ReferenceWindowLayout::connectPDF(ReferenceWindowController& controller) {
  m_source = std::make_unique<ReferenceWindowPDFSource>(controller);
  m_pane->setDataSource(m_source.get());
}

// Detaches before freeing, because the pane may still need the source while it lets go. Without a
// source it does nothing, so the destructor can call it after an earlier disconnect.
void ReferenceWindowLayout::disconnectPDF() {
  if (!m_source) return;
  m_pane->detachDataSource();
  m_source.reset();
}

void ReferenceWindowLayout::setConfigurationAtIndex(long index) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_tabs->numberOfTabViewItems()) return;
  m_manager->setConfigurationAtIndex(index);
  (void)m_segments->selectSegmentWithTag(index);
}

// Needs both conditions: a layout that includes the PDF side, and a PDF view that really sits in a
// container.
bool ReferenceWindowLayout::showsPdfPane() const {
  return activeConfiguration() != kReferenceOnly && m_pane->view()->superview();
}
