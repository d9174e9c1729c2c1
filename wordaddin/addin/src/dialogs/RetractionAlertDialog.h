#pragma once

#include <mutex>
#include <vector>

#include "formats/wt/Citation.h"
#include "formats/wt/FormatResult.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "wordaddin/dialogs/ModalDialog.h"

namespace pf {
class Font;
class NibRegistry;
class Notification;
class NotificationObservation;
}  // namespace pf

// The retraction alert: every retracted reference the document cites, with the reasons of
// its notice and a link to read more, each openable in the library.
namespace CocoaDialogs {

class CRetractionAlertDlg : public CModalDialog {
 public:
  explicit CRetractionAlertDlg(std::vector<WT::RetractedReference> references)
      : m_references(std::move(references)) {}
  pf::Ref<ModalDialogController> CreateController() override;
  const std::vector<WT::RetractedReference> m_references;
};

// One row of the alert: the citation in bold, the reasons as a dashed list, "Read more" and
// the button that opens the reference in the library.
class RetractedReferenceView : public pf::View {
 public:
  explicit RetractedReferenceView(pf::Rect frame = {});
  ~RetractedReferenceView() override;
  void initialize(pf::OutlineView* tableView);
  void setRetractedReference(const WT::RetractedReference& reference);
  // The height of the view laid out at the width.
  long heightForWidth(long width);
  void frameDidChange(const pf::Notification& notification);
  void editLibraryReference(pf::Object* sender);
  WT::Citation citation() const;
  const pf::MethodTable& methods() const override;

  static pf::Ref<pf::AttributedString> formattedRetractionHeader(const WT::Citation& citation);
  static pf::Ref<pf::AttributedString> formattedRetractionReasons(const WT::RetractionInfo& info);
  static pf::Ref<pf::AttributedString> formattedRetractionInfo(
      const WT::RetractedReference& reference);
  static pf::Ref<pf::AttributedString> attributedStringFromString_font(
      const pf::String& text, const pf::Ref<pf::Font>& font);

  int observeFrameChanges = 0;
  pf::Weak<pf::View> container;
  pf::Weak<pf::TextField> reasons;
  pf::Weak<pf::TextField> readMore;
  pf::Weak<pf::OutlineView> tableView;

 private:
  void layOut(double width);
  mutable std::mutex m_citationLock;
  WT::Citation m_citation;
  std::vector<pf::Ref<pf::TextField>> m_lines;
  pf::Weak<pf::View> m_linesBox;  // the lines, first of the container's views
  pf::Ref<pf::NotificationObservation> m_frameObservation;
};

// While it lives, row-height changes of a table take no animation.
class DisableTableAnimation {
 public:
  DisableTableAnimation() = default;
  DisableTableAnimation(const DisableTableAnimation&) = delete;
  DisableTableAnimation& operator=(const DisableTableAnimation&) = delete;
};

class RetractionAlertDlg : public ModalDialogController,
                           public pf::OutlineViewDataSource,
                           public pf::OutlineViewDelegate {
 public:
  explicit RetractionAlertDlg(CRetractionAlertDlg* data);
  static pf::Ref<RetractionAlertDlg> initFromNib(CRetractionAlertDlg* data);
  void windowDidLoad() override;
  void LoadDialogData() override {}
  bool SaveDialogData() override { return true; }
  int GetHelpID() override { return 0; }

  long numberOfRowsInTableView() const;
  RetractedReferenceView* viewForRow(long row);
  long heightOfRow(long row);

  long outlineView_numberOfChildrenOfItem(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::Object> outlineView_child_ofItem(pf::OutlineView& outline, long index,
                                               pf::Object* item) override;
  bool outlineView_isItemExpandable(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::View> outlineView_viewForTableColumn_item(pf::OutlineView& outline,
                                                        pf::TableColumn* column,
                                                        pf::Object* item) override;
  double outlineView_heightOfRowByItem(pf::OutlineView& outline, pf::Object* item) override;

  CRetractionAlertDlg* m_pData;
  pf::Weak<pf::TextView> subheader;
  pf::Weak<pf::OutlineView> tableView;
  std::vector<pf::Ref<RetractedReferenceView>> retractedReferenceViews;

 private:
  std::vector<pf::Ref<pf::Object>> m_rows;  // one item per reference
};

void RegisterRetractionAlertNibs(pf::NibRegistry& nibs);

}  // namespace CocoaDialogs
