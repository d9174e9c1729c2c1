#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/Window/RadioMatrix.h"
#include "foundation/Common/CStyledString.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Button.h"
#include "pf/ui/Control.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"

class StyleEditorDocument;
namespace Ovalith {
struct BibStyleRec;
}

// The rows of a choice on a page.
using StyleRadioMatrix = RadioMatrix;

// A page's numeric fields, each kept a whole number from 0 to 1000: text that is no number
// is cleared as it is typed; ending the edit with the field empty or out of range (after
// the range message) gives back the value the page showed when it was loaded.
class StyleNumberFields {
 public:
  // Forgets the fields registered before (a page loaded again).
  void reset() { m_links.reset(); }
  // Shows the value and checks the field against it from now on.
  void show(pf::TextField& field, long value);

 private:
  NumberFieldLinks m_links;
};

// One page of the style editor window: a view of controls and the copying of their values
// to and from the style that the editor's document holds. The window calls LoadData when
// the page is shown (and after a revert) and StoreData before another page is shown and
// before the document writes; a page stores all of its values each time and touches no
// value of another page. UpdateControlStates enables the controls that depend on others
// and never writes the style.
class StyleEditorPage : public pf::Object {
 public:
  StyleEditorPage();
  ~StyleEditorPage() override;

  // The page's controls, made on first use.
  pf::View* view();

  virtual void LoadData(StyleEditorDocument* document) = 0;
  virtual void StoreData(StyleEditorDocument* document) = 0;
  virtual void UpdateControlStates(pf::Object* sender);
  void refresh(pf::Object*) {}
  void OnPrefsChange(pf::Object*) {}

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

  static constexpr double kWidth = 560;
  static constexpr double kHeight = 470;

  // Conversions the pages share.
  static pf::String Text(const std::wstring& s);
  static std::wstring Wide(const pf::String& s);
  // The characters of a styled string; its character styles are not shown.
  static pf::String PlainText(const CStyledString& s);
  // A styled string of the text with one plain run over all of it (none when empty).
  static CStyledString PlainStyled(const pf::String& s);
  static bool IsOn(const pf::Button& box) { return box.state() == pf::OnState; }
  static void SetOn(pf::Button& box, bool on) { box.setState(on ? pf::OnState : pf::OffState); }
  static Ovalith::BibStyleRec* StyleOf(StyleEditorDocument* document);
  // Marks the document of the view's window edited (the window alone when it has none).
  static void MarkEdited(pf::View& view);

 protected:
  // Adds the page's controls to its (flipped) view, top to bottom.
  virtual void buildView() = 0;

  // Layout helpers: each adds a control at the next line of the page.
  pf::Ref<pf::TextField> addLabel(const pf::String& text, double indent = 0);
  pf::Ref<pf::Button> addCheckBox(const pf::String& title, double indent = 0);
  pf::Ref<StyleRadioMatrix> addMatrix(const std::vector<pf::String>& rows, double indent = 0);
  pf::Ref<pf::PopUpButton> addPopUp(const pf::String& label, const std::vector<pf::String>& items,
                                    double indent = 0);
  pf::Ref<pf::TextField> addField(const pf::String& label, double indent = 0, double width = 260);
  // A text field and its label on the current line, beside what is already there.
  pf::Ref<pf::TextField> addFieldAt(const pf::String& label, double x, double width);
  pf::Ref<pf::TextView> addTextView(double height, double indent = 0);
  void newLine(double height = 26) { m_y += height; }
  void gap(double height = 8) { m_y += height; }
  // Controls whose action is the page's UpdateControlStates:.
  void dependsOn(pf::Control& control);

  pf::Ref<pf::View> m_view;
  double m_y = 14;
};
