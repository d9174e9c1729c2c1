/*
 * Runs one edit of a note in a text field laid over the PDF view. Creation copies the note's look
 * into the field and subscribes to changes of the note, the view's scale and the end of typing;
 * the field appears only when layout() finds the note's page on display. From then on layout()
 * swaps field and note as the page comes and goes. Committing or discarding takes the field away,
 * marks the edit as ended and tells the view, after which layout() and further commits or discards
 * do nothing.
 */
#include "app/pdfview/Window/OZTextNoteEditor.h"

#include "app/pdfview/Window/PDFDisplayView.h"
#include "pf/NotificationCenter.h"
#include "pf/Value.h"
#include "pf/ui/Window.h"

namespace Refloom {

// The note must not be null, as it is read at once. The editor holds the note strongly but the
// view weakly, so each use of the view checks that it is still there.
pf::Ref<OZTextNoteEditor> OZTextNoteEditor::initWithPDFView_annotation(PDFDisplayView* view,
                                                                       pf::pdf::Annotation* note) {
  auto editor = pf::make<OZTextNoteEditor>();
  editor->m_pdfView = pf::Weak<PDFDisplayView>(view);
  editor->m_annotation = pf::Ref<pf::pdf::Annotation>(note);
  editor->m_textField = pf::make<OZNoteTextField>(pf::Rect(), note->contents());
  editor->m_textField->setIdentifier("PDFNoteEditor");
  editor->m_textField->setEditable(true);
  editor->updateFont();
  editor->updateColor();
  editor->updateTextColor();
  editor->updateAlignment();
  // The callbacks below keep a bare pointer to the editor, so they must not run once it is gone.
  // The key observations are held as members for that reason.
  OZTextNoteEditor* self = editor.get();
  editor->m_observations.push_back(note->observeKey("bounds", [self] { self->updateFrame(); }));
  editor->m_observations.push_back(note->observeKey("font", [self] { self->updateFont(); }));
  editor->m_observations.push_back(
      note->observeKey("fontColor", [self] { self->updateTextColor(); }));
  editor->m_observations.push_back(
      note->observeKey("alignment", [self] { self->updateAlignment(); }));
  editor->m_observations.push_back(note->observeKey("color", [self] { self->updateColor(); }));
  // Both notification registrations use this one object, which the destructor passes to
  // removeObserver().
  editor->m_observer = pf::make<pf::Object>();
  auto& center = pf::NotificationCenter::defaultCenter();
  center.addObserver(editor->m_observer.get(), PDFDisplayView::PDFViewScaleChangedNotification,
                     pf::Value(pf::Ref<pf::Object>(view)),
                     [self](const pf::Notification&) { self->handleScaleChangedNotification(); });
  // The field's Return, Tab and Shift-Tab end its editing with that movement.
  center.addObserver(
      editor->m_observer.get(), pf::TextField::TextDidEndEditingNotification,
      pf::Value(pf::Ref<pf::Object>(editor->m_textField)), [self](const pf::Notification& n) {
        const pf::Value* movement = n.userInfo().find(pf::TextField::TextMovementKey);
        const long long m = movement ? movement->integerValue() : 0;
        if (m == pf::TextField::ReturnTextMovement)
          (void)self->control_textView_doCommandBySelector(nullptr, nullptr,
                                                           pf::Selector("insertNewline:"));
        else if (m == pf::TextField::TabTextMovement)
          (void)self->control_textView_doCommandBySelector(nullptr, nullptr,
                                                           pf::Selector("insertTab:"));
      });
  return editor;
}

OZTextNoteEditor::~OZTextNoteEditor() {
  // The observer is null in an editor that was made without initWithPDFView_annotation().
  if (m_observer) pf::NotificationCenter::defaultCenter().removeObserver(m_observer.get());
}

void OZTextNoteEditor::layout() {
  PDFDisplayView* view = m_pdfView.get();
  if (!view || m_ended) return;
  pf::pdf::Page* page = m_annotation->page();
  const PDFDisplayView::PageIndexRange range = view->displayedPageIndexRange();
  // The range is half open: location 4 with length 2 shows pages 4 and 5, but not 6.
  const bool shown =
      page && page->index() >= range.location && page->index() < range.location + range.length;
  if (shown) {
    updateFrame();
    // Only the first layout after the page appears adds the field, so later ones just move it and
    // leave focus and selection alone.
    if (!m_textField->superview()) {
      view->addSubview(m_textField);
      // The field takes the focus only from the view itself, so typing elsewhere in the window is
      // not interrupted.
      if (pf::Window* w = view->window(); w && w->firstResponder() == view) {
        (void)w->makeFirstResponder(m_textField.get());
        m_textField->selectAll(nullptr);
      }
      m_annotation->setShouldDisplay(false);
    }
  } else if (m_textField->superview()) {
    m_annotation->setShouldDisplay(m_annotation->shouldPrint());
    // This is read before the removal, which may itself end the editing. The focus then goes back
    // to the view and is not left on a field that is no longer in the window.
    const bool editing = m_textField->isEditing();
    m_textField->removeFromSuperview();
    if (editing)
      if (pf::Window* w = view->window()) (void)w->makeFirstResponder(view);
  }
}

// Without a view or a page there is nothing to convert against, and the frame becomes zero.
void OZTextNoteEditor::updateFrame() {
  PDFDisplayView* view = m_pdfView.get();
  pf::pdf::Page* page = m_annotation->page();
  m_textField->setFrame(view && page
                            ? view->convertRect_toDocumentViewFromPage(m_annotation->bounds(), page)
                            : pf::Rect());
}

void OZTextNoteEditor::updateFont() {
  PDFDisplayView* view = m_pdfView.get();
  const double scale = view ? view->scaleFactor() : 1;
  // The view's scale is part of the font size, so a note without a size at scale 1.5 gets 12 * 1.5
  // = 18. The font therefore has to be set again whenever the scale changes.
  const double size = (m_annotation->fontSize() > 0 ? m_annotation->fontSize() : 12) * scale;
  pf::Ref<pf::Font> font = m_annotation->fontName().empty()
                               ? pf::Font::systemFontOfSize(size)
                               : pf::Font::fontWithName(m_annotation->fontName(), size);
  // A font name that cannot be found falls back to the system font at the same size.
  m_textField->setFont(font ? font : pf::Font::systemFontOfSize(size));
}

void OZTextNoteEditor::updateColor() {
  m_textField->setBackgroundColor(pf::Color::blackColor());
}

void OZTextNoteEditor::updateTextColor() {
  const pf::pdf::Rgba c = m_annotation->fontColor();
  m_textField->setTextColor(pf::Color::rgb(c.red, c.green, c.blue, c.alpha));
}

void OZTextNoteEditor::updateAlignment() {
  // The selection survives a change of alignment while the user types.
  const pf::Range kept = m_textField->selectedRange();
  m_textField->setAlignment(m_annotation->alignment());
  if (m_textField->isEditing()) m_textField->setSelectedRange(kept);
}

void OZTextNoteEditor::handleScaleChangedNotification() {
  updateFrame();
  updateFont();
}

void OZTextNoteEditor::removeField() {
  PDFDisplayView* view = m_pdfView.get();
  const bool editing = m_textField->isEditing();
  m_textField->removeFromSuperview();
  if (editing && view)
    if (pf::Window* w = view->window()) (void)w->makeFirstResponder(view);
}

bool OZTextNoteEditor::commitEditing() {
  // An edit that has ended counts as committed, so a late Return neither writes the text nor tells
  // the view a second time.
  if (m_ended) return true;
  PDFDisplayView* view = m_pdfView.get();
  m_annotation->setShouldDisplay(m_annotation->shouldPrint());
  // The focus leaves the field before its text is read. If the window refuses, nothing is written
  // to the note and the field stays.
  if (m_textField->isEditing() && view && view->window() &&
      view->window()->firstResponder() == m_textField.get() &&
      !view->window()->makeFirstResponder(view))
    return false;
  const pf::String typed = m_textField->stringValue();
  // An unchanged text is not written, so the view hears of a change only when there is one.
  if (!(typed == m_annotation->contents())) {
    m_annotation->setContents(typed);
    if (view && m_annotation->page()) view->annotationsChangedOnPage(m_annotation->page());
  }
  // The field goes first, because end() hands control to the view and may release the editor.
  removeField();
  end();
  return true;
}

// Unlike a commit this does not ask the window first, so it cannot be refused, and the typed text
// is dropped.
void OZTextNoteEditor::discardEditing() {
  if (m_ended) return;
  m_annotation->setShouldDisplay(m_annotation->shouldPrint());
  removeField();
  end();
}

void OZTextNoteEditor::end() {
  // The flag is set before the view is told, so calls it makes back into the editor return early.
  // The extra reference keeps the editor alive if the view drops its own meanwhile; callers must
  // not touch members after end() returns.
  m_ended = true;
  const pf::Ref<OZTextNoteEditor> keep(this);
  if (PDFDisplayView* view = m_pdfView.get()) view->textNoteEditorDidEndEditing(this);
}

// The two objects are not used, so the observer may pass null for them. The command counts as
// handled even when the commit was refused, which keeps it from being carried out a second way.
bool OZTextNoteEditor::control_textView_doCommandBySelector(pf::Object*, pf::Object*,
                                                            const pf::Selector& command) {
  const std::string& name = command.text();
  if (name == "insertNewline:" || name == "insertTab:" || name == "insertBacktab:") {
    (void)commitEditing();
    return true;
  }
  return false;
}

}  // namespace Refloom
