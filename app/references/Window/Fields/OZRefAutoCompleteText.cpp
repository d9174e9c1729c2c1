/*
 * Drives the editor of one reference field: it completes terms from a list, colours text as a
 * parser asks, and walks spelling errors from field to field. keyDown offers a key first to
 * moveToTextEnd, then to the completion handlers, and last to plain editing or a row-jump notice.
 * Edits go through changeText, which checks the length limit before it touches the text.
 * doAutoComplete sends the whole text to the parser, puts in the suggested term with its tail
 * selected and repaints the colours, with parsing disabled meanwhile. Parser offsets count
 * characters but ranges count UTF-16 units, so acCharsBefore and unitsOf convert between them.
 */
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <optional>

#include "HVServices/FieldIds.h"
#include "HVServices/IRequest.h"
#include "HVServices/IWideString.h"
#include "HVServices/ServiceIds.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/references/Window/Document/OZReferenceSpellChecker.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/spell/SpellChecker.h"
#include "pf/ui/Application.h"
#include "pf/ui/Color.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/Window.h"

namespace {

using Refloom::AutoComplete::ColorRunsRecord;
using Refloom::AutoComplete::CompletionRecord;
using Refloom::AutoComplete::ScrpSTElement;

// Tests for the first half of a surrogate pair. The counting functions below take the unit after
// it as the second half without testing it, so they expect well-formed UTF-16.
bool acIsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

// Characters (code points) in the first `units` UTF-16 units of the text.
std::int32_t acCharsBefore(const std::u16string& text, std::size_t units) {
  // A pair counts once: a letter followed by an emoji is 3 units and gives 2. If the limit falls
  // inside the pair (2 units), the lone first half still counts, and the result is again 2.
  std::int32_t chars = 0;
  units = std::min(units, text.size());
  for (std::size_t i = 0; i < units; ++i, ++chars)
    if (acIsHighSurrogate(text[i]) && i + 1 < units) ++i;
  return chars;
}

// UTF-16 units that the first `chars` characters take.
std::size_t acUnitsOf(const std::u16string& text, std::int32_t chars) {
  // For a letter followed by an emoji, 1 character gives 1 unit and 2 characters give 3. A count
  // beyond the text stops at its size, so an offset that has become too large yields the end of
  // the text and not an index outside it.
  std::size_t i = 0;
  for (std::int32_t c = 0; c < chars && i < text.size(); ++c)
    i += (acIsHighSurrogate(text[i]) && i + 1 < text.size()) ? 2 : 1;
  return i;
}

std::wstring acWide(const pf::String& text) {
  return Common::WideText(text);
}

// Text that cannot be converted becomes an empty string; the caller gets no error.
pf::String acString(const std::wstring& text) {
  return pf::String::fromWide(text).value_or(pf::String());
}

// A null object and a null buffer both read as empty text, so callers can pass an out pointer that
// was left unset.
std::wstring acText(HVServices::IWideString* text) {
  return text && text->c_str() ? std::wstring(text->c_str()) : std::wstring();
}

bool acEqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
  // The sizes must be compared first: this form of std::equal reads as many elements of b as a
  // has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

}  // namespace

// Each editor holds its own copy of the shared spelling flag, taken here and refreshed whenever
// the notification is posted.
OZRefAutoCompleteText::OZRefAutoCompleteText(pf::Rect frame)
    : FocusBrodcastingTV(frame), m_continuousSpellChecking(s_continuousSpellChecking) {
  pf::NotificationCenter::defaultCenter().addObserver(
      this, kContinuousSpellCheckingChanged, pf::Value(),
      [this](const pf::Notification&) { m_continuousSpellChecking = s_continuousSpellChecking; });
}

// The observer's lambda captures a bare this, so it has to be removed before the object goes.
OZRefAutoCompleteText::~OZRefAutoCompleteText() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

pf::Ref<pf::Font> OZRefAutoCompleteText::preferredDefaultFont() const {
  return referenceTextFont();
}

// --- term list and parser

void OZRefAutoCompleteText::setAutoCompleteList(Refloom::ITermList* list) {
  // Without a list the parser is dropped, and the completion methods then give up at their test of
  // m_parser.
  if (!list) {
    m_parser = nullptr;
    return;
  }
  HVServices::IRequest* request = GetRequest();
  // The request keeps each parser it hands out only until the next look-up: take our own.
  auto* parser = request ? static_cast<Refloom::IAutoCompleteParser*>(
                               request->GetExtension(HVServices::ExtensionID::kAutoComplete))
                         : nullptr;
  m_parser = Ovalith::CBasePtr<Refloom::IAutoCompleteParser>(parser);
  if (!m_parser) return;
  // Bind reads m_fieldID at this moment, so the field must be set before the list; a later change
  // of field needs another call.
  HVServices::FailOnError(m_parser->Bind(list, static_cast<std::int16_t>(m_fieldID),
                                         m_fieldID == HVServices::Fields::kSecondaryTitle));
  resetParser();
}

// Forgets what was tied to the earlier text: the pause of parsing, the caret left by a deletion
// and the term as typed. In both numbers -1 stands for none.
void OZRefAutoCompleteText::resetParser() {
  m_disableParse = 0;
  m_noCompletionCaretPos = -1;
  m_typedTermStr.clear();
  m_typedTermNum = -1;
  if (m_parser) HVServices::FailOnError(m_parser->Reset());
}

// Completion is on unless the preference turns it off: no defaults object or no stored value gives
// true. A stored string is tried first and read as a number, so "0" gives false, "1" gives true,
// and a word such as "yes" gives false because atoi finds no digits.
bool OZRefAutoCompleteText::autoCompletePrefsEnabled() {
  pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  if (!defaults) return true;
  std::optional<std::string> text = defaults->stringForKey(kSuggestTermsDefault);
  if (!text) {
    // A boolean stored by the typed preferences counts as well.
    if (std::optional<pf::Value> v = defaults->objectForKey(kSuggestTermsDefault))
      return v->boolValue(true);
    return true;
  }
  return std::atoi(text->c_str()) != 0;
}

// A parser alone is not enough: it must also hand out a term list. A failure of that call counts
// as disabled here and is not raised through FailOnError.
bool OZRefAutoCompleteText::autoCompleteEnabled() const {
  if (!m_parser) return false;
  Ovalith::CBasePtr<Refloom::ITermList> list;
  if (m_parser->GetTermList(list.Out()) != 0 || !list) return false;
  return autoCompletePrefsEnabled();
}

// Parses the whole text once, then applies the suggestion and the colours. With colorOnly no caret
// is passed to the parser. It returns at once while the parser is disabled, which keeps the edits
// it makes itself from starting it again.
void OZRefAutoCompleteText::doAutoComplete(bool colorOnly) {
  if (!parserEnabled()) return;
  disableParser();
  try {
    const std::u16string& units = textStorage().string().units();
    std::wstring text = acWide(string());
    // One character replaces one character, so the parser's offsets still fit the text in the
    // editor.
    std::replace(text.begin(), text.end(), L'\n', L'\r');
    const ColorRunsRecord current = getTextColors();
    CompletionRecord record;
    const pf::Range sel = selectedRange();
    // A caret is passed only for a plain insertion point, and not at the place where
    // handleDeletionKey has just removed something; otherwise the suggestion would come straight
    // back.
    if (!colorOnly && sel.length == 0) {
      const std::int32_t caret = acCharsBefore(units, sel.location);
      if (caret != m_noCompletionCaretPos) record.caret = caret;
    }
    const std::uint8_t* colors = nullptr;
    HVServices::FailOnError(m_parser->Parse(text.c_str(), static_cast<std::int32_t>(text.size()),
                                            current.data(), &record, &colors));
    // The parser's colour record lasts until its next parse; the edits below do not parse.
    fixCompletionText_term_trailWS(record.termNumber, std::wstring(record.term),
                                   record.trailingWhiteSpace);
    // Runs after the completion is in the text, because redrawColors takes the end of the last run
    // from the current length and so covers the inserted tail too.
    if (colors) redrawColors(colors);
  } catch (std::int16_t) {
    // Reported by FailOnError; the field keeps what it has.
  }
  // Reached after a caught failure as well, so a failed parse does not leave the parser disabled.
  enableParser();
}

void OZRefAutoCompleteText::fixCompletionText_term_trailWS(std::int32_t termNumber,
                                                           const std::wstring& term,
                                                           std::int32_t trailingWhiteSpace) {
  // A term number of -1 means there is nothing to suggest; the user's own capitals are then put
  // back if an earlier suggestion changed them.
  if (termNumber == -1)
    restoreTypedTerm();
  else
    insertCompletionText_term_trailingWS_offset(termNumber, term, trailingWhiteSpace, -1);
}

// Turns the term in the text into the completion and selects the part the user has not typed. Only
// the text after the common beginning is replaced: with "Jo" at character 5 and the completion
// "Journal", "urnal" goes in at 7 and characters 7 to 12 are selected. An offset of 0 or more says
// where the selection starts within the term; -1 starts it after the text that was there.
void OZRefAutoCompleteText::insertCompletionText_term_trailingWS_offset(
    std::int32_t termNumber, const std::wstring& completion, std::int32_t trailingWhiteSpace,
    std::int32_t offset) {
  if (termNumber == -1 || !m_parser) return;
  Ovalith::CBasePtr<HVServices::IWideString> info;
  std::int32_t start = 0, trailing = 0, found = 0;
  HVServices::FailOnError(m_parser->GetTermInfo(termNumber, info.Out(), &start, &trailing, &found));
  if (!found) return;
  Ovalith::CBasePtr<HVServices::IWideString> current;
  HVServices::FailOnError(
      m_parser->GetTermText(termNumber, current.Out(), trailingWhiteSpace, &found));
  if (!found) return;
  const std::wstring typed = acText(current.get());
  std::size_t p = 0;
  // The comparison is exact, so a difference in case ends the common part: "jo" against "Journal"
  // shares nothing and is replaced whole.
  while (p < typed.size() && p < completion.size() && typed[p] == completion[p])
    ++p;
  // Must come before the edit, as it saves the typed spelling that changeText may overwrite.
  updateTypedTerm_term(termNumber, typed);
  const auto s = start;
  const auto tLen = static_cast<std::int32_t>(typed.size());
  const auto cLen = static_cast<std::int32_t>(completion.size());
  const auto pLen = static_cast<std::int32_t>(p);
  // When the change is refused, the selection stays and the parser is not told of a completion
  // that never reached the text.
  if (!changeText(unitsOf(s + pLen, s + tLen), acString(completion.substr(p)))) return;
  // When scrolling from "Journal" to "Journey" with the prefix "Jo" (offset 2) and the term at 5,
  // only "al" is replaced by "ey", but the selection again runs from 7 to 12. If the completion
  // ends before the selection would start, unitsOf gives an empty range.
  const pf::Range chosen = unitsOf(s + (offset >= 0 ? offset : tLen), s + cLen);
  setSelectedRange(chosen);
  HVServices::FailOnError(m_parser->RecordCompletion(termNumber, completion.c_str(), cLen - pLen));
}

// Collects the term as the user typed it, across several suggestions. Characters already held keep
// their case and only the extra ones are added: with "jo" held, a term "Jou" gives "jou". A
// shorter term changes nothing, and the term number is noted only when the collecting begins.
void OZRefAutoCompleteText::updateTypedTerm_term(std::int32_t termNumber,
                                                 const std::wstring& term) {
  if (m_typedTermStr.empty()) m_typedTermNum = termNumber;
  if (term.size() > m_typedTermStr.size()) m_typedTermStr += term.substr(m_typedTermStr.size());
}

// Puts the typed capitals back once no suggestion applies. If "jo" had become "Jo" through a
// suggestion and the user goes on to "Jox", the text becomes "jox". This happens only with the
// caret at the end of that same term and when the beginnings differ in nothing but case; the
// collected text is forgotten in either case.
void OZRefAutoCompleteText::restoreTypedTerm() {
  std::int32_t k = -1;
  if (!m_typedTermStr.empty() && m_typedTermNum != -1 && m_parser &&
      caretAtEndOfTerm_termNum(true, &k) && k == m_typedTermNum) {
    Ovalith::CBasePtr<HVServices::IWideString> info, current;
    std::int32_t start = 0, trailing = 0, found = 0;
    HVServices::FailOnError(m_parser->GetTermInfo(k, info.Out(), &start, &trailing, &found));
    if (found) HVServices::FailOnError(m_parser->GetTermText(k, current.Out(), trailing, &found));
    const std::wstring term = acText(current.get());
    const std::wstring& typed = m_typedTermStr;
    // The size test keeps a term that has since been shortened from being compared with, or filled
    // up from, longer typed text.
    if (found && term.size() >= typed.size()) {
      const std::wstring head = term.substr(0, typed.size());
      if (head != typed && acEqualIgnoringCase(head, typed)) {
        const pf::Range whole = unitsOf(start, start + static_cast<std::int32_t>(term.size()));
        setSelectedRange(whole);
        (void)changeText(whole, acString(typed + term.substr(typed.size())));
      }
    }
  }
  m_typedTermStr.clear();
  m_typedTermNum = -1;
}

bool OZRefAutoCompleteText::selAtTermEnd_trailingWS_termNum(bool caret, bool trailingWhiteSpace,
                                                            std::int32_t* termNumber) const {
  // Set before any early return, so a caller without a parser reads -1 and not an old number.
  if (termNumber) *termNumber = -1;
  if (!m_parser) return false;
  std::int32_t start = 0, end = 0, k = -1, result = 0;
  getSel_end(&start, &end);
  HVServices::FailOnError(
      m_parser->SelectionAtTermEnd(start, end, caret, trailingWhiteSpace, &k, &result));
  if (termNumber) *termNumber = k;
  return result != 0;
}

// Gives the selection in characters, the unit the parser expects; selectedRange itself is in
// UTF-16 units.
void OZRefAutoCompleteText::getSel_end(std::int32_t* start, std::int32_t* end) const {
  const std::u16string& units = textStorage().string().units();
  const pf::Range sel = selectedRange();
  *start = acCharsBefore(units, sel.location);
  *end = acCharsBefore(units, sel.location + sel.length);
}

// Converts a span of characters into a range of the text. A negative start counts as 0 and an end
// before the start gives an empty range, so b - a cannot wrap below zero.
pf::Range OZRefAutoCompleteText::unitsOf(std::int32_t startChar, std::int32_t endChar) const {
  const std::u16string& units = textStorage().string().units();
  const std::size_t a = acUnitsOf(units, std::max(startChar, 0));
  const std::size_t b = acUnitsOf(units, std::max(endChar, startChar));
  return pf::Range{a, b - a};
}

// --- keys

void OZRefAutoCompleteText::keyDown(const pf::Event& e) {
  // Whatever a key changes (its character, a completion, a deleted suggestion) is typing.
  StUndoStep typing(*this, true);
  // Asked first, because Home and End with Command or Control would otherwise be taken as
  // scrolling through the terms or as a jump to another row.
  if (moveToTextEnd(e)) {
    // Not a row jump: the caret stays in this field.
  } else if (!handleKeyDown(e.keyCode)) {
    // Reached only when completion did not use the key. Home, End and Tab then leave the text
    // alone and post a notice for others to act on.
    switch (e.keyCode) {
      case kEndKey:
        postNotice(kJumpToLastRow);
        break;
      case kHomeKey:
        postNotice(kJumpToFirstRow);
        break;
      case kTabKey:
        postNotice((e.modifierFlags & pf::ShiftKeyMask) ? kJumpToPreviousRow : kJumpToNextRow);
        break;
      case kReturnKey:
      case kEnterKey:
        insertText(pf::String(u"\n"));
        break;
      case kDeleteKey:
        deleteBackward();
        break;
      case kForwardDeleteKey:
        deleteForward();
        break;
      case kLeftArrowKey:
      case kRightArrowKey:
      case kUpArrowKey:
      case kDownArrowKey:
      case kPageUpKey:
      case kPageDownKey:
        // With Shift the selection grows from where it began, as in any text.
        if ((e.modifierFlags & pf::ShiftKeyMask) && e.keyCode != kPageUpKey &&
            e.keyCode != kPageDownKey)
          FocusBrodcastingTV::keyDown(e);
        else
          moveCaret(e.keyCode);
        break;
      default:
        // Only printable characters without Command or Control are inserted here; shortcuts and
        // control codes go to the base class.
        if (!e.characters.empty() &&
            !(e.modifierFlags & (pf::CommandKeyMask | pf::ControlKeyMask)) &&
            e.characters[0] >= 0x20)
          insertText(pf::String(e.characters));
        else
          FocusBrodcastingTV::keyDown(e);
    }
  }
  scrollCaretToVisible();
  postNotice(kTextDidBeginEditing);
}

// Handles Home and End with Command or Control, and returns false for other keys so that keyDown
// goes on.
bool OZRefAutoCompleteText::moveToTextEnd(const pf::Event& e) {
  if (e.keyCode != kHomeKey && e.keyCode != kEndKey) return false;
  if (!(e.modifierFlags & (pf::CommandKeyMask | pf::ControlKeyMask))) return false;
  const pf::Range sel = selectedRange();
  const std::size_t length = string().length();
  const bool toStart = e.keyCode == kHomeKey;
  // With Shift the far side of the selection stays: in a text of 10, a selection from 4 to 6
  // becomes 0 to 6 with Home and 4 to 10 with End.
  if (e.modifierFlags & pf::ShiftKeyMask)
    setSelectedRange(toStart ? pf::Range{0, sel.location + sel.length}
                             : pf::Range{sel.location, length - sel.location});
  else
    setSelectedRange(pf::Range{toStart ? 0 : length, 0});
  return true;
}

void OZRefAutoCompleteText::scrollCaretToVisible() {
  pf::ClipView* clip = enclosing<pf::ClipView>();
  // Does nothing for an editor that is in no window or in no clip view.
  if (!clip || !window()) return;
  const pf::Range sel = selectedRange();
  const pf::Rect caret = insertionPointRect(sel.location + sel.length);
  const pf::Point a = clip->convertPointFrom(pf::Point{caret.minX(), caret.minY()}, this);
  const pf::Point b = clip->convertPointFrom(pf::Point{caret.maxX(), caret.maxY()}, this);
  // The rectangle is rebuilt from two converted corners with min and abs, since a flipped axis
  // between the views would swap top and bottom.
  const pf::Rect shown(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x),
                       std::abs(b.y - a.y));
  // The scroll view is told only when the clip view has really moved.
  if (!clip->scrollRectToVisible(shown)) return;
  if (auto* scroll = dynamic_cast<pf::ScrollView*>(clip->superview()))
    scroll->reflectScrolledClipView(clip);
}

// Offers the key to completion; false means keyDown must treat it in the ordinary way.
bool OZRefAutoCompleteText::handleKeyDown(std::uint16_t key) {
  try {
    return autoCompleteEnabled() && checkAutoCompleteKey(key);
  } catch (std::int16_t) {
    // Reported by FailOnError; the key goes its ordinary way.
    m_disableParse = 0;
    return false;
  }
}

// Picks the handler for a key. Left and right arrows, Tab and ordinary characters are not taken,
// so they go back to keyDown.
bool OZRefAutoCompleteText::checkAutoCompleteKey(std::uint16_t key) {
  switch (key) {
    case kReturnKey:
    case kEnterKey:
      return handleReturnKey();
    case kHomeKey:
    case kPageUpKey:
    case kEndKey:
    case kPageDownKey:
    case kDownArrowKey:
    case kUpArrowKey:
      return handleScrollingKey(key);
    case kDeleteKey:
    case kForwardDeleteKey:
      return handleDeletionKey(key);
    default:
      return false;
  }
}

// Accepts the suggestion by moving the caret behind it. The result is the parser's answer: when it
// does not consume the key, keyDown still inserts a line break after the accepted term.
bool OZRefAutoCompleteText::handleReturnKey() {
  std::int32_t k = -1;
  if (!selAtEndOfTerm_termNum(false, &k)) return false;
  const pf::Range sel = selectedRange();
  setSelectedRange(pf::Range{sel.location + sel.length, 0});
  if (!m_parser) return false;
  std::int32_t consume = 0;
  HVServices::FailOnError(m_parser->AcceptCompletion(&consume));
  // The colours were set while the term was still being typed: the accepted term is the
  // list's, so they are set again now rather than at the next edit.
  doAutoColor();
  return consume != 0;
}

// Deletes at the end of a term without the same suggestion springing back. Elsewhere it returns
// false, and the plain deletion of keyDown does the work.
bool OZRefAutoCompleteText::handleDeletionKey(std::uint16_t key) {
  disableParser();
  std::int32_t k = -1;
  const pf::Range sel = selectedRange();
  // Delete widens the range by one whole character to the left: a caret at 7 removes character 6,
  // and a selection from 7 to 12 goes from 6 to 12 in one edit.
  if (key == kDeleteKey && caretAtEndOfTerm_termNum(true, &k) && sel.location > 0) {
    const std::u16string& units = textStorage().string().units();
    const std::int32_t at = acCharsBefore(units, sel.location);
    const pf::Range before = unitsOf(at - 1, at);
    setSelectedRange(pf::Range{before.location, sel.location + sel.length - before.location});
  } else if (!selAtEndOfTerm_termNum(false, &k)) {
    // This early exit needs its own enableParser, to match the disableParser at the top.
    enableParser();
    return false;
  }
  (void)changeText(selectedRange(), pf::String());
  const pf::Range after = selectedRange();
  // Remembers where the caret landed, so that the doAutoComplete below still parses and colours
  // but passes no caret. If the change was refused and a selection remains, no place is noted.
  if (after.length == 0)
    m_noCompletionCaretPos = acCharsBefore(textStorage().string().units(), after.location);
  enableParser();
  // The edit above ran with the parser disabled, so the parse has to be asked for here, after it
  // is enabled again.
  doAutoComplete();
  return true;
}

// Steps through the terms that fit the typed beginning and shows the one reached as the new
// suggestion. False means the selection is not at the end of a term and the key keeps its usual
// meaning; from then on the key counts as used, even when nothing is found.
bool OZRefAutoCompleteText::handleScrollingKey(std::uint16_t key) {
  if (!m_parser) return false;
  Ovalith::CBasePtr<Refloom::ITermList> list;
  if (m_parser->GetTermList(list.Out()) != 0 || !list) return false;
  disableParser();
  // The destructor enables the parser on every way out, the early returns and a thrown failure
  // included.
  struct ParserResume {
    OZRefAutoCompleteText* self;
    ~ParserResume() { self->enableParser(); }
  } resume{this};
  std::int32_t k = -1;
  if (!selAtEndOfTerm_termNum(false, &k)) return false;
  Ovalith::CBasePtr<HVServices::IWideString> text;
  std::int32_t start = 0, found = 0;
  HVServices::FailOnError(m_parser->GetTermInfo(k, text.Out(), &start, nullptr, &found));
  if (!found) return true;
  const std::wstring term = acText(text.get());
  Ovalith::CBasePtr<Refloom::ITermCursor> cursor;
  HVServices::FailOnError(m_parser->GetCursor(term.c_str(), cursor.Out(), &found));
  if (!found || !cursor) return true;
  // Home and End use the size of the list as their step count, which is a bound: the walk below
  // stops sooner when it runs out of fitting terms.
  const auto all = static_cast<std::int64_t>(list->GetTermCount());
  std::int32_t direction = 1;
  std::int64_t steps = 1;
  switch (key) {
    case kHomeKey:
      direction = -1;
      steps = all;
      break;
    case kEndKey:
      steps = all;
      break;
    case kPageUpKey:
      direction = -1;
      steps = 10;
      break;
    case kPageDownKey:
      steps = 10;
      break;
    case kUpArrowKey:
      direction = -1;
      break;
    default:
      break;
  }
  std::int32_t selStart = 0, selEnd = 0;
  getSel_end(&selStart, &selEnd);
  // The selected tail is the suggestion and the rest is what was typed: with "Journal" and 5
  // characters selected, 7 - 5 leaves the prefix "Jo". The lower bound of 0 covers a selection
  // longer than the term.
  const auto typedLength = static_cast<std::size_t>(
      std::max<std::int64_t>(0, static_cast<std::int64_t>(term.size()) - (selEnd - selStart)));
  const std::wstring prefix = term.substr(0, typedLength);
  std::optional<std::wstring> chosen;
  // Keeps the last term that fitted, so Page Down with only 4 fitting terms ahead ends on the
  // fourth. With none, chosen stays empty and the program beeps.
  for (std::int64_t i = 0; i < steps; ++i) {
    if (!cursor->Move(direction)) break;
    Ovalith::CBasePtr<HVServices::IWideString> next;
    std::int32_t hit = 0;
    HVServices::FailOnError(
        m_parser->GetCursorTerm(cursor.get(), prefix.c_str(), next.Out(), &hit));
    if (!hit) break;
    chosen = acText(next.get());
  }
  if (chosen && steps >= 1)
    insertCompletionText_term_trailingWS_offset(k, *chosen, 0,
                                                static_cast<std::int32_t>(prefix.size()));
  else if (pf::Application* app = pf::Application::sharedIfAny())
    app->beep();
  return true;
}

// Moves the caret without Shift. Up and Page Up go to the start of the text, Down and Page Down to
// its end.
void OZRefAutoCompleteText::moveCaret(std::uint16_t key) {
  const pf::Range sel = selectedRange();
  const std::size_t length = string().length();
  std::size_t at = sel.location;
  switch (key) {
    case kLeftArrowKey:
      // A selection collapses to the side of the arrow and the caret does not move further: 4 to 9
      // gives 4 with the left arrow and 9 with the right.
      at = sel.length ? sel.location : (at > 0 ? at - 1 : 0);
      break;
    case kRightArrowKey:
      at = sel.length ? sel.location + sel.length : std::min(at + 1, length);
      break;
    case kUpArrowKey:
    case kPageUpKey:
      at = 0;
      break;
    default:
      at = length;
  }
  setSelectedRange(pf::Range{at, 0});
}

// The editor is passed as the object, so that a receiver can tell which field posted the notice.
void OZRefAutoCompleteText::postNotice(const char* name) {
  pf::NotificationCenter::defaultCenter().post(name, pf::Value(pf::Ref<pf::Object>(this)));
}

// --- editing

void OZRefAutoCompleteText::showFieldTooLong() const {
  (void)OZBasicAlert(Common::localized("Refloom"), Common::localized("tooMuchtextInField"),
                     std::nullopt, std::nullopt, std::nullopt);
}

bool OZRefAutoCompleteText::shouldChangeText(pf::Range range, const pf::String& replacement) {
  const std::size_t length = string().length();
  // Lengths are in UTF-16 units: 10 in the text, 3 replaced and 5 new are judged as 12. The min
  // keeps the unsigned subtraction from wrapping when the range is longer than the text.
  if (length + replacement.length() - std::min(range.length, length) > kMaxFieldLength) {
    showFieldTooLong();
    return false;
  }
  return shouldChangeTextInRange_replacementString(range, replacement);
}

// Asks, replaces, places the caret, then reports. False means that the text and the selection are
// as before. The caret is set before didChangeEditorText, so whatever that call runs finds it
// behind the new text.
bool OZRefAutoCompleteText::changeText(pf::Range range, const pf::String& replacement) {
  if (!shouldChangeText(range, replacement)) return false;
  replaceCharactersInRange_withString(range, replacement);
  setSelectedRange(pf::Range{range.location + replacement.length(), 0});
  didChangeEditorText();
  return true;
}

void OZRefAutoCompleteText::insertText(const pf::String& text) {
  StUndoStep typing(*this, true);
  (void)changeText(selectedRange(), text);
}

// Removes the selection, or the one character before the caret. Counting in characters takes out a
// surrogate pair as a whole.
void OZRefAutoCompleteText::deleteBackward() {
  pf::Range sel = selectedRange();
  if (sel.length == 0) {
    if (sel.location == 0) return;
    const std::u16string& units = textStorage().string().units();
    const std::int32_t at = acCharsBefore(units, sel.location);
    sel = unitsOf(at - 1, at);
  }
  (void)changeText(sel, pf::String());
}

void OZRefAutoCompleteText::deleteForward() {
  pf::Range sel = selectedRange();
  if (sel.length == 0) {
    const std::u16string& units = textStorage().string().units();
    // At the end of the text there is nothing to remove, and no change is reported.
    if (sel.location >= units.size()) return;
    const std::int32_t at = acCharsBefore(units, sel.location);
    sel = unitsOf(at, at + 1);
  }
  (void)changeText(sel, pf::String());
}

// The menu command removes a selection only; unlike the Delete key it leaves the text alone when
// there is just a caret.
void OZRefAutoCompleteText::delete_(pf::Object*) {
  const pf::Range sel = selectedRange();
  StUndoStep step(*this, false, pf::String(std::u16string(kDeleteActionName)));
  if (sel.length) (void)changeText(sel, pf::String());
}

void OZRefAutoCompleteText::copy(pf::Object*) {
  const pf::Range sel = selectedRange();
  // Returning before declareTypes leaves the pasteboard's present content in place when nothing is
  // selected.
  if (sel.length == 0) return;
  pf::Ref<pf::Pasteboard> board = pf::Pasteboard::general();
  (void)board->declareTypes({pf::Pasteboard::kStringType}, nullptr);
  (void)board->setString(string().substring(sel.location, sel.length).utf8().value_or(""),
                         pf::Pasteboard::kStringType);
}

void OZRefAutoCompleteText::cut(pf::Object* sender) {
  const pf::Range sel = selectedRange();
  if (sel.length == 0 || !isEditable()) return;
  // The copy must come first, since the text is gone after the change.
  copy(sender);
  StUndoStep step(*this, false, pf::String(std::u16string(kCutActionName)));
  (void)changeText(sel, pf::String());
}

void OZRefAutoCompleteText::didChangeTextForUndo() {
  // What undo puts back is no typing to complete: the parser rests meanwhile.
  disableParser();
  didChangeEditorText();
  enableParser();
}

void OZRefAutoCompleteText::selectAll(pf::Object*) {
  setSelectedRange(pf::Range{0, string().length()});
}

void OZRefAutoCompleteText::paste(pf::Object*) {
  (void)pasteHandler_from(true, nullptr);
}

void OZRefAutoCompleteText::pasteAsPlainText(pf::Object*) {
  (void)pasteHandler_from(false, nullptr);
}

// Replaces the selection with the pasteboard's text, shortened if the field would grow too long.
// False means there was no text to paste.
bool OZRefAutoCompleteText::pasteHandler_from(bool rich, pf::Object*) {
  (void)rich;  // Rich text reaches the field as its plain text: styles come from the field.
  StUndoStep step(*this, false, pf::String(std::u16string(kPasteActionName)));
  pf::Ref<pf::Pasteboard> board = pf::Pasteboard::general();
  std::optional<std::string> utf8 = board->stringForType(pf::Pasteboard::kStringType);
  if (!utf8 || utf8->empty()) return false;
  pf::String pasted = pf::String::literal(*utf8);
  const pf::Range sel = selectedRange();
  const std::size_t kept = string().length() - sel.length;
  // Room is counted as if the selection were already gone. With a limit of 100, 95 units kept and
  // 8 pasted, the first 5 go in and the alert follows. With no room at all the text goes on to
  // changeText, which refuses it and shows the alert itself.
  const std::size_t room = kept < kMaxFieldLength ? kMaxFieldLength - kept : 0;
  if (room > 0 && pasted.length() > room) {
    std::size_t cut = room;
    // Never leave half of a surrogate pair.
    if (acIsHighSurrogate(pasted.at(cut - 1))) --cut;
    (void)changeText(sel, pasted.substring(0, cut));
    showFieldTooLong();
    return true;
  }
  (void)changeText(sel, pasted);
  return true;
}

// --- colours

ColorRunsRecord OZRefAutoCompleteText::getTextColors() const {
  ColorRunsRecord record;
  (void)getTextColors_fromString(record, textStorage());
  return record;
}

// Writes the colours as the parser takes them: one element wherever red begins or ends. Runs that
// differ only in other attributes are joined, so plain 0 to 3, bold 3 to 5 and red 5 to 9 give two
// elements, at 0 and at 5.
bool OZRefAutoCompleteText::getTextColors_fromString(ColorRunsRecord& out,
                                                     const pf::AttributedString& text) {
  out = ColorRunsRecord();
  const std::u16string& units = text.string().units();
  std::size_t at = 0;
  // Empty until the first run, so that one always gets an element, whatever its colour.
  std::optional<bool> last;
  for (const pf::AttributedString::Run& run : text.runs()) {
    const bool red = textColorAttributeIsRed(run.attributes);
    if (!last || *last != red) {
      ScrpSTElement e;
      e.startChar = acCharsBefore(units, at);
      e.red = red ? 65535 : 0;
      // A full record merges the rest of the field into its last run.
      if (!out.Append(e)) break;
      last = red;
    }
    at += run.length;
  }
  return true;
}

bool OZRefAutoCompleteText::textColorAttributeIsRed(
    const pf::AttributedString::Attributes& attributes) {
  auto it = attributes.find(pf::ForegroundColorAttributeName);
  if (it == attributes.end()) return false;
  pf::Ref<pf::Color> color = it->second.objectAs<pf::Color>();
  if (!color) return false;
  const pf::Color::Components c = color->components();
  // Tests a range and not one exact colour, so a dark red such as 0.5, 0, 0 counts too. A missing
  // attribute or a value that is no colour has already given false.
  return c.red > 0.2 && c.green < 0.2 && c.blue < 0.2;
}

// Paints the parser's colour record onto the text. A negative number in its first 16 bits leaves
// the colours as they are, while a count of 0 sets the whole text to the normal colour.
void OZRefAutoCompleteText::redrawColors(const std::uint8_t* record) {
  pf::AttributedString& text = textStorage();
  const std::size_t length = text.length();
  if (length == 0) return;
  if (record) {
    std::int16_t raw = 0;
    std::memcpy(&raw, record, sizeof raw);
    if (raw < 0) return;
  }
  const std::size_t count = ColorRunsRecord::CountOf(record);
  if (count == 0) {
    text.addAttribute(pf::ForegroundColorAttributeName, pf::Value(pf::Color::textColor()),
                      pf::Range{0, length});
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const ScrpSTElement e = ColorRunsRecord::ElementOf(record, i);
    // A run ends where the next begins, and the last one at the end of the text: starts 0 and 8 in
    // a text of 14 characters give 0 to 8 and 8 to 14.
    const std::int32_t end = i + 1 < count ? ColorRunsRecord::ElementOf(record, i + 1).startChar
                                           : acCharsBefore(text.string().units(), length);
    redrawRunColor_start_length(e.red == 65535, e.startChar, end - e.startChar);
  }
}

void OZRefAutoCompleteText::redrawRunColor_start_length(bool red, std::int32_t start,
                                                        std::int32_t length) {
  pf::AttributedString& text = textStorage();
  if (start < 0 || length <= 0) return;
  const pf::Range range = unitsOf(start, start + length);
  // unitsOf cuts a span at the end of the text, so a run that starts beyond it is empty here and
  // is skipped.
  if (range.length == 0 || range.location + range.length > text.length()) return;
  text.addAttribute(pf::ForegroundColorAttributeName,
                    pf::Value(red ? pf::Color::redColor() : pf::Color::textColor()), range);
}

// --- spelling

std::int64_t OZRefAutoCompleteText::spellCheckerDocumentTag() {
  // Editors under one container share its tag, so a word ignored in one field is looked up under
  // the same tag in the others. Without a container the editor asks for its own tag once; 0 means
  // it has none yet.
  if (auto* container = dynamic_cast<OZReferenceSpellChecker*>(delegate()))
    return container->spellCheckerDocumentTag();
  if (m_spellTag == 0) m_spellTag = pf::spell::SpellChecker::uniqueSpellDocumentTag();
  return m_spellTag;
}

// Looks for a misspelled word from start on that touches no link. With a link from 4 to 20, a hit
// from 8 to 13 is passed over and the search resumes at 13.
bool OZRefAutoCompleteText::hasSpellingErrors(const pf::String& text, std::size_t start,
                                              std::int64_t tag) {
  const pf::spell::SpellChecker& checker = pf::spell::SpellChecker::shared();
  const std::vector<pf::spell::TextRange> links = pf::spell::SpellChecker::linkRanges(text, start);
  for (std::size_t at = start; at < text.length();) {
    const pf::spell::TextRange word = checker.checkSpellingOfString(text, at, false, tag);
    if (!word.found()) return false;
    if (std::none_of(links.begin(), links.end(),
                     [&](const pf::spell::TextRange& link) { return link.intersects(word); }))
      return true;
    at = word.location + word.length;
  }
  return false;
}

bool OZRefAutoCompleteText::selectNextMisspelling(std::int64_t tag) {
  const pf::String text = string();
  const pf::spell::SpellChecker& checker = pf::spell::SpellChecker::shared();
  const pf::Range sel = selectedRange();
  // Starting behind the selection makes repeated calls advance, because the word found last is
  // still selected.
  const std::size_t start = sel.location + sel.length;
  const std::vector<pf::spell::TextRange> links = pf::spell::SpellChecker::linkRanges(text, start);
  for (std::size_t at = start; at < text.length();) {
    const pf::spell::TextRange word = checker.checkSpellingOfString(text, at, false, tag);
    if (!word.found()) return false;
    if (std::none_of(links.begin(), links.end(),
                     [&](const pf::spell::TextRange& link) { return link.intersects(word); })) {
      setSelectedRange(pf::Range{word.location, word.length});
      return true;
    }
    at = word.location + word.length;
  }
  return false;
}

// Selects the next error in this field or, when there is none, moves on to the next field that has
// one. It needs a delegate that is an OZReferenceSpellChecker and does nothing otherwise.
void OZRefAutoCompleteText::checkSpelling(pf::Object* sender) {
  auto* container = dynamic_cast<OZReferenceSpellChecker*>(delegate());
  if (!container) return;
  // A new check from a menu or a button ends a check of a list of references.
  if (sender && container->spellCheckListMode() && !dynamic_cast<OZRefAutoCompleteText*>(sender))
    container->setSpellCheckListMode(false);
  const std::int64_t tag = spellCheckerDocumentTag();
  const pf::Range sel = selectedRange();
  if (IsCheckableField(container->fieldIDForTextView(*this)) &&
      hasSpellingErrors(string(), sel.location + sel.length, tag)) {
    (void)selectNextMisspelling(tag);
    return;
  }
  // A list walk ends with the list: the rows of a later reference may reuse this editor.
  const bool listMode = container->spellCheckListMode();
  container->getNextReferenceField_nextReferenceField(
      *this, [&](OZRefAutoCompleteText& next, HVServices::FieldID field) {
        if (IsCheckableField(field) && hasSpellingErrors(next.string(), 0, tag)) {
          if (pf::Window* w = next.window()) w->makeFirstResponder(&next);
          // Set after the focus has moved, so the nested check starts at the beginning of the
          // field whatever selection it had.
          next.setSelectedRange(pf::Range{0, 0});
          // Passing this editor as the sender keeps list mode on, since only a sender of another
          // kind ends it.
          next.checkSpelling(this);
          return true;
        }
        // Outside list mode the walk is done once it comes back to this editor. That field has
        // then been searched from 0 as well, which covers errors before the caret.
        return !listMode && &next == this;
      });
}

void OZRefAutoCompleteText::ignoreSpelling(pf::Object*) {
  const pf::Range sel = selectedRange();
  if (sel.length == 0) return;
  // The word is ignored under the tag that the checks use; with another tag it would be reported
  // again.
  pf::spell::SpellChecker::shared().ignoreWord(string().substring(sel.location, sel.length),
                                               spellCheckerDocumentTag());
}

void OZRefAutoCompleteText::toggleContinuousSpellChecking(pf::Object*) {
  // The shared flag must change before the notice goes out, because each observer copies it at
  // that moment.
  s_continuousSpellChecking = !s_continuousSpellChecking;
  postNotice(kContinuousSpellCheckingChanged);
}

// Made on first use and kept by customMenu, so the reference stays good as long as that menu is
// not replaced.
pf::Menu& OZRefAutoCompleteText::menu() {
  if (!customMenu) customMenu = pf::make<pf::Menu>();
  return *customMenu;
}

const pf::MethodTable& OZRefAutoCompleteText::methods() const {
  // Built once and shared by all editors, on top of the base class's table. A new command must be
  // added here to be found by its action name.
  static const auto t = pf::MethodTable::of<OZRefAutoCompleteText>(FocusBrodcastingTV::methods())
                            .action("paste:", &OZRefAutoCompleteText::paste)
                            .action("pasteAsPlainText:", &OZRefAutoCompleteText::pasteAsPlainText)
                            .action("selectAll:", &OZRefAutoCompleteText::selectAll)
                            .action("delete:", &OZRefAutoCompleteText::delete_)
                            .action("cut:", &OZRefAutoCompleteText::cut)
                            .action("copy:", &OZRefAutoCompleteText::copy)
                            .action("checkSpelling:", &OZRefAutoCompleteText::checkSpelling)
                            .action("ignoreSpelling:", &OZRefAutoCompleteText::ignoreSpelling)
                            .action("toggleContinuousSpellChecking:",
                                    &OZRefAutoCompleteText::toggleContinuousSpellChecking);
  return t;
}
