#pragma once

#include "pf/Weak.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

class OZRefItemTable;
namespace pf {
class Window;
}

// The spelling panel of a reference's fields: from the field with the caret, each turn
// finds the next misspelled word (as Check Spelling does, field after field, passing over
// links and fields of names, numbers and links) and the user changes it, ignores it in
// every field of the library, goes on, or is done.
class SpellingPanelController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "SpellingPanel";
  static void registerNibs(pf::NibRegistry& nibs);
  enum Answer : long { kDone = 0, kChange = 1, kIgnore = 2, kFindNext = 3 };

  SpellingPanelController();
  // Runs the panel over the table's fields in the window; false when it could not be made.
  bool runOver(pf::Window& window, OZRefItemTable& table);

  pf::TextField* wordField() const { return m_word.get(); }
  pf::PopUpButton* guessesPopup() const { return m_guesses.get(); }
  void onGuess(pf::Object* sender);
  void onAnswer(pf::Object* sender);
  const pf::MethodTable& methods() const override;

 private:
  pf::Weak<pf::TextField> m_word;
  pf::Weak<pf::PopUpButton> m_guesses;
};
