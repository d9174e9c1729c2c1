/*
 * Holds the retraction texts and two controls used by the citation dialogs. Link text goes through
 * hyperlinkFromString, which both the bracket markup in encodeURL and the "Read more" of the
 * warning use, so links look alike. The split button keeps a pop-up as a subview and decides in
 * mouseDown which of the two gets the press. The message box receives its text view when its nib
 * is connected and adjusts it in viewDidLoad.
 */
#include "wordaddin/addin/src/dialogs/RetractionViews.h"

#include <regex>

#include "pf/Event.h"
#include "pf/TextConversion.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/StackView.h"
#include "wordaddin/dialogs/StyledTextConversion.h"

namespace CocoaDialogs {

SplitButton::SplitButton(pf::Rect frame, const pf::String& title) : pf::Button(frame, title) {
  auto popup = pf::make<pf::PopUpButton>(
      pf::Rect(frame.width() - kArrowWidth, 0, kArrowWidth, frame.height()), true);
  // The left margin gives way on resizing, so the arrow stays at the right end.
  popup->setAutoresizingMask(pf::View::MinXMargin);
  // A pull-down shows its first item as its title: the arrow.
  popup->addItemWithTitle(pf::String(u"\u25BE"));
  addSubview(popup);
  // The subview list owns the pop-up; this reference is weak, which is why the methods test it.
  m_popupButtonCell = pf::Weak<pf::PopUpButton>(popup.get());
}

void SplitButton::addMenuItem(const pf::String& title, pf::Object* target, const char* action) {
  pf::PopUpButton* popup = m_popupButtonCell.get();
  if (!popup) return;
  popup->addItemWithTitle(title);
  // The item just added is the last one, so target and action land on it and not on the arrow
  // title.
  if (pf::MenuItem* item = popup->lastItem()) {
    item->setTarget(target);
    item->setAction(pf::Selector(action));
  }
}

void SplitButton::setSplitEnabled(bool enabled) {
  setEnabled(enabled);
  // The pop-up is a control of its own and does not follow the button's state by itself.
  if (pf::PopUpButton* popup = m_popupButtonCell.get()) popup->setEnabled(enabled);
}

void SplitButton::awakeFromNib() {
  pf::Button::awakeFromNib();
  if (pf::PopUpButton* popup = m_popupButtonCell.get()) {
    // Done here and not in the constructor, because the identifier is set only after the button is
    // made.
    popup->setIdentifier(identifier() + ".menu");
    popup->setToolTip(u"More ways to insert");
  }
}

void SplitButton::mouseDown(const pf::Event& e) {
  const pf::Point at = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  pf::Rect arrow = bounds();
  // The shift has to come before the width is reduced, since it uses the full width. For a button
  // 130 wide the arrow starts at 106 and ends at 130.
  arrow.origin.x += arrow.width() - kArrowWidth;
  arrow.size.width = kArrowWidth;
  if (!arrow.contains(at)) {
    pf::Button::mouseDown(e);
    return;
  }
  // Only the arrow's path needs this test here; other presses have already gone to pf::Button.
  if (!isEnabled()) return;
  pf::PopUpButton* popup = m_popupButtonCell.get();
  if (!popup) return;
  // Clears the selection, so no earlier choice is marked when the menu opens.
  popup->selectItemAtIndex(-1);
  popup->mouseDown(e);
}

RetractionMessageBox::RetractionMessageBox() : pf::ViewController(kNibName) {}

void RetractionMessageBox::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  if (pf::TextView* reasons = m_retractionReasonsView.get()) {
    // With no padding the text starts at the very edge of the view.
    reasons->setContainerLineFragmentPadding(0);
    reasons->setEditable(false);
  }
}

pf::Ref<pf::AttributedString> hyperlinkFromString(const pf::AttributedString& text,
                                                  const std::string& url) {
  auto out = pf::make<pf::AttributedString>();
  // Works on a copy, so the caller's text keeps its look. Attributes such as the font carry over,
  // while the colour is overwritten below.
  out->setAttributedString(text);
  const pf::Range all{0, out->length()};
  // An empty text has no range to carry a link and comes back as it is.
  if (all.length == 0) return out;
  out->addAttribute(pf::LinkAttributeName, pf::Value(url), all);
  out->addAttribute(pf::ForegroundColorAttributeName,
                    pf::Value(pf::Color::named("linkColor") ? pf::Color::named("linkColor")
                                                            : pf::Color::blueColor()),
                    all);
  out->addAttribute(pf::UnderlineStyleAttributeName, pf::Value(1), all);
  return out;
}

pf::Ref<pf::AttributedString> formattedRetractionWarning(const CString& reasons,
                                                         const CString& link) {
  const pf::Ref<pf::Font> font = pf::Font::systemFontOfSize(pf::Font::systemFontSize());
  const pf::Ref<pf::Font> bold = pf::Font::boldSystemFontOfSize(pf::Font::systemFontSize());
  const pf::AttributedString::Attributes plain = {
      {pf::FontAttributeName, pf::Value(font)},
      {pf::ForegroundColorAttributeName, pf::Value(pf::Color::textColor())}};
  // Differs from the plain style in the font only.
  pf::AttributedString::Attributes heading = plain;
  heading[pf::FontAttributeName] = pf::Value(bold);
  auto out = pf::make<pf::AttributedString>(
      NSLoadString("RetractionWarningHeader", "This reference has been retracted."), heading);
  // Carriage returns become line breaks one for one, so "A\r\rB" keeps an empty line, unlike the
  // dashed list of the alert, which drops empty reasons.
  std::wstring text(reasons.View());
  for (wchar_t& c : text)
    if (c == L'\r') c = L'\n';
  // The break belongs to the reasons, so a reference without them adds no blank line. The link is
  // tested separately and can follow the header directly.
  if (!text.empty()) out->append(pf::AttributedString(ToNSString(L"\n" + text), plain));
  if (!link.IsEmpty()) {
    out->append(pf::AttributedString(pf::String(u"\n"), plain));
    out->append(*hyperlinkFromString(
        pf::AttributedString(NSLoadString("RetractionReadMore", "Read more"), plain),
        pf::wideToUtf8Replacing(link.View())));
  }
  return out;
}

pf::Ref<pf::AttributedString> encodeURL(const pf::AttributedString& text) {
  auto out = pf::make<pf::AttributedString>();
  out->setAttributedString(text);
  const std::u16string& units = text.string().units();
  // One wide character per UTF-16 unit, so the positions the pattern finds are also valid offsets
  // into the attributed text. Joining surrogate pairs here would shift them.
  const std::wstring plain(units.begin(), units.end());
  // The matches point into plain, which therefore has to stay alive and unchanged until the
  // replacing is done.
  std::vector<std::wsmatch> matches;
  try {
    // Both parts need at least one character and cannot contain "]". The first part takes as much
    // as it can, so "[a|b|c]" splits at the last bar into "a|b" and "c".
    static const std::wregex markup(L"\\[([^\\]]+)\\|([^\\]]+)\\]", std::regex::icase);
    for (auto it = std::wsregex_iterator(plain.begin(), plain.end(), markup);
         it != std::wsregex_iterator(); ++it)
      matches.push_back(*it);
  } catch (const std::regex_error&) {
    // The copy is still untouched at this point, so the text appears with its markup.
    return out;
  }
  // From the last to the first, so that the earlier ranges hold.
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
    // In "See [here|u]." the match is 8 units from 4, the words 4 units from 5 and the url 1 unit
    // from 10; the result reads "See here.".
    const std::size_t at = static_cast<std::size_t>(it->position(0));
    const std::size_t length = static_cast<std::size_t>(it->length(0));
    // Taken from the original text, whose offsets don't move and whose attributes the words keep.
    const pf::AttributedString shown = text.substring(pf::Range{
        static_cast<std::size_t>(it->position(1)), static_cast<std::size_t>(it->length(1))});
    const std::u16string url(units.begin() + it->position(2),
                             units.begin() + it->position(2) + it->length(2));
    out->replaceCharacters(pf::Range{at, length},
                           *hyperlinkFromString(shown, pf::utf16ToUtf8Replacing(url)));
  }
  return out;
}

void RegisterRetractionNibs(pf::NibRegistry& nibs) {
  nibs.add(RetractionMessageBox::kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<RetractionMessageBox>();
    auto box = nib.make<pf::View>(pf::Rect(0, 0, 400, 64));
    box->setIdentifier("retraction");
    auto reasons = nib.make<pf::TextView>(pf::Rect(0, 0, 400, 64));
    reasons->setIdentifier("retractionReasons");
    reasons->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    box->addSubview(reasons);
    // The owner holds the view, which in turn keeps the text view alive, as the controller's own
    // reference to it is weak.
    nib.connect([&owner, box, reasons] {
      owner.setView(box);
      owner.setRetractionReasonsView(reasons.get());
    });
    return true;
  });
}

}  // namespace CocoaDialogs
