#pragma once

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/pdf/Annotation.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace Refloom {

class PDFDisplayView;

// The small window in which the text of a note other than free text is edited. Every
// change of the text is written into the note at once, with the date; a note or view that
// has gone is written nowhere.
class AnnotationContentController : public pf::Object {
 public:
  AnnotationContentController();
  ~AnnotationContentController() override;

  pf::Window* window() const { return m_window.get(); }
  pf::TextView* textContent() const { return m_textContent.get(); }
  void showWindow(pf::Object* sender);
  void close();

  pf::pdf::Annotation* annotation() const { return m_annotation.get(); }
  // Shows the note's text; the window is titled with its date.
  void setAnnotation(pf::pdf::Annotation* note);
  PDFDisplayView* pdfView() const { return m_PDFView.get(); }
  void setPDFView(PDFDisplayView* view);
  // Replaces the text without writing it back.
  void setContents(const pf::String& text);
  pf::String contents() const { return m_textContent->string(); }
  // A changed text into the note, with the date; its pop-up takes the window's frame.
  void textChanged();
  // The window's frame into the note's pop-up, when it has one; the note is not re-dated.
  void windowDidMove();
  void windowDidResize();

 private:
  void windowFrameChanged();

  pf::Ref<pf::Window> m_window;
  pf::Ref<pf::TextView> m_textContent;
  pf::Weak<pf::pdf::Annotation> m_annotation;
  pf::Weak<PDFDisplayView> m_PDFView;
  bool m_changingContent = false;
  pf::Ref<pf::Object> m_observer;
};

}  // namespace Refloom
