/*
 * Brackets edits as one named record through flags in the active document's state; a second start,
 * or an end without a start, does nothing.
 */
#include "pf/word/UndoRecord.h"

#include "pf/word/Application.h"
#include "platform/word/src/DocState.h"

namespace pf::word {

void UndoRecord::startCustomRecord(const std::u16string& name) {
  if (recording_) return;
  recording_ = true;
  name_ = name;
  if (auto doc = app_.activeDocumentOrNull()) {
    doc->state()->recordOpen = true;
    doc->state()->recordCopied = false;
  }
}

void UndoRecord::endCustomRecord() {
  if (!recording_) return;
  recording_ = false;
  // Clears all the application's documents, since another one may have become active after the
  // start.
  for (int i = 1; i <= app_.documentCount(); ++i) {
    auto& st = *app_.document(i)->state();
    st.recordOpen = false;
    st.recordCopied = false;
  }
}

}  // namespace pf::word
