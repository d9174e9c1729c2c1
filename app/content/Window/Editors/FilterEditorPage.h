#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/Window/OZEditableTable.h"
#include "app/core/Window/RadioMatrix.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"

class ContentEditorDocument;

// The grid of a page (templates, continuation exceptions, search attributes): its cells
// edited in place; the page hears when an edit begins and how it ended (Return, with
// Shift or not, or otherwise) and decides what comes next.
class FilterGridTable : public OZEditableTable {
 public:
  using OZEditableTable::OZEditableTable;
  std::function<bool(long column, long row)> shouldEdit;
  std::function<bool(long row)> shouldSelect;
  // Before the typed text goes into the data source.
  std::function<bool(long column, long row, const pf::String& text)> shouldEndEditing;
  std::function<void(long column, long row)> didBeginEditing;
  // After the typed text went into the data source.
  std::function<void(long column, long row, int movement, bool shift)> didEndEditing;

  void editColumn_row_withEvent_select(long column, long row, const pf::Event* event,
                                       bool select) override;
  void textDidEndEditing(const pf::Value& userInfo) override;
  using OZEditableTable::textDidEndEditing;
  bool acceptsFirstResponder() const override { return m_acceptsFocus; }
  void setAcceptsFocus(bool accepts) { m_acceptsFocus = accepts; }
  // Solid horizontal and vertical lines between the cells.
  void setGridLines();

 protected:
  bool shouldSelectRow(long row) override { return !shouldSelect || shouldSelect(row); }

 private:
  bool m_acceptsFocus = true;
};

// One page of the filter or connection editor: a view of controls and the copying of their
// values to and from the document's numbered settings. The window calls LoadData when the
// page is shown (and after a reload) and StoreData before another page is shown and before
// the document writes; a nil document makes both do nothing. UpdateControlStates enables
// the controls that depend on others and writes nothing.
class FilterEditorPage : public pf::Object {
 public:
  FilterEditorPage();
  ~FilterEditorPage() override;

  // The page's controls, made on first use.
  pf::View* view();

  virtual void LoadData(ContentEditorDocument* document) = 0;
  virtual void StoreData(ContentEditorDocument* document) = 0;
  virtual void UpdateControlStates(pf::Object* sender);
  void refresh(pf::Object*) {}
  void OnPrefsChange(pf::Object*) {}
  // Ends the editing of a cell of the page's grid, keeping what was typed.
  virtual void commitEditing() {}

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

  static constexpr double kWidth = 600;
  static constexpr double kHeight = 470;

  static pf::String Text(const std::wstring& s);
  static bool IsOn(const pf::Button& box) { return box.state() == pf::OnState; }
  static void SetOn(pf::Button& box, bool on) { box.setState(on ? pf::OnState : pf::OffState); }
  // Marks the document of the view's window edited (the window alone when it has none).
  static void MarkEdited(pf::View& view);

 protected:
  virtual void buildView() = 0;

  // Controls placed at a point of the (flipped) page, x and y from its top left.
  pf::Ref<pf::TextField> label(const pf::String& text, double x, double y, double width);
  pf::Ref<pf::TextField> field(double x, double y, double width);
  pf::Ref<pf::PopUpButton> popUp(double x, double y, double width,
                                 const std::vector<pf::String>& items);
  pf::Ref<pf::Button> checkBox(const pf::String& title, double x, double y, double width);
  pf::Ref<pf::Button> button(const pf::String& title, double x, double y, double width,
                             const char* action);
  pf::Ref<RadioMatrix> matrix(const std::vector<pf::String>& rows, double x, double y,
                              double width);
  // A grid of columns (identifier, title, width) in a scroll view, the page its data source.
  pf::Ref<FilterGridTable> grid(
      double x, double y, double width, double height,
      const std::vector<std::tuple<std::string, pf::String, double>>& columns);
  // Controls whose action is the page's UpdateControlStates:.
  void dependsOn(pf::Control& control);

  pf::Ref<pf::View> m_view;
};
