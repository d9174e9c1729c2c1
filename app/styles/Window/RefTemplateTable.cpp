#include "app/styles/Window/RefTemplateTable.h"

#include <cwctype>

#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/FocusBrodcastingTV.h"
#include "app/styles/Window/StyleEditorPage.h"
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
  StyleEditorPage::MarkEdited(*this);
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
  if (window() && selectedRow() != row) selectRow(row);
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

pf::AttributedString::Attributes SmallCapsAttributeHandler::convertAttributes(
    const pf::AttributedString::Attributes& attributes) const {
  pf::AttributedString::Attributes out = attributes;
  if (_bApplySmallCaps)
    out[OZSmallCapsAttributeName] = pf::Value(std::int64_t(1));
  else
    out.erase(OZSmallCapsAttributeName);
  return out;
}

namespace {

// Characters whose upper case is more than one character.
bool UpperCaseGrows(char16_t c) {
  return c == 0x00DF || c == 0x0149 || c == 0x01F0 || c == 0x0390 || c == 0x03B0 || c == 0x0587 ||
         (c >= 0x1E96 && c <= 0x1E9A) || (c >= 0xFB00 && c <= 0xFB06) ||
         (c >= 0xFB13 && c <= 0xFB17);
}

}  // namespace

pf::Ref<pf::AttributedString> RefTemplateGlyphGenerator::makeModifiedAttrString(
    const pf::AttributedString& text) {
  pf::Ref<pf::AttributedString> copy;
  std::size_t at = 0;
  while (at < text.length()) {
    pf::Range run;
    const pf::Value value = text.attributeAt(OZSmallCapsAttributeName, at, &run);
    if (run.length == 0) break;
    if (value.integerValue() != 0) {
      if (!copy) {
        copy = pf::make<pf::AttributedString>();
        copy->setAttributedString(text);
      }
      std::u16string upper = text.string().units().substr(run.location, run.length);
      for (char16_t& c : upper) {
        if (UpperCaseGrows(c)) return nullptr;
        c = static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
      }
      copy->replaceCharacters(run, pf::String(upper));
    }
    at = run.end();
  }
  return copy;
}
