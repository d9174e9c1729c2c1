/*
 * A range bound to the selection stored in the document state, with typing added.
 */
#include "pf/word/Selection.h"

#include "platform/word/src/DocState.h"

namespace pf::word {

Selection::Selection(std::shared_ptr<detail::DocState> doc) : Range(doc, &doc->selection) {}

SelectionType Selection::type() const {
  return start() == end() ? SelectionType::InsertionPoint : SelectionType::Normal;
}

void Selection::typeText(const std::u16string& text) {
  setText(text);
  // Leaves an insertion point after the new text, so the next call continues there instead of
  // replacing it.
  collapse(Collapse::End);
}

}  // namespace pf::word
