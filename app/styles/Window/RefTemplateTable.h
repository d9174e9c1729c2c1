#pragma once

#include <cstdint>
#include <map>

#include "app/core/Window/TiledMultiviewColumn.h"
#include "app/core/Window/TitledTextView.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"

// Small caps in template text: the attribute OZSmallCapsAttributeName with the number 1.
// The handler turns it on (apply) or off in one run's attributes.
class SmallCapsAttributeHandler : public pf::Object {
 public:
  explicit SmallCapsAttributeHandler(bool apply) : _bApplySmallCaps(apply) {}
  pf::AttributedString::Attributes convertAttributes(
      const pf::AttributedString::Attributes& attributes) const;
  bool _bApplySmallCaps;
};

// What a template row shows of small caps: the stored text keeps its case, the glyphs are
// upper case.
class RefTemplateGlyphGenerator : public pf::Object {
 public:
  // The text with its small-caps runs upper-cased; null when no run is small caps, and
  // null (the stored case shown) when a run's upper case has another length, as a sharp s.
  static pf::Ref<pf::AttributedString> makeModifiedAttrString(const pf::AttributedString& text);
};

// One row of template text: a title (the reference type) over the template. A row whose
// text gets the focus announces itself ("RefTemplateSelectionChanged", the row as object),
// so the template pages can set up their Insert Field menus for its type.
class RefTemplateField : public TitledTextView {
 public:
  static constexpr const char* kSelectionChanged = "RefTemplateSelectionChanged";
  using TitledTextView::TitledTextView;
  pf::Ref<pf::View> makeContentViewWithFrame(pf::Rect frame) override;
  void subviewBecameFR() override;
  // A change of the text marks the window edited.
  void textChanged(const pf::Notification& n);
};

// The column of template rows of a template page. Rows are addressed by index; an index
// outside the rows is ignored.
class RefTemplateTable : public TiledMultiviewColumn {
 public:
  using TiledMultiviewColumn::TiledMultiviewColumn;
  pf::Ref<TitledTextView> createCellViewWithFrame(pf::Rect frame) override;
  // Types the text into the row at its insertion point, replacing its selection.
  void insert_into(const pf::String& text, std::int32_t row);
  void setPBDelegate_forRow(pf::Object* delegate, std::int32_t row);
  pf::Object* pBDelegateForRow(std::int32_t row) const;
  void setReadOnly_forRow(bool readOnly, std::int32_t row);
  void setReadOnly(bool readOnly) { m_bIsReadOnly = readOnly; }
  bool getReadOnly() const { return m_bIsReadOnly; }
  // The row with the focus, else the one that had it last; -1 for none.
  std::int32_t chosenRow() const;
  // Makes a row the chosen one, with the focus when the table is in a window.
  void chooseRow(std::int32_t row);
  void deleteRow(std::int32_t row) override;
  void deleteAllRows() override;

 private:
  bool m_bIsReadOnly = false;
  std::int32_t m_chosen = -1;
  std::map<std::int32_t, pf::Weak<pf::Object>> m_delegates;
};
