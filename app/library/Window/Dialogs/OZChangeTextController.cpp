/*
 * Runs a find-and-replace dialog modally and, when it ends with code 1, packs the user's choices
 * into a ChangeTextRequest and sends it through the library document. registerNibs builds the
 * window and connects the outlets; initDialogItems then fills the popups and starts watching the
 * replacement's selection. m_activeStyles is what the style buttons show: clicks change it along
 * with the text, and a moved insertion point works it out again from the text. onChangeButton
 * stores the field, the switches and the type ids in members before it stops the modal loop, while
 * doModal reads both texts from the live views afterwards.
 */
#include "app/library/Window/Dialogs/OZChangeTextController.h"

#include <algorithm>
#include <memory>

#include "HVServices/FieldIds.h"
#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DialogButtons.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/TextEditWatch.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/controllers/CChangeTextController.h"
#include "foundation/Common/TextRule.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Application.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/Font.h"
#include "pf/ui/FontManager.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

// The prompt is looked up in the field popup by this exact title. m_fieldChosen turns true only
// once that lookup succeeds, so the popup's prompt has to match it or Change stays disabled.
constexpr const char* kSelectAField = "Select a field...";

std::wstring changeTextWide(const pf::String& text) {
  return Common::WideText(text);
}

// Line feeds become carriage returns, which is how the library stores line breaks.
pf::String lineFeedsToReturns(const pf::String& text) {
  // Units are swapped one for one, so the length stays the same: "a\nb" becomes "a\rb", still
  // three units.
  std::u16string units = text.units();
  for (char16_t& c : units)
    if (c == u'\n') c = u'\r';
  return pf::String(units);
}

// Gives null when the attributes carry no font, so a caller that needs one has to bring its own
// fallback.
pf::Ref<pf::Font> changeTextFontOf(const pf::AttributedString::Attributes& attributes) {
  auto it = attributes.find(pf::FontAttributeName);
  return it == attributes.end() ? nullptr : it->second.objectAs<pf::Font>();
}

}  // namespace

OZChangeTextController::OZChangeTextController() = default;

OZChangeTextController::~OZChangeTextController() = default;

// Loading passes this object as the nib's owner, which is how registerNibs reaches the outlets.
// The second test makes a load that left no window behind count as a failure.
bool OZChangeTextController::init() {
  return pf::NibRegistry::shared().load(kNibName, *this) && isWindowLoaded();
}

long OZChangeTextController::doModal(LibraryDocument* document) {
  pf::Window* dialog = window();
  // Without a window the answer is 0, the same code Cancel gives.
  if (!dialog) return 0;
  // Holds a reference for the length of the call, because members are still read after the modal
  // loop has ended.
  pf::Ref<pf::Object> keep(this);
  const long result = pf::Application::shared().runModalForWindow(*dialog);
  // The Change and Cancel handlers stop the watch themselves. Stopping here as well covers a loop
  // that ended some other way, since the callback captures this.
  m_replacementEdits.stop();
  if (result != 1) return result;
  dialog->orderOut(nullptr);
  // Only a library with its window has controllers to take the request (and its text).
  if (!document || !document->isWindowLoaded()) return result;
  ChangeTextRequest request;
  request.field = m_fieldID;
  request.fieldName = m_strFieldName;
  request.matchCase = m_bMatchCase;
  request.matchWords = m_bMatchWords;
  request.retainCaps = m_bRetainCaps;
  request.find = strFind();
  request.replacement = std::make_unique<CStyledString>(strReplace());
  request.oldType = m_oldRefType;
  request.newType = m_newRefType;
  // The request's texts live in it until the broadcast has been answered; the replacement
  // belongs to the receiver from here on.
  HVServices::ParameterVector params = request.Pack();
  (void)document->sendControllerNotification_pParams_bDefer(ChangeTextRequest::kCode, &params,
                                                            false);
  return result;
}

void OZChangeTextController::awakeFromNib() {
  initDialogItems();
}

void OZChangeTextController::initDialogItems() {
  if (pf::PopUpButton* fields = inPopup.get()) (void)LoadChangeTextFieldsIntoPopup(*fields, 0);
  if (pf::PopUpButton* special = insertSpecial.get()) {
    special->removeAllItems();
    // onInsertSpecial goes by position in this list: 0 is the caption, 1 the tab, 2 the return.
    // Another order here needs the same change there.
    for (const char* item : {"Insert Special", "Tab", "Carriage return"})
      special->addItemWithTitle(Common::localized(item));
  }
  // Reset before updateChangeButton reads it below, so the dialog opens with Change disabled
  // whatever the find field holds.
  m_fieldChosen = false;
  if (pf::TextField* find = searchForTextField.get()) {
    find->setDelegate(this);
    if (pf::Window* w = window()) (void)w->makeFirstResponder(find);
  }
  m_activeStyles = {};
  m_activeStyles[kPlain] = true;
  showStyles();
  updateChangeButton();
  // The watching test lets this method run again without registering a second callback.
  if (pf::TextView* replacement = changeToTextView.get();
      replacement && !m_replacementEdits.watching())
    m_replacementEdits.watch(replacement, nullptr,
                             [this](const pf::Notification& n) { textViewDidChangeSelection(n); });
}

std::wstring OZChangeTextController::strFind() const {
  pf::TextField* find = searchForTextField.get();
  return find ? changeTextWide(find->stringValue()) : std::wstring();
}

CStyledString OZChangeTextController::strReplace() const {
  pf::TextView* replacement = changeToTextView.get();
  return replacement ? styledStringFromAttributedString(&replacement->textStorage(), nullptr)
                     : CStyledString();
}

// Change needs both a chosen field and some text to find; the replacement may be empty. Code that
// alters either half has to call this afterwards.
void OZChangeTextController::updateChangeButton() {
  if (pf::Button* change = changeButton.get())
    change->setEnabled(m_fieldChosen && !strFind().empty());
}

void OZChangeTextController::controlTextDidChange(const pf::Notification&) {
  updateChangeButton();
}

void OZChangeTextController::onChangeField(pf::Object*) {
  pf::PopUpButton* fields = inPopup.get();
  if (!fields) return;
  if (!m_fieldChosen) {
    // The first choice takes the prompt away.
    const long prompt = fields->indexOfItemWithTitle(pf::String::literal(kSelectAField));
    // Picking the prompt itself is no choice and leaves everything as it was.
    if (prompt >= 0 && fields->indexOfSelectedItem() != prompt) {
      // Removing the prompt shifts the items behind it: with the prompt at 0 and a pick at 3, the
      // same field then sits at 2. The title is therefore kept first and used to select the item
      // again.
      const pf::String chosen = fields->titleOfSelectedItem();
      fields->removeItemAtIndex(prompt);
      (void)fields->selectItemWithTitle(chosen);
      m_fieldChosen = true;
    }
  }
  HVServices::FieldID field = 0;
  (void)ChangeTextFieldsIDFromName(fields->titleOfSelectedItem(), field);
  // For the type field onChangeButton turns both texts into reference type ids, so Match Case is
  // disabled there. Choosing another field enables it again.
  if (pf::Button* matchCase = matchCaseSwitch.get())
    matchCase->setEnabled(field != HVServices::Fields::kType);
  updateChangeButton();
}

// The style handlers touch the text and m_activeStyles only while this is true, so a click made
// while typing in the find field leaves the replacement alone.
bool OZChangeTextController::replacementHasFocus() const {
  pf::Window* w = const_cast<OZChangeTextController*>(this)->window();
  pf::TextView* replacement = changeToTextView.get();
  return w && replacement && w->firstResponder() == replacement;
}

void OZChangeTextController::onInsertSpecial(pf::Object*) {
  pf::PopUpButton* special = insertSpecial.get();
  pf::Window* w = window();
  if (!special || !w) return;
  const long item = special->indexOfSelectedItem();
  // The caption comes back before the item is tested, so each way out below leaves the popup ready
  // for the next pick.
  special->selectItemAtIndex(0);
  if (item != 1 && item != 2) return;
  const pf::String text(item == 1 ? u"\t" : u"\r");
  // A text view takes the character at its insertion point. The find field gets it at the end
  // instead: "ab" and a tab make "ab\t". With the focus elsewhere nothing is inserted.
  if (auto* view = dynamic_cast<pf::TextView*>(w->firstResponder())) {
    view->insertText(text);
  } else if (auto* field = dynamic_cast<pf::TextField*>(w->firstResponder());
             field && field == searchForTextField.get()) {
    field->userReplaceText(field->stringValue() + text);
  }
}

void OZChangeTextController::showStyles() {
  TypingStyleButtons::show({boldButton.get(), italicButton.get(), underlineButton.get(),
                            plainTextButton.get(), superscriptButton.get(), subscriptButton.get()},
                           m_activeStyles);
}

// Switching on any other style rules plain out. Switching one off leaves kPlain as it is;
// textViewDidChangeSelection works it out again from the other five.
void OZChangeTextController::setStyle(Style style, bool on) {
  m_activeStyles[style] = on;
  if (on && style != kPlain) m_activeStyles[kPlain] = false;
}

// With a selection this changes the text itself; without one it changes only the typing
// attributes, so the style applies to what is typed next. Taking a style away needs its own mask,
// such as UnboldFontMask.
void OZChangeTextController::applyTrait(unsigned trait) {
  pf::TextView* view = changeToTextView.get();
  if (!view) return;
  auto& fonts = pf::FontManager::shared();
  const pf::Range range = view->selectedRange();
  if (range.length > 0) {
    // The font at the start of the selection is converted and given to the whole range. The
    // fallbacks, first the typing font and then the user font, give the conversion something to
    // start from.
    pf::Ref<pf::Font> font =
        view->textStorage().attributeAt(pf::FontAttributeName, range.location).objectAs<pf::Font>();
    if (!font) font = changeTextFontOf(view->typingAttributes());
    if (!font) font = pf::Font::userFontOfSize(pf::Font::systemFontSize());
    view->textStorage().addAttribute(pf::FontAttributeName,
                                     pf::Value(fonts.convertFont_toHaveTrait(font, trait)), range);
    // The storage was edited directly, not through the view, so the view has to be told.
    view->didChangeText();
    return;
  }
  pf::AttributedString::Attributes typing = view->typingAttributes();
  pf::Ref<pf::Font> font = changeTextFontOf(typing);
  // When the typing attributes name no font, the text's first character supplies it. The length
  // test keeps index 0 in range.
  if (!font && view->textStorage().length() > 0)
    font = view->textStorage().attributeAt(pf::FontAttributeName, 0).objectAs<pf::Font>();
  if (!font) font = pf::Font::userFontOfSize(pf::Font::systemFontSize());
  typing[pf::FontAttributeName] = pf::Value(fonts.convertFont_toHaveTrait(font, trait));
  view->setTypingAttributes(typing);
}

void OZChangeTextController::onBoldButton(pf::Object*) {
  if (replacementHasFocus()) {
    // The flag is flipped first and the mask chosen from its new value: a click with bold off sets
    // it and applies BoldFontMask, and the next click applies UnboldFontMask.
    setStyle(kBold, !m_activeStyles[kBold]);
    applyTrait(m_activeStyles[kBold] ? pf::BoldFontMask : pf::UnboldFontMask);
  }
  // Runs with or without focus, so the buttons go back to m_activeStyles even when the click was
  // ignored.
  showStyles();
}

void OZChangeTextController::onItalicButton(pf::Object*) {
  if (replacementHasFocus()) {
    setStyle(kItalic, !m_activeStyles[kItalic]);
    applyTrait(m_activeStyles[kItalic] ? pf::ItalicFontMask : pf::UnitalicFontMask);
  }
  showStyles();
}

void OZChangeTextController::onUnderlineButton(pf::Object*) {
  if (replacementHasFocus()) {
    setStyle(kUnderline, !m_activeStyles[kUnderline]);
    // The same call serves for on and off because underline toggles. The flag and the text
    // therefore have to agree before the click, or they would drift apart.
    changeToTextView->underline(this);
  }
  showStyles();
}

// Takes one script style off before its opposite is switched, which keeps superscript and
// subscript from being on together. When the style is off the text is not touched.
void OZChangeTextController::removeSubOrSuperscript(Style style) {
  if (!m_activeStyles[style]) return;
  m_activeStyles[style] = false;
  changeToTextView->unscript(this);
}

void OZChangeTextController::onSuperscriptButton(pf::Object*) {
  if (replacementHasFocus()) {
    // With subscript on, this clears its flag and unscripts the text first; kSuperscript then goes
    // from off to on and superscript is applied to unscripted text.
    removeSubOrSuperscript(kSubscript);
    setStyle(kSuperscript, !m_activeStyles[kSuperscript]);
    if (m_activeStyles[kSuperscript])
      changeToTextView->superscript(this);
    else
      changeToTextView->unscript(this);
  }
  showStyles();
}

void OZChangeTextController::onSubscriptButton(pf::Object*) {
  if (replacementHasFocus()) {
    removeSubOrSuperscript(kSuperscript);
    setStyle(kSubscript, !m_activeStyles[kSubscript]);
    if (m_activeStyles[kSubscript])
      changeToTextView->subscript(this);
    else
      changeToTextView->unscript(this);
  }
  showStyles();
}

void OZChangeTextController::onPlainTextButton(pf::Object*) {
  if (replacementHasFocus() && !m_activeStyles[kPlain]) {
    // Each removal is decided by its flag, so the flags may be cleared only after the last one.
    // Underline in particular is removed by toggling, which would add it if it were off.
    if (m_activeStyles[kBold]) applyTrait(pf::UnboldFontMask);
    if (m_activeStyles[kItalic]) applyTrait(pf::UnitalicFontMask);
    if (m_activeStyles[kUnderline]) changeToTextView->underline(this);
    if (m_activeStyles[kSuperscript] || m_activeStyles[kSubscript])
      changeToTextView->unscript(this);
    m_activeStyles = {};
    m_activeStyles[kPlain] = true;
  }
  showStyles();
}

void OZChangeTextController::textViewDidChangeSelection(const pf::Notification&) {
  pf::TextView* view = changeToTextView.get();
  if (!view) return;
  m_activeStyles = {};
  const pf::AttributedString& text = view->textStorage();
  if (text.length() > 0) {
    const std::size_t location = view->selectedRange().location;
    // The character before the insertion point decides: location 3 gives index 2, and in a text of
    // 5 units a location of 5 or more gives 4. At location 0 there is none before it, so character
    // 0 is used.
    const std::size_t at = location > 0 ? std::min(location, text.length()) - 1 : 0;
    // Typing goes on in the style of the character before the insertion point.
    if (view->selectedRange().length == 0) view->setTypingAttributes(text.attributesAt(at));
    // Read after the typing attributes were set, so at an insertion point this is the font of the
    // preceding character.
    pf::Ref<pf::Font> font = changeTextFontOf(view->typingAttributes());
    m_activeStyles[kBold] = font && font->isBold();
    m_activeStyles[kItalic] = font && font->isItalic();
    m_activeStyles[kUnderline] =
        text.attributeAt(pf::UnderlineStyleAttributeName, at).integerValue(0) != 0;
    // A value of 1 is superscript, 0 is neither, and -1, for example, is shown as subscript.
    const std::int64_t script = text.attributeAt(pf::SuperscriptAttributeName, at).integerValue(0);
    m_activeStyles[kSuperscript] = script == 1;
    m_activeStyles[kSubscript] = script != 0 && script != 1;
  }
  // Empty text skips the block above with the other five flags clear, so plain comes out on.
  m_activeStyles[kPlain] = !m_activeStyles[kBold] && !m_activeStyles[kItalic] &&
                           !m_activeStyles[kUnderline] && !m_activeStyles[kSuperscript] &&
                           !m_activeStyles[kSubscript];
  showStyles();
}

void OZChangeTextController::onChangeButton(pf::Object*) {
  pf::PopUpButton* fields = inPopup.get();
  if (!fields) return;
  const pf::String title = fields->titleOfSelectedItem();
  // Cleared first because the lookup's result is ignored; an id from an earlier press must not
  // stand for a title that is not found.
  m_fieldID = 0;
  (void)ChangeTextFieldsIDFromName(title, m_fieldID);
  const pf::String generic = GetFieldName(m_fieldID, "Generic");
  // The request carries the field's generic name where there is one, and otherwise the title shown
  // in the popup.
  m_strFieldName = changeTextWide(generic.empty() ? title : generic);
  // A switch that is gone counts as off.
  const auto on = [](const pf::Weak<pf::Button>& b) { return b && b->state() == pf::OnState; };
  m_bMatchCase = on(matchCaseSwitch);
  m_bMatchWords = on(matchWordsSwitch);
  m_bRetainCaps = on(retainCapsSwitch);
  // Has to come before strFind is read, both for the type lookup below and in doModal, so that the
  // search text uses the library's line breaks.
  if (pf::TextField* find = searchForTextField.get())
    find->setStringValue(lineFeedsToReturns(find->stringValue()));
  if (pf::TextView* replacement = changeToTextView.get()) changeNtoR(replacement->textStorage());
  // Both ids stay 0 for fields other than the type, and 0 also marks a name that was not
  // recognised.
  m_oldRefType = m_newRefType = 0;
  if (m_fieldID == HVServices::Fields::kType) {
    const pf::String find = pf::String::fromWide(strFind()).value_or(pf::String());
    const pf::String to = changeToTextView ? changeToTextView->string() : pf::String();
    m_oldRefType = RefTypeNameToID(find);
    m_newRefType = RefTypeNameToID(to);
    // Both names have to be known. The alert shows the text to find if that one failed, even when
    // both did, and otherwise the replacement. Returning here leaves the modal loop and the
    // selection watch running, so the user can correct the name and press Change again.
    if (m_oldRefType == 0 || m_newRefType == 0) {
      const pf::String message = pf::String::format(
          Common::localized("IDS_CHANGETEXT_BAD_REFTYPE_NAME"), m_oldRefType == 0 ? find : to);
      (void)OZBasicAlert(pf::String(u"Refloom"), message, std::nullopt, std::nullopt, std::nullopt);
      return;
    }
  }
  m_replacementEdits.stop();
  pf::Application::shared().stopModalWithCode(1);
}

// Code 0 makes doModal return before it builds a request.
void OZChangeTextController::onCancelButton(pf::Object*) {
  m_replacementEdits.stop();
  pf::Application::shared().stopModalWithCode(0);
}

void OZChangeTextController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<OZChangeTextController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 520, 330));
    window->setTitle(Common::localized("Change Text"));
    pf::View* content = window->contentView();
    // The action strings have to match the names in classMethods, which is where they are tied to
    // the handlers.
    const auto target = [&owner](pf::Control& control, const char* action) {
      control.setTarget(&owner);
      control.setAction(pf::Selector(action));
    };
    auto fields = nib.make<pf::PopUpButton>(pf::Rect(20, 290, 240, 26));
    target(*fields, "onChangeField:");
    auto find = nib.make<pf::TextField>(pf::Rect(20, 256, 480, 22));
    find->setEditable(true);
    auto replacement = nib.make<pf::TextView>(pf::Rect(20, 150, 480, 70));
    auto special = nib.make<pf::PopUpButton>(pf::Rect(380, 226, 120, 22), true);
    target(*special, "onInsertSpecial:");
    content->addSubviews({fields, find, replacement, special});
    using Common::localized;
    const DialogButtons button(nib, owner, content);
    const DialogButtons toggle = button.ofType(pf::ButtonType::Toggle).inRow(226, 22, 30);
    auto bold = toggle(20, localized("B"), "onBoldButton:");
    auto italic = toggle(54, localized("I"), "onItalicButton:");
    auto underline = toggle(88, localized("U"), "onUnderlineButton:");
    auto plain = toggle(122, 50, localized("Plain"), "onPlainTextButton:");
    auto superscript = toggle(176, 40, localized("A²"), "onSuperscriptButton:");
    auto subscript = toggle(220, 40, localized("A₂"), "onSubscriptButton:");
    // These switches have no action; their states are read once, when Change is pressed.
    const DialogButtons check = button.ofType(pf::ButtonType::Switch);
    auto matchCase = check(pf::Rect(20, 110, 160, 20), localized("Match Case"), "");
    auto matchWords = check(pf::Rect(20, 86, 160, 20), localized("Match Words"), "");
    auto retainCaps = check(pf::Rect(20, 62, 200, 20), localized("Retain Capitalization"), "");
    (void)button(pf::Rect(300, 16, 100, 28), localized("Cancel"), "onCancelButton:");
    auto change = button(pf::Rect(410, 16, 100, 28), localized("Change"), "onChangeButton:");
    // The outlets are weak, so they do not keep the controls alive; the window's content view
    // holds the controls as subviews. The lambda holds its own references until the outlets have
    // been set.
    nib.connect([&owner, window, fields, find, replacement, special, bold, italic, underline, plain,
                 superscript, subscript, matchCase, matchWords, retainCaps, change] {
      owner.setWindow(window);
      owner.inPopup = fields;
      owner.searchForTextField = find;
      owner.changeToTextView = replacement;
      owner.insertSpecial = special;
      owner.boldButton = bold;
      owner.italicButton = italic;
      owner.underlineButton = underline;
      owner.plainTextButton = plain;
      owner.superscriptButton = superscript;
      owner.subscriptButton = subscript;
      owner.matchCaseSwitch = matchCase;
      owner.matchWordsSwitch = matchWords;
      owner.retainCapsSwitch = retainCaps;
      owner.changeButton = change;
    });
    return true;
  });
}

const pf::MethodTable& OZChangeTextController::classMethods() {
  using C = OZChangeTextController;
  // Built on the first call and shared from then on, on top of the window controller's own table.
  // A new action in registerNibs needs an entry here.
  static const auto t = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                            .action("onChangeField:", &C::onChangeField)
                            .action("onChangeButton:", &C::onChangeButton)
                            .action("onCancelButton:", &C::onCancelButton)
                            .action("onInsertSpecial:", &C::onInsertSpecial)
                            .action("onBoldButton:", &C::onBoldButton)
                            .action("onItalicButton:", &C::onItalicButton)
                            .action("onUnderlineButton:", &C::onUnderlineButton)
                            .action("onPlainTextButton:", &C::onPlainTextButton)
                            .action("onSuperscriptButton:", &C::onSuperscriptButton)
                            .action("onSubscriptButton:", &C::onSubscriptButton);
  return t;
}

const pf::MethodTable& OZChangeTextController::methods() const {
  return classMethods();
}
