#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IAutoCompleteParser.h"
#include "Refloom/ITermList.h"
#include "app/core/Window/FocusBrodcastingTV.h"
#include "pf/Ref.h"
#include "pf/ui/Menu.h"

// The text editor of a field row. While the user types into a field served by a term list,
// the engine's completion parser names the term being typed and its full spelling; the
// editor puts the rest of the term in after the caret, selected, so typing on replaces it
// and Return accepts it. The arrow, page, Home and End keys step through the list's other
// terms with the same typed prefix; terms the list lacks are shown red. Tab, Shift-Tab,
// Home and End otherwise move between rows (with Control, Home and End go to the start and
// end of the field's own text); Return and Enter begin a new line of the field, and a field
// holds at most kMaxFieldLength characters, typed or pasted.
//
// Positions given to and taken from the parser count characters (code points); the text
// view's count UTF-16 units. The editor converts between them.
class OZRefAutoCompleteText : public FocusBrodcastingTV {
 public:
  static constexpr std::size_t kMaxFieldLength = 65536;
  static constexpr const char* kJumpToNextRow = "CTJumpToNextRow";
  static constexpr const char* kJumpToPreviousRow = "CTJumpToPreviousRow";
  static constexpr const char* kJumpToFirstRow = "JumpToFirstRow";
  static constexpr const char* kJumpToLastRow = "JumpToLastRow";
  static constexpr const char* kTextDidBeginEditing = "NSTextDidBeginEditingNotification";
  static constexpr const char* kSuggestTermsDefault = "termsSuggestAsYouType";

  enum Key : std::uint16_t {
    kReturnKey = 36,
    kTabKey = 48,
    kDeleteKey = 51,
    kEnterKey = 76,
    kHomeKey = 115,
    kPageUpKey = 116,
    kForwardDeleteKey = 117,
    kEndKey = 119,
    kPageDownKey = 121,
    kLeftArrowKey = 123,
    kRightArrowKey = 124,
    kDownArrowKey = 125,
    kUpArrowKey = 126,
  };

  explicit OZRefAutoCompleteText(pf::Rect frame = {});
  ~OZRefAutoCompleteText() override;

  HVServices::FieldID fieldID() const { return m_fieldID; }
  void setFieldID(HVServices::FieldID field) { m_fieldID = field; }
  pf::Ref<pf::Font> preferredDefaultFont() const override;

  // --- term list and parser
  // With a list, binds a new parser of the engine to it; without, drops the parser.
  void setAutoCompleteList(Refloom::ITermList* list);
  // Always empty: the editor keeps only its parser.
  Ovalith::CBasePtr<Refloom::ITermList> autoCompleteList() const { return {}; }
  Refloom::IAutoCompleteParser* parser() const { return m_parser.get(); }
  void resetParser();
  static bool autoCompletePrefsEnabled();
  bool autoCompleteEnabled() const;
  bool parserEnabled() const { return m_disableParse == 0 && autoCompleteEnabled(); }
  void disableParser() { ++m_disableParse; }
  void enableParser() {
    if (m_disableParse > 0) --m_disableParse;
  }
  void doAutoComplete() { doAutoComplete(false); }
  void doAutoColor() { doAutoComplete(true); }
  void doAutoComplete(bool colorOnly);
  // What the user typed of the remembered term, before a completion changed its case.
  const std::wstring& typedTerm() const { return m_typedTermStr; }
  std::int32_t noCompletionCaretPosition() const { return m_noCompletionCaretPos; }

  // --- keys: each handler answers whether it consumed the key
  void keyDown(const pf::Event& e) override;
  // The key offered to completion while it is enabled; an engine failure leaves it unconsumed.
  bool handleKeyDown(std::uint16_t key);
  bool checkAutoCompleteKey(std::uint16_t key);
  bool handleReturnKey();
  bool handleDeletionKey(std::uint16_t key);
  bool handleScrollingKey(std::uint16_t key);

  // --- editing: every change passes the field limit, then the text view's own test
  bool shouldChangeText(pf::Range range, const pf::String& replacement);
  // Replaces the range through the change path; false when the change was refused.
  bool changeText(pf::Range range, const pf::String& replacement);
  void insertText(const pf::String& text);
  void deleteBackward();
  void deleteForward();
  void delete_(pf::Object* sender);
  // The selection as plain text on the general pasteboard; cut also removes it.
  void copy(pf::Object* sender);
  void cut(pf::Object* sender);
  // The names of the undo steps of edits other than typing.
  static constexpr const char16_t* kPasteActionName = u"Paste";
  static constexpr const char16_t* kCutActionName = u"Cut";
  static constexpr const char16_t* kDeleteActionName = u"Delete";
  void selectAll(pf::Object* sender);
  void paste(pf::Object* sender);
  void pasteAsPlainText(pf::Object* sender);
  // The pasteboard's text over the selection, cut to the room the field has left (then told).
  // False when the pasteboard holds no text.
  bool pasteHandler_from(bool rich, pf::Object* sender);

  // --- colours
  Refloom::AutoComplete::ColorRunsRecord getTextColors() const;
  // The runs of a text as red or not, neighbours of one state merged; always true.
  static bool getTextColors_fromString(Refloom::AutoComplete::ColorRunsRecord& out,
                                       const pf::AttributedString& text);
  static bool textColorAttributeIsRed(const pf::AttributedString::Attributes& attributes);
  void redrawColors(const std::uint8_t* record);
  // Characters (not UTF-16 units) from start on.
  void redrawRunColor_start_length(bool red, std::int32_t start, std::int32_t length);

  // --- spelling
  static constexpr const char* kContinuousSpellCheckingChanged =
      "ContinuousSpellCheckingValueChanged";
  // The spelling document of the container the editor belongs to, else one of its own.
  std::int64_t spellCheckerDocumentTag();
  // Whether the text has a misspelled word from start on that is not inside a web link.
  static bool hasSpellingErrors(const pf::String& text, std::size_t start, std::int64_t tag);
  // The next misspelled word, in this field from the selection on, else in the following
  // fields of the container, round the rows; it is selected in its field.
  void checkSpelling(pf::Object* sender);
  // The selected word is ignored in the spelling document.
  void ignoreSpelling(pf::Object* sender);
  void toggleContinuousSpellChecking(pf::Object* sender);
  static bool continuousSpellCheckingForAll() { return s_continuousSpellChecking; }
  bool isContinuousSpellCheckingEnabled() const { return m_continuousSpellChecking; }

  // The context menu, made from the text view's items on first use.
  pf::Menu& menu();

  const pf::MethodTable& methods() const override;

 protected:
  // After every change of the text: a subclass runs its own work first.
  virtual void didChangeEditorText() { didChangeText(); }
  void didChangeTextForUndo() override;

 private:
  void fixCompletionText_term_trailWS(std::int32_t termNumber, const std::wstring& term,
                                      std::int32_t trailingWhiteSpace);
  void insertCompletionText_term_trailingWS_offset(std::int32_t termNumber,
                                                   const std::wstring& completion,
                                                   std::int32_t trailingWhiteSpace,
                                                   std::int32_t offset);
  void restoreTypedTerm();
  void updateTypedTerm_term(std::int32_t termNumber, const std::wstring& term);
  bool selAtTermEnd_trailingWS_termNum(bool caret, bool trailingWhiteSpace,
                                       std::int32_t* termNumber) const;
  bool selAtEndOfTerm_termNum(bool trailingWhiteSpace, std::int32_t* termNumber) const {
    return selAtTermEnd_trailingWS_termNum(false, trailingWhiteSpace, termNumber);
  }
  bool caretAtEndOfTerm_termNum(bool trailingWhiteSpace, std::int32_t* termNumber) const {
    return selAtTermEnd_trailingWS_termNum(true, trailingWhiteSpace, termNumber);
  }
  // The selection in characters.
  void getSel_end(std::int32_t* start, std::int32_t* end) const;
  pf::Range unitsOf(std::int32_t startChar, std::int32_t endChar) const;
  void showFieldTooLong() const;
  void postNotice(const char* name);
  void moveCaret(std::uint16_t key);
  // Control (or Command) with Home or End: the start or the end of this field's text, as in
  // any text (with Shift the selection grows to it); false for every other key. Home and End
  // alone move between rows.
  bool moveToTextEnd(const pf::Event& e);
  // Keeps the line being typed in sight while the row grows below what shows.
  void scrollCaretToVisible();
  // Selects the next misspelled word outside links from the selection on; false for none.
  bool selectNextMisspelling(std::int64_t tag);

  static inline bool s_continuousSpellChecking = false;

  Ovalith::CBasePtr<Refloom::IAutoCompleteParser> m_parser;
  std::int32_t m_disableParse = 0;
  std::int32_t m_typedTermNum = -1;
  std::wstring m_typedTermStr;
  std::int32_t m_noCompletionCaretPos = -1;
  pf::Ref<pf::Menu> customMenu;
  HVServices::FieldID m_fieldID = 0;
  std::int64_t m_spellTag = 0;
  bool m_continuousSpellChecking = false;
};
