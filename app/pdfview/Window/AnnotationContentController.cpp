/*
 * Keeps a window with a text view in step with one PDF note. setAnnotation loads the note's text,
 * and from then on the text view's change notification leads to textChanged, which writes edits
 * back, while moves and resizes go to the note's pop-up. m_changingContent marks text set by code,
 * so loading a note is not taken for an edit. The note and the view are held weakly, so each
 * handler fetches them anew and skips what has gone.
 */
#include "app/pdfview/Window/AnnotationContentController.h"

#include <ctime>
#include <string>

#include "app/pdfview/Window/PDFDisplayView.h"
#include "pf/Clock.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/Value.h"

namespace Refloom {

namespace {

// A date as "2026-12-15 18:09:34 +0000".
std::string dateDescription(const pf::Date& date) {
  // The fraction of a second is dropped. The "+0000" in the format is fixed text and holds because
  // gmtime_r breaks the time down in UTC.
  const std::time_t t = static_cast<std::time_t>(date.secondsSince1970());
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
  return text;
}

}  // namespace

AnnotationContentController::AnnotationContentController() {
  m_window = pf::make<pf::Window>(pf::Rect(0, 0, 260, 180));
  m_textContent = pf::make<pf::TextView>(pf::Rect(0, 0, 260, 180));
  m_textContent->setIdentifier("AnnotationContentText");
  m_window->setContentView(m_textContent);
  // This object serves only as the observer's identity, by which the destructor removes the
  // handler.
  m_observer = pf::make<pf::Object>();
  pf::NotificationCenter::defaultCenter().addObserver(
      m_observer.get(), pf::TextView::TextDidChangeNotification,
      pf::Value(pf::Ref<pf::Object>(m_textContent)),
      [this](const pf::Notification&) { textChanged(); });
}

// The handler holds a bare pointer to this controller, so it must be removed before the controller
// goes, or a later notification would call into a dead object.
AnnotationContentController::~AnnotationContentController() {
  pf::NotificationCenter::defaultCenter().removeObserver(m_observer.get());
}

void AnnotationContentController::showWindow(pf::Object* sender) {
  m_window->makeKeyAndOrderFront(sender);
}

void AnnotationContentController::close() {
  m_window->close();
}

void AnnotationContentController::setAnnotation(pf::pdf::Annotation* note) {
  m_annotation = pf::Weak<pf::pdf::Annotation>(note);
  // A null note empties the text but neither closes nor retitles the window.
  if (!note) {
    setContents(pf::String());
    return;
  }
  setContents(note->contents());
  if (std::optional<pf::Date> date = note->modificationDate())
    m_window->setTitle(pf::String::fromUtf8(dateDescription(*date)).value_or(pf::String()));
  m_window->makeKeyAndOrderFront(nullptr);
}

void AnnotationContentController::setPDFView(PDFDisplayView* view) {
  m_PDFView = pf::Weak<PDFDisplayView>(view);
}

void AnnotationContentController::setContents(const pf::String& text) {
  // A change notification sent while setString runs finds the flag set and returns, so the text is
  // not written into the note.
  m_changingContent = true;
  m_textContent->setString(text);
  m_changingContent = false;
}

void AnnotationContentController::textChanged() {
  pf::pdf::Annotation* note = m_annotation.get();
  if (m_changingContent || !note) return;
  // Only a change of the text re-dates the note: the window coming and going, or the
  // same text set again, leave the note's date and the file alone.
  const pf::String text = contents();
  if (text == note->contents()) return;
  note->setContents(text);
  if (pf::Runtime* runtime = pf::Runtime::currentOrNull())
    note->setModificationDate(runtime->clock().now());
  if (pf::pdf::Annotation* popup = note->popup()) popup->setBounds(m_window->frame());
  if (PDFDisplayView* view = m_PDFView.get())
    if (note->page()) view->annotationsChangedOnPage(note->page());
}

void AnnotationContentController::windowFrameChanged() {
  pf::pdf::Annotation* note = m_annotation.get();
  if (m_changingContent || !note) return;
  // A moved or resized window is kept as the pop-up's place, when the note has one; the
  // note's text and date stay as they are.
  pf::pdf::Annotation* popup = note->popup();
  // An unchanged frame stops here, so the view is not told of a change that did not happen.
  if (!popup || popup->bounds() == m_window->frame()) return;
  popup->setBounds(m_window->frame());
  if (PDFDisplayView* view = m_PDFView.get())
    if (note->page()) view->annotationsChangedOnPage(note->page());
}

void AnnotationContentController::windowDidMove() {
  windowFrameChanged();
}

void AnnotationContentController::windowDidResize() {
  windowFrameChanged();
}

}  // namespace Refloom
