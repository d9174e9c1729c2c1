#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/SortSpec.h"
#include "formats/stylefile/BibStyleRec.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/Control.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TabView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/WindowController.h"

class SubjectBibController;

namespace pf {
class NibRegistry;
class Notification;
}  // namespace pf

// A column of radio buttons of which one is on; a click sends the group's action.
class SBRadioRows : public pf::Control {
 public:
  explicit SBRadioRows(pf::Rect frame = {});
  void setRows(const std::vector<pf::String>& titles, double rowHeight = 22);
  long selectedRow() const;
  void selectCellAtRow(long row);
  long numberOfRows() const { return static_cast<long>(m_cells.size()); }
  pf::Button* cellAtRow(long row) const;
  void setEnabled(bool enabled);
  void cellClicked(pf::Object* sender);
  const pf::MethodTable& methods() const override;

 private:
  std::vector<pf::Ref<pf::Button>> m_cells;
};

// The layout of a subject bibliography: the references (title, style, order), their
// bibliography layout (indent, text before and after each, numbering), the terms (what is
// listed, their order and look) and the page (font, page numbers, margins). OK writes the
// dialog into the settings and marks the layout edited; Cancel leaves the settings as they
// were when it opened, whatever a style chosen or the factory button changed meanwhile.
class OZSubjBibSetupController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "SubjectBibliographySetup";
  // Margins a page can take, in inches.
  static constexpr double kMaxMarginInches = 22;

  OZSubjBibSetupController();
  ~OZSubjBibSetupController() override;

  void showDialog(pf::Object* sender);
  bool doNext() const { return continueSB; }
  std::string secretIdentity() const;

  void load();
  void save();
  void onOKButton(pf::Object* sender);
  void onCancelButton(pf::Object* sender);
  void onRefloomDefautsButton(pf::Object* sender);
  void onHelpButton(pf::Object* sender);
  // The tab bar's choice: its tab shown.
  void onTabChosen(pf::Object* sender);
  void onStylePopup(pf::Object* sender);
  void doSortDialog(pf::Object* sender);
  void biblio_OnStartFieldPopup(pf::Object* sender);
  void biblio_OnEndFieldPopup(pf::Object* sender);
  void biblio_OnIndentPopup(pf::Object* sender);
  void onNumberRefsChecked(pf::Object* sender);
  void onListofRecordIDsChecked(pf::Object* sender);
  void onNumberPagesChecked(pf::Object* sender);
  void doSelectedStyleNotification(const pf::Notification& n);

  // The rows of the reference order and the style's bibliography sort they stand for.
  static void sortRec_toSortSpec_withIdx(const Ovalith::StyleSortRec& sort, SortSpec& spec,
                                         long& row);
  static void sortSpec_toSortRec_withIdx(const SortSpec& spec, Ovalith::StyleSortRec& sort,
                                         long row);
  // The names of the order's fields, one a line.
  static void sortText_withSpec(pf::TextField* field, const SortSpec& spec);
  // What a pull-down's item inserts into the template text before or after a reference.
  static std::u16string insertionFor(bool start, long index);

  bool continueSB = false;
  std::unique_ptr<SortSpec> m_SortSpec;
  pf::String m_prevStyle;

  pf::Weak<pf::TabView> tabView;
  pf::Weak<pf::SegmentedControl> tabBar;
  pf::Weak<pf::TextField> refs_refListTitle, refs_sortOrderOther;
  pf::Weak<pf::PopUpButton> refs_outputStylePopup;
  pf::Weak<SBRadioRows> refs_sortOrderMatrix;
  pf::Weak<pf::Button> refs_editedWorksCheck, refs_sortButton;
  pf::Weak<pf::PopUpButton> biblio_indentPopup, biblio_startPullDown, biblio_endPullDown;
  pf::Weak<pf::TextView> biblio_startText, biblio_endText;
  pf::Weak<pf::Button> biblio_numberRefsCheck;
  pf::Weak<pf::TextField> biblio_startingRefNum;
  pf::Weak<SBRadioRows> terms_refListMatrix, terms_includeWhereMatrix, terms_stlMatrix;
  pf::Weak<pf::Button> terms_refListRepeatingCheck, terms_refListRecyclingCheck,
      terms_includeSubCountsCheck, terms_includeListIdsCheck;
  pf::Weak<pf::TextField> terms_stlPrefix, terms_stlSuffix;
  pf::Weak<pf::Button> terms_styleSTBoldCheck, terms_styleSTItalicCheck,
      terms_styleSTUnderlineCheck, terms_styleSTUpperCaseCheck;
  pf::Weak<pf::Button> terms_styleSTCBoldCheck, terms_styleSTCItalicCheck,
      terms_styleSTCUnderlineCheck;
  pf::Weak<pf::Button> terms_styleRNLBoldCheck, terms_styleRNLItalicCheck,
      terms_styleRNLUnderlineCheck;
  pf::Weak<pf::PopUpButton> page_fontPopup, page_sizePopup, page_locationPopup, page_alignmentPopup;
  pf::Weak<pf::Button> page_numberPagesCheck, page_suppresssFirstCheck;
  pf::Weak<pf::TextField> page_firstPageNumber, page_leftMargin, page_rightMargin, page_topMargin,
      page_bottomMargin;

  pf::Window* subjectBibSetupWindow() { return window(); }
  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  // What Cancel puts back.
  struct Snapshot;
  std::unique_ptr<Snapshot> m_snapshot;
  bool m_observing = false;
};
