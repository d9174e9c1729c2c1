#include "app/styles/Window/RefTemplateTable.h"

#include "app/core/Window/FocusBrodcastingTV.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Window.h"

pf::Ref<pf::View> RefTemplateField::makeContentViewWithFrame(pf::Rect frame) {
  auto text = FontBroadcastingTV::create<FocusBrodcastingTV>(frame);
  text->setEditable(true);
  text->setAllowsUndo(true);
  pf::Weak<RefTemplateField> self(this);
  pf::NotificationCenter::defaultCenter().addObserver(this, pf::TextView::TextDidChangeNotification,
                                                      pf::Value(pf::Ref<pf::Object>(text)),
                                                      [self](const pf::Notification& n) {
                                                        if (auto row = self.lock())
                                                          row->textChanged(n);
                                                      });
  return text;
}

void RefTemplateField::subviewBecameFR() {
  TitledTextView::subviewBecameFR();
  pf::NotificationCenter::defaultCenter().post(kSelectionChanged,
                                               pf::Value(pf::Ref<pf::Object>(this)));
}

void RefTemplateField::textChanged(const pf::Notification&) {
  if (pf::Window* w = window()) w->setDocumentEdited(true);
}

pf::Ref<TitledTextView> RefTemplateTable::createCellViewWithFrame(pf::Rect frame) {
  return TitledTextView::create<RefTemplateField>(frame);
}

void RefTemplateTable::insert_into(const pf::String& text, std::int32_t row) {
  if (row < 0 || row >= countRows()) return;
  if (pf::TextView* view = getTextViewForRow(row)) view->insertText(text);
}

void RefTemplateTable::setPBDelegate_forRow(pf::Object* delegate, std::int32_t row) {
  if (row < 0 || row >= countRows()) return;
  m_delegates[row] = pf::Weak<pf::Object>(delegate);
}

pf::Object* RefTemplateTable::pBDelegateForRow(std::int32_t row) const {
  auto it = m_delegates.find(row);
  return it == m_delegates.end() ? nullptr : it->second.get();
}

void RefTemplateTable::setReadOnly_forRow(bool readOnly, std::int32_t row) {
  if (TitledTextView* r = rowAt(row)) r->setReadOnly(readOnly);
}

std::int32_t RefTemplateTable::chosenRow() const {
  const std::int64_t focused = selectedRow();
  if (focused >= 0) return static_cast<std::int32_t>(focused);
  if (m_chosen >= 0 && m_chosen < countRows()) return m_chosen;
  return lastSelectedRow();
}

void RefTemplateTable::chooseRow(std::int32_t row) {
  if (row < 0 || row >= countRows()) return;
  m_chosen = row;
  if (window()) selectRow(row);
}

void RefTemplateTable::deleteRow(std::int32_t row) {
  TiledMultiviewColumn::deleteRow(row);
  m_delegates.erase(row);
  m_chosen = -1;
}

void RefTemplateTable::deleteAllRows() {
  TiledMultiviewColumn::deleteAllRows();
  m_delegates.clear();
  m_chosen = -1;
}
