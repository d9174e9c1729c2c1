#pragma once

#include <string>

#include "pf/KeyObservable.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/Weak.h"
#include "pf/pdf/Annotation.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/TextField.h"

namespace Refloom {

class PDFDisplayView;

// The field laid over a free-text note while it is edited: the note's font at the view's
// scale, its text colour and alignment.
class OZNoteTextField : public pf::TextField {
 public:
  using pf::TextField::TextField;
  pf::Font* font() const { return m_font.get(); }
  void setFont(const pf::Ref<pf::Font>& font) { m_font = font; }
  pf::Color* textColor() const { return m_textColor.get(); }
  void setTextColor(const pf::Ref<pf::Color>& color) { m_textColor = color; }
  pf::Color* backgroundColor() const { return m_backgroundColor.get(); }
  void setBackgroundColor(const pf::Ref<pf::Color>& color) { m_backgroundColor = color; }
  pf::pdf::TextAlignment alignment() const { return m_alignment; }
  void setAlignment(pf::pdf::TextAlignment alignment) { m_alignment = alignment; }

 private:
  pf::Ref<pf::Font> m_font;
  pf::Ref<pf::Color> m_textColor;
  pf::Ref<pf::Color> m_backgroundColor;
  pf::pdf::TextAlignment m_alignment = pf::pdf::TextAlignment::Left;
};

// One in-place edit of a free-text note: a borderless field over the note, which hides the
// note while it shows. Return, Tab and Shift-Tab commit; the view is told when it ends.
class OZTextNoteEditor : public pf::Object {
 public:
  static pf::Ref<OZTextNoteEditor> initWithPDFView_annotation(PDFDisplayView* view,
                                                              pf::pdf::Annotation* note);
  ~OZTextNoteEditor() override;

  OZNoteTextField* textField() const { return m_textField.get(); }
  pf::pdf::Annotation* annotation() const { return m_annotation.get(); }
  // Shows the field over the note while the note's page is shown, else the note.
  void layout();
  void updateFrame();
  void updateFont();
  void updateColor();
  void updateTextColor();
  void updateAlignment();
  // Writes a changed text into the note and ends the edit; false (the edit stays) when the
  // window keeps the field editing.
  bool commitEditing();
  // Ends the edit, the note's text unchanged.
  void discardEditing();
  // Return, Tab and Shift-Tab commit and are handled; other commands are not.
  bool control_textView_doCommandBySelector(pf::Object* control, pf::Object* textView,
                                            const pf::Selector& command);
  void handleScaleChangedNotification();

 private:
  void end();
  void removeField();

  pf::Weak<PDFDisplayView> m_pdfView;
  pf::Ref<pf::pdf::Annotation> m_annotation;
  pf::Ref<OZNoteTextField> m_textField;
  std::vector<pf::Ref<pf::KeyObservation>> m_observations;
  pf::Ref<pf::Object> m_observer;
  bool m_ended = false;
};

}  // namespace Refloom
