// In-place editing of a free-text note in the PDF view.
#include <algorithm>

#include "app/pdfview/Window/AnnotationContentController.h"
#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/OZTextNoteEditor.h"
#include "app/pdfview/Window/PDFDisplayView.h"
#include "pf/NotificationCenter.h"
#include "pf/Value.h"
#include "pf/ui/Window.h"

namespace Refloom {

// A free-text note gets an editor inside this view, while another kind of editable note is handed
// to the delegate. Without a selected note nothing happens.
void PDFDisplayView::editActiveAnnotation(pf::Object*) {
  pf::pdf::Annotation* note = selectedAnnotation();
  if (!note) return;
  // An edit already under way has to be committed first. If that fails, the old editor stays and
  // no second one is made over it.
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

// --- note windows

void PDFDisplayView::doubleMouseDown(const pf::Event&) {
  // A double click toggles the selected note's window: a panel already open for the note is
  // closed, otherwise a new one is made.
  pf::pdf::Annotation* note = selectedAnnotation();
  if (!note) return;
  if (AnnotationContentController* open = annotationPanel(note)) {
    open->close();
    return;
  }
  auto panel = pf::make<AnnotationContentController>();
  panel->showWindow(this);
  panel->setAnnotation(note);
  panel->setPDFView(this);
  // The list holds its own reference, which keeps the panel alive after the local one goes at the
  // end of this method.
  addAnnotationPanel(panel.get());
  if (!m_panelObserver) m_panelObserver = pf::make<pf::Object>();
  AnnotationContentController* raw = panel.get();
  // The observer is tied to this panel's window, so closing another window does not drop this
  // panel. The raw pointer serves just to find the list entry, and the list stays the owner.
  pf::NotificationCenter::defaultCenter().addObserver(
      m_panelObserver.get(), pf::Window::WillCloseNotification,
      pf::Value(pf::Ref<pf::Object>(panel->window())),
      [this, raw](const pf::Notification&) { removeAnnotationPanel(raw); });
}

void PDFDisplayView::addAnnotationPanel(AnnotationContentController* panel) {
  if (panel) m_annotationDialogs.emplace_back(panel);
}

void PDFDisplayView::removeAnnotationPanel(AnnotationContentController* panel) {
  auto it =
      std::find_if(m_annotationDialogs.begin(), m_annotationDialogs.end(),
                   [&](const pf::Ref<AnnotationContentController>& p) { return p.get() == panel; });
  if (it != m_annotationDialogs.end()) m_annotationDialogs.erase(it);
}

AnnotationContentController* PDFDisplayView::annotationPanel(
    const pf::pdf::Annotation* note) const {
  // Panels are matched by the note's identity, not its contents, so two notes with equal text have
  // separate panels.
  for (const pf::Ref<AnnotationContentController>& panel : m_annotationDialogs)
    if (panel->annotation() == note) return panel.get();
  return nullptr;
}

void PDFDisplayView::removeAnnotationPanels() {
  // Each close takes its panel off the list; one that does not is taken off here.
  while (!m_annotationDialogs.empty()) {
    // This reference keeps the panel alive while close() may take it off the list, so the
    // comparison below still has a valid object.
    const pf::Ref<AnnotationContentController> last = m_annotationDialogs.back();
    last->close();
    if (!m_annotationDialogs.empty() && m_annotationDialogs.back() == last)
      m_annotationDialogs.pop_back();
  }
}

void PDFDisplayView::updateAnnotationContents(pf::pdf::Annotation* note) {
  if (AnnotationContentController* panel = annotationPanel(note))
    panel->setContents(note->contents());
}

bool PDFDisplayView::commitEditing() {
  if (!m_editor) return true;
  // The local reference keeps the editor alive if textNoteEditorDidEndEditing clears m_editor
  // during the call.
  const pf::Ref<OZTextNoteEditor> editor = m_editor;
  return editor->commitEditing();
}

void PDFDisplayView::discardEditing() {
  if (!m_editor) return;
  const pf::Ref<OZTextNoteEditor> editor = m_editor;
  editor->discardEditing();
}

bool PDFDisplayView::isEditingAnnotation(const pf::pdf::Annotation* note) const {
  // The note being edited is taken to be the selected one. The null test matters because a null
  // note would otherwise equal an empty selection.
  return m_editor && note && note == selectedAnnotation();
}

pf::TextField* PDFDisplayView::editTextField() const {
  return m_editor ? m_editor->textField() : nullptr;
}

void PDFDisplayView::textNoteEditorDidEndEditing(OZTextNoteEditor* editor) {
  // A call from an editor that is no longer the current one is ignored, so it cannot end a newer
  // edit.
  if (editor != m_editor.get()) return;
  setNeedsDisplay(true);
  // Cleared before the delegate is told, so a delegate that asks the view finds no edit in
  // progress and may start another.
  m_editor = nullptr;
  if (m_editingDelegate) m_editingDelegate->PDFViewDidEndEditing(*this);
}

}  // namespace Refloom
