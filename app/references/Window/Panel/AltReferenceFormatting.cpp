// The reference panel's character formatting: the style buttons and the font commands on
// the selected text row, and the search terms marked in every text of the panel.

#include <functional>
#include <string>

#include "HVServices/FieldIds.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZPreviewView.h"
#include "app/references/Window/Panel/ReferenceSummaryTable.h"
#include "pf/ui/Button.h"
#include "pf/ui/Font.h"
#include "pf/ui/FontManager.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"

namespace {

using Attributes = pf::AttributedString::Attributes;
using Converter = std::function<Attributes(const Attributes&)>;

// A run without a font of its own is in the view's font.
pf::Ref<pf::Font> FontOf(const Attributes& attributes, const pf::TextView& view) {
  // Looks in three places: the run's own attributes, the view's typing attributes, then the
  // standard reference font. A font attribute whose value is no pf::Font counts as missing, so the
  // search goes on.
  if (auto it = attributes.find(pf::FontAttributeName); it != attributes.end())
    if (auto font = pf::Ref<pf::Font>(dynamic_cast<pf::Font*>(it->second.objectValue().get())))
      return font;
  const Attributes& typing = view.typingAttributes();
  if (auto it = typing.find(pf::FontAttributeName); it != typing.end())
    if (auto font = pf::Ref<pf::Font>(dynamic_cast<pf::Font*>(it->second.objectValue().get())))
      return font;
  return referenceTextFont();
}

// Each run of the selection (the typing attributes without one) converted by itself, as
// one edit of the view.
void ChangeAttributes(pf::TextView& view, const Converter& convert) {
  const pf::Range selected = view.selectedRange();
  // With only an insertion point there is no text to change, so the new style applies to what is
  // typed next.
  if (selected.length == 0) {
    view.setTypingAttributes(convert(view.typingAttributes()));
    return;
  }
  pf::AttributedString& text = view.textStorage();
  // Only attributes change, so the selected text is offered as its own replacement. The view may
  // refuse, and then nothing is touched.
  if (!view.shouldChangeTextInRange_replacementString(selected, text.substring(selected).string()))
    return;
  // The converted runs are collected first, because setting attributes during the enumeration
  // would alter the very runs being walked.
  std::vector<std::pair<Attributes, pf::Range>> runs;
  text.enumerateAttributes(selected, [&](const Attributes& attributes, pf::Range range, bool&) {
    runs.emplace_back(convert(attributes), range);
  });
  // Between beginEditing and endEditing the runs count as one change of the storage; didChangeText
  // then completes what shouldChangeTextInRange_replacementString began.
  text.beginEditing();
  for (const auto& [attributes, range] : runs)
    text.setAttributes(attributes, range);
  text.endEditing();
  view.didChangeText();
}

// A trait turned off where the font has it and on where it has not.
Converter ToggleTrait(const pf::TextView& view, unsigned trait, unsigned untrait) {
  // The view is captured by reference, so the converter must not outlive it; the callers here hand
  // it straight to ChangeAttributes.
  return [&view, trait, untrait](const Attributes& attributes) {
    Attributes out = attributes;
    pf::Ref<pf::Font> font = FontOf(attributes, view);
    if (!font) return out;
    pf::FontManager& fonts = pf::FontManager::shared();
    // Decided for each run by itself: with a bold "ab" and a plain "c" selected, "ab" turns plain
    // and "c" turns bold.
    pf::Ref<pf::Font> changed = (fonts.traitsOfFont(*font) & trait)
                                    ? fonts.convertFont_toHaveTrait(font, untrait)
                                    : fonts.convertFont_toHaveTrait(font, trait);
    // A conversion that gives no font leaves the run's attributes as they were.
    if (changed) out[pf::FontAttributeName] = pf::Value(changed);
    return out;
  };
}

// The family changes; traits and size stay. A family the font manager lacks changes
// nothing.
Converter FontFamily(const pf::TextView& view, std::string family) {
  // The family is moved into the lambda, which runs after this function has returned, while the
  // view is again only referenced.
  return [&view, family = std::move(family)](const Attributes& attributes) {
    Attributes out = attributes;
    pf::Ref<pf::Font> font = FontOf(attributes, view);
    if (!font) return out;
    if (pf::Ref<pf::Font> changed = pf::FontManager::shared().convertFont_toFamily(font, family))
      out[pf::FontAttributeName] = pf::Value(changed);
    return out;
  };
}

// A style button leaves the keyboard in the field whose selection it styles.
class StyleButtonView : public pf::Button {
 public:
  using pf::Button::Button;
  bool acceptsFirstResponder() const override { return false; }
};

// loadStyleButtons reads the three tables by the same index, so entry 0 is u"B", "bold:" and
// "referenceBoldButton" together. An entry moved in one has to move in the others.
constexpr const char16_t* kButtonTitles[] = {u"B", u"I", u"U", u"x\u00B2", u"x\u2082"};
constexpr const char* kButtonActions[] = {
    "bold:", "italic:", "underline:", "superscript:", "subscript:"};
constexpr const char* kButtonIds[] = {"referenceBoldButton", "referenceItalicButton",
                                      "referenceUnderlineButton", "referenceSuperscriptButton",
                                      "referenceSubscriptButton"};

}  // namespace

// Lays the buttons out from the left with a gap of 2: the first stands at x = 8, the second at 8 +
// 30 = 38, the fifth at 128.
void AltReferenceViewController::loadStyleButtons(pf::View& root) {
  constexpr double kButton = 28;
  for (long i = 0; i < kStyleButtonCount; ++i) {
    pf::Ref<pf::Button> button = pf::make<StyleButtonView>(
        pf::Rect(8 + double(i) * (kButton + 2), 4, kButton, 24), pf::String(kButtonTitles[i]));
    button->setIdentifier(kButtonIds[i]);
    // A click flips the state of such a button by itself, which is why the style commands set the
    // states again from the text afterwards. The border is shown only while a style is on.
    button->setButtonType(pf::ButtonType::PushOnPushOff);
    button->setBordered(false);
    button->setTarget(this);
    button->setAction(pf::Selector(kButtonActions[i]));
    root.addSubview(button);
    m_styleButtons[std::size_t(i)] = button;
  }
}

// Gives the text view the style commands may change, or null when the panel is read-only, no row
// is selected or the row holds no styled text. The commands test for null and then do nothing.
pf::TextView* AltReferenceViewController::editingView() const {
  if (!m_refsDetail || m_readOnly) return nullptr;
  const std::int64_t row = m_refsDetail->selectedRow();
  OZRefItemCell* cell = row >= 0 ? m_refsDetail->cellAt(row) : nullptr;
  if (!cell) return nullptr;
  // The type row has no field; the attachments and figure rows hold no styled text.
  const HVServices::FieldID field = cell->fieldID();
  if (field == 0 || field == HVServices::Fields::kFileAttachments ||
      field == HVServices::Fields::kFigure)
    return nullptr;
  return cell->editor();
}

void AltReferenceViewController::bold(pf::Object*) {
  pf::TextView* view = editingView();
  if (!view) return;
  ChangeAttributes(*view, ToggleTrait(*view, pf::BoldFontMask, pf::UnboldFontMask));
  // Read back from the text, so the buttons show what the selection now has and not merely what
  // was clicked.
  setButtonStatesWithView(view);
}

void AltReferenceViewController::italic(pf::Object*) {
  pf::TextView* view = editingView();
  if (!view) return;
  ChangeAttributes(*view, ToggleTrait(*view, pf::ItalicFontMask, pf::UnitalicFontMask));
  setButtonStatesWithView(view);
}

void AltReferenceViewController::underline(pf::Object* sender) {
  if (pf::TextView* view = editingView()) {
    // The view does the change itself here; only the button states are left to bring up to date.
    view->underline(sender);
    setButtonStatesWithView(view);
  }
}

void AltReferenceViewController::superscript(pf::Object* sender) {
  if (pf::TextView* view = editingView()) {
    view->superscript(sender);
    setButtonStatesWithView(view);
  }
}

void AltReferenceViewController::subscript(pf::Object* sender) {
  if (pf::TextView* view = editingView()) {
    view->subscript(sender);
    setButtonStatesWithView(view);
  }
}

// The font commands leave the style buttons alone: a change of family keeps the traits, and no
// button shows the family.
void AltReferenceViewController::setArialFont(pf::Object*) {
  if (pf::TextView* view = editingView()) ChangeAttributes(*view, FontFamily(*view, "Arial"));
}

void AltReferenceViewController::setCourierNewFont(pf::Object*) {
  if (pf::TextView* view = editingView()) ChangeAttributes(*view, FontFamily(*view, "Courier New"));
}

void AltReferenceViewController::setTimesNewRomanFont(pf::Object*) {
  if (pf::TextView* view = editingView())
    ChangeAttributes(*view, FontFamily(*view, "Times New Roman"));
}

void AltReferenceViewController::setButtonStatesWithView(pf::TextView* view) {
  if (!view) {
    clearButtonStates();
    return;
  }
  // The text at the insertion point: the selection's first character, else the typing.
  const pf::Range selected = view->selectedRange();
  // Attributes are looked up only when a character is selected, so an insertion point at the very
  // end of the text does not ask for one past it.
  if (selected.length > 0)
    setButtonStatesWithAttributes(view->textStorage().attributesAt(selected.location));
  else if (!view->typingAttributes().empty())
    setButtonStatesWithAttributes(view->typingAttributes());
  else
    clearButtonStates();
}

void AltReferenceViewController::clearButtonStates() {
  // Slots are empty until loadStyleButtons has run, hence the test of each button.
  for (const auto& button : m_styleButtons)
    if (button) {
      button->setState(0);
      button->setBordered(false);
    }
}

void AltReferenceViewController::setButtonStatesWithAttributes(const Attributes& attributes) {
  // The code below only turns buttons on, so whatever the previous text had lit must go out first.
  clearButtonStates();
  auto turnOn = [this](StyleButton which) {
    if (pf::Button* button = styleButton(which)) {
      button->setState(1);
      button->setBordered(true);
    }
  };
  if (auto it = attributes.find(pf::FontAttributeName); it != attributes.end())
    if (auto* font = dynamic_cast<pf::Font*>(it->second.objectValue().get())) {
      if (font->traits() & pf::BoldFontMask) turnOn(kBoldButton);
      if (font->traits() & pf::ItalicFontMask) turnOn(kItalicButton);
    }
  // Any underline style other than 0 lights the button, whatever kind of line it is.
  if (auto it = attributes.find(pf::UnderlineStyleAttributeName);
      it != attributes.end() && it->second.integerValue(0) != 0)
    turnOn(kUnderlineButton);
  if (auto it = attributes.find(pf::SuperscriptAttributeName); it != attributes.end()) {
    // The sign decides: 1 or 2 lights the superscript button, -1 the subscript button, and 0
    // neither.
    const long level = static_cast<long>(it->second.integerValue(0));
    if (level > 0) turnOn(kSuperscriptButton);
    if (level < 0) turnOn(kSubscriptButton);
  }
}

void AltReferenceViewController::find(pf::Object* sender) {
  auto* field = dynamic_cast<pf::TextField*>(sender);
  std::vector<pf::String> terms;
  // The whole content of the field is one term, so "red fox" is not split into two. An empty
  // field, or a sender that is no text field, gives an empty list, which is passed on too, so that
  // earlier terms do not stay in force.
  if (field && !field->stringValue().empty()) terms.push_back(field->stringValue());
  enableSearchHighlight_withTerms(terms);
}

// Keeps the panel in step with the keyboard focus: the style buttons follow a text view inside the
// reference rows and go out for anything else, and the table of the current tab follows the
// focused control.
void AltReferenceViewController::firstResponderChanged(pf::Responder* responder) {
  auto* text = dynamic_cast<pf::TextView*>(responder);
  if (text && m_refsDetail && text->isDescendantOf(*m_refsDetail))
    setButtonStatesWithView(text);
  else
    clearButtonStates();
  // The row of the focused control becomes the selected row of its table.
  pf::View* table = keyViewTable(m_selectedTab);
  // The responder may be no view at all, or lie outside the table; a negative row then leaves the
  // selection alone, as does a row that is already selected.
  const std::int64_t row = rowForView(table, dynamic_cast<pf::View*>(responder));
  if (auto* summary = dynamic_cast<ReferenceSummaryTable*>(table);
      summary && row >= 0 && row != summary->selectedRow())
    summary->selectRow(row);
  if (m_selectedTab == kReferenceTab) refreshSelectedFieldIndicator();
}

void AltReferenceViewController::selectNextTab(pf::Object*) {
  // Wraps round: the tab after the last one is tab 0.
  changeTab((m_selectedTab + 1) % kTabCount);
}

void AltReferenceViewController::selectPreviousTab(pf::Object*) {
  // Adding kTabCount keeps the left side from going negative. With three tabs, tab 0 gives (0 + 3
  // - 1) % 3 = 2, the last one, while -1 % 3 would be -1 in C++.
  changeTab((m_selectedTab + kTabCount - 1) % kTabCount);
}
