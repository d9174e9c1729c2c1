/*
 * Checks the spelling of a reference's text fields through a modal panel. In runOver the field's
 * own check selects a misspelled word, the panel shows it with guesses, and a modal run waits for
 * a button. onAnswer ends that run with the button's tag, which decides whether the word is
 * changed, ignored or passed over, and the loop goes on from the field it reached. onGuess only
 * copies a guess into the word field, which is where Change reads its replacement.
 */
#include "app/references/Window/Document/SpellingPanelController.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/spell/SpellChecker.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Window.h"

SpellingPanelController::SpellingPanelController() : pf::WindowController(kNibName) {}

void SpellingPanelController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    using Common::localized;
    auto& owner = nib.owner<SpellingPanelController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 420, 170));
    window->setTitle(localized("Spelling"));
    pf::View* content = window->contentView();
    auto word = nib.make<pf::TextField>(pf::Rect(20, 124, 380, 22));
    auto guesses = nib.make<pf::PopUpButton>(pf::Rect(20, 88, 380, 26));
    guesses->setTarget(&owner);
    guesses->setAction(pf::Selector("onGuess:"));
    content->addSubviews({word, guesses});
    double x = 20;
    // The tag is the answer runOver receives from the modal run. Return presses Change and Escape
    // presses Done. Steps of 96 place the buttons at 20, 116, 212 and 308, so the last ends at 398
    // inside the width of 420.
    for (const auto& [title, answer, key] :
         {std::tuple{"Change", kChange, u"\r"}, std::tuple{"Ignore", kIgnore, u""},
          std::tuple{"Find Next", kFindNext, u""}, std::tuple{"Done", kDone, u"\x1b"}}) {
      auto b = nib.make<pf::Button>(pf::Rect(x, 16, 90, 28), localized(title));
      b->setTag(answer);
      b->setTarget(&owner);
      b->setAction(pf::Selector("onAnswer:"));
      b->setKeyEquivalent(key);
      content->addSubview(b);
      x += 96;
    }
    nib.connect([&owner, window, word, guesses] {
      owner.setWindow(window);
      owner.m_word = word;
      owner.m_guesses = guesses;
    });
    return true;
  });
}

// False means only that the panel could not be loaded. A check that finds nothing, or a table
// without a suitable field, still returns true.
bool SpellingPanelController::runOver(pf::Window& window, OZRefItemTable& table) {
  if (!pf::NibRegistry::shared().load(kNibName, *this) || !isWindowLoaded() || !wordField() ||
      !guessesPopup()) {
    pf::Runtime::current().log("Error loading Nib for the Spelling panel!");
    return false;
  }
  pf::spell::SpellChecker& checker = pf::spell::SpellChecker::shared();
  // From the field with the caret, else the first field.
  auto* editor = dynamic_cast<OZRefAutoCompleteText*>(window.firstResponder());
  // Rows whose view is of another class fail the cast and are skipped. If none fits, editor stays
  // null and the loop below never runs.
  for (std::int32_t row = 0; !editor && row < table.countRows(); ++row)
    editor = dynamic_cast<OZRefAutoCompleteText*>(table.getTextViewForRow(row));
  const OZRefAutoCompleteText* lastEditor = nullptr;
  pf::Range lastFound{pf::Range::NotFound, 0};
  while (editor) {
    editor->checkSpelling(nullptr);
    // The check may have moved the focus to another field, so the selection is read from the first
    // responder, and from the old editor only when the focus is elsewhere.
    auto* current = dynamic_cast<OZRefAutoCompleteText*>(window.firstResponder());
    if (!current) current = editor;
    const pf::Range found = current->selectedRange();
    const std::int64_t tag = current->spellCheckerDocumentTag();
    const pf::String word =
        found.length > 0 && found.location + found.length <= current->string().length()
            ? current->string().substring(found.location, found.length)
            : pf::String();
    // Nothing more: no misspelled word is selected, or the check stopped where it was.
    if (word.empty() || checker.isCorrect(word, tag) ||
        (current == lastEditor && found == lastFound))
      break;
    // Remembered for the stop test above: if Find Next leads back to the same range in the same
    // field, as with a single misspelled word, the check ends instead of circling.
    lastEditor = current;
    lastFound = found;
    wordField()->setStringValue(word);
    guessesPopup()->removeAllItems();
    guessesPopup()->addItemsWithTitles(checker.guessesForWord(word));
    const long answer = pf::Application::shared().runModalForWindow(*this->window());
    // The caret goes behind the new text so that the next check starts there: a word found at 10
    // and replaced by 5 characters leaves it at 15. If changeText refuses, the selection stays as
    // it was.
    if (answer == kChange) {
      const pf::String replacement = wordField()->stringValue();
      if (current->changeText(found, replacement))
        current->setSelectedRange(pf::Range{found.location + replacement.length(), 0});
      // After a change the old range says nothing about progress, so the next find is not compared
      // with it.
      lastEditor = nullptr;
    } else if (answer == kIgnore) {
      checker.ignoreWord(word, tag);
      lastEditor = nullptr;
    } else if (answer != kFindNext) {
      break;
    }
    editor = current;
  }
  close();
  return true;
}

void SpellingPanelController::onGuess(pf::Object*) {
  if (pf::PopUpButton* guesses = guessesPopup(); guesses && wordField())
    if (guesses->indexOfSelectedItem() >= 0)
      wordField()->setStringValue(guesses->titleOfSelectedItem());
}

// A sender that is not a button counts as Done, so the modal run ends in any case.
void SpellingPanelController::onAnswer(pf::Object* sender) {
  auto* button = dynamic_cast<pf::Button*>(sender);
  pf::Application::shared().stopModalWithCode(button ? button->tag() : kDone);
}

// The names must match the selectors set in registerNibs, or the buttons and the popup would not
// reach their handlers.
const pf::MethodTable& SpellingPanelController::methods() const {
  static const auto t = pf::MethodTable::of<SpellingPanelController>(pf::Object::classMethods())
                            .action("onGuess:", &SpellingPanelController::onGuess)
                            .action("onAnswer:", &SpellingPanelController::onAnswer);
  return t;
}
