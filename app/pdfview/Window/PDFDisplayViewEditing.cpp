// In-place editing of a free-text note in the PDF view.
#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/OZTextNoteEditor.h"
#include "app/pdfview/Window/PDFDisplayView.h"
#include "pf/ui/Window.h"

namespace Refloom {

void PDFDisplayView::editActiveAnnotation(pf::Object*) {
  pf::pdf::Annotation* note = selectedAnnotation();
  if (!note) return;
  if (m_editor && !commitEditing()) return;
  if (m_hideNotes) return;
  if (note->type() == "FreeText") {
    m_editor = OZTextNoteEditor::initWithPDFView_annotation(this, note);
    if (pf::Window* w = window()) (void)w->makeFirstResponder(this);
    m_editor->layout();
    setNeedsDisplay(true);
    if (m_editingDelegate) m_editingDelegate->PDFViewDidBeginEditing(*this);
  } else if (isEditable(*note) && m_editingDelegate) {
    m_editingDelegate->PDFView_editAnnotation(*this, *note);
  }
}

bool PDFDisplayView::commitEditing() {
  if (!m_editor) return true;
  const pf::Ref<OZTextNoteEditor> editor = m_editor;
  return editor->commitEditing();
}

void PDFDisplayView::discardEditing() {
  if (!m_editor) return;
  const pf::Ref<OZTextNoteEditor> editor = m_editor;
  editor->discardEditing();
}

bool PDFDisplayView::isEditingAnnotation(const pf::pdf::Annotation* note) const {
  return m_editor && note && note == selectedAnnotation();
}

pf::TextField* PDFDisplayView::editTextField() const {
  return m_editor ? m_editor->textField() : nullptr;
}

void PDFDisplayView::textNoteEditorDidEndEditing(OZTextNoteEditor* editor) {
  if (editor != m_editor.get()) return;
  setNeedsDisplay(true);
  m_editor = nullptr;
  if (m_editingDelegate) m_editingDelegate->PDFViewDidEndEditing(*this);
}

}  // namespace Refloom
