#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Window/OZPasteboardSeam.h"
#include "pf/String.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/TableView.h"
#include "pf/ui/UndoManager.h"

// What an editable grid needs of its data source beyond a table's: the cells as one array
// of strings per column (the grid edits them directly), the name of its kind (the private
// pasteboard type, so rows never cross between kinds of grid) and, for the filter template
// grid only, its reference type in the engine's global numbering.
class OZEditableTableDataSource : public pf::TableViewDataSource {
 public:
  virtual std::vector<std::vector<pf::String>>& tableViewData() = 0;
  virtual std::string dataSourceClassName() const = 0;
  virtual std::optional<std::int32_t> referenceType() const { return std::nullopt; }

  // The table's reads and edits go to the column arrays.
  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  void tableView_setObjectValue_forTableColumn_row(pf::TableView& table, const pf::Value& value,
                                                   pf::TableColumn& column, long row) override;
};

// A spreadsheet-like grid: a single click edits a cell in place, Return moves to the next
// row (Shift-Return re-edits the row), and rows are cut, copied, pasted and cleared as
// tab-separated text, one line per row. A cell is edited in its window's field editor when
// the window lends one (a field being typed into elsewhere commits first), else in a text
// view of its own; either ends its editing with Return or Tab. What is typed into a cell is
// undone while the cell is edited, apart from the window's own steps.
class OZEditableTable : public pf::TableView, public pf::TextViewDelegate {
 public:
  // Translates template text between reference types, and finds the grid's local
  // reference type; the content editors install the engine-backed ones.
  using Translator = std::function<pf::String(const pf::String& text, std::int32_t sourceType,
                                              std::int32_t localType)>;
  using LocalTypeResolver = std::function<std::int32_t(std::int32_t globalType)>;

  explicit OZEditableTable(pf::Rect frame = {});

  OZEditableTableDataSource* customDataSource() const;
  void setPasteboard(std::shared_ptr<OZPasteboardSeam> pb) { m_pasteboard = std::move(pb); }
  void setTranslator(Translator t) { m_translator = std::move(t); }
  void setLocalTypeResolver(LocalTypeResolver r) { m_localType = std::move(r); }

  void mouseDown(const pf::Event& e) override;
  void mouseUp(const pf::Event& e) override;
  void editColumn_row_withEvent_select(long column, long row, const pf::Event* event,
                                       bool select) override;
  void textDidEndEditing(const pf::Value& userInfo) override;
  // The cell editor's end of editing (Return, Tab).
  void textDidEndEditing(const pf::Notification& n) override;
  pf::UndoManager* undoManagerForTextView(pf::TextView& textView) override;
  // Ends the editing of a cell, storing what was typed; nothing when no cell is edited.
  void commitEditing();

  std::int32_t leftMostColumn() const;
  std::vector<long> selectedRows() const;
  void removeSelectedRows();

  void cut(pf::Object* sender);
  void copy(pf::Object* sender);
  void delete_(pf::Object* sender);
  void pasteAsPlainText(pf::Object* sender);
  void selectAll_(pf::Object* sender) { pf::TableView::selectAll(sender); }
  bool validateMenuItem(pf::MenuItem& item);
  bool shouldHandlePaste() const;

  std::int32_t _localRefType() const;
  pf::String _transformData_copyRefType_localRefType(const pf::String& text,
                                                     std::int32_t sourceType,
                                                     std::int32_t localType) const;
  bool _is_row_empty(long row) const;

  const pf::MethodTable& methods() const override;

 protected:
  pf::Ref<pf::TextView> makeCellEditor(const pf::Rect& frame) override;

 private:
  OZPasteboardSeam& pasteboard() const;

  std::shared_ptr<OZPasteboardSeam> m_pasteboard;
  Translator m_translator;
  LocalTypeResolver m_localType;
  pf::Ref<pf::UndoManager> m_typing;
};
