#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pf/String.h"

namespace pf::spell {

// A stretch of a text, in UTF-16 units; location kNotFound for none.
struct TextRange {
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
  std::size_t location = kNotFound;
  std::size_t length = 0;
  bool found() const { return location != kNotFound; }
  bool intersects(const TextRange& o) const {
    return found() && o.found() && location < o.location + o.length &&
           o.location < location + length;
  }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Spell checking of texts against a Hunspell dictionary. Words are runs of letters (an
// apostrophe between letters belongs to the word); words with digits are never checked.
// Texts are checked within spelling documents, each named by a tag: a word ignored in one
// document is ignored in every text checked with that tag, and in no other. Words the user
// taught are kept in the user's dictionary of the language: the personal word list the
// desktop's spelling library (Enchant) keeps, $XDG_CONFIG_HOME/enchant/LANGUAGE.dic, one
// word a line, which other programs of the desktop read too.
class SpellChecker {
 public:
  // Where Debian installs its Hunspell dictionaries.
  static constexpr const char* kSystemDictionaries = "/usr/share/hunspell";
  static constexpr const char* kDefaultLanguage = "en_US";

  // The process's checker: the system's dictionary of the language of LANG (its "xx_YY"
  // part) when there is one, else of kDefaultLanguage. REFLOOM_HUNSPELL_DIR names another
  // dictionary folder.
  static SpellChecker& shared();

  // A checker on folder/language.aff and .dic; without them it finds no misspelling.
  SpellChecker(const std::filesystem::path& folder, const std::string& language);
  ~SpellChecker();
  SpellChecker(const SpellChecker&) = delete;
  SpellChecker& operator=(const SpellChecker&) = delete;

  bool hasDictionary() const { return static_cast<bool>(m_dictionary); }
  const std::string& language() const { return m_language; }

  // The user's dictionary of a language: $XDG_CONFIG_HOME (else ~/.config), then
  // "enchant", then LANGUAGE.dic.
  static std::filesystem::path userDictionaryFile(const std::string& language);
  // Teaches the checker words and keeps them in the user's dictionary (a word it holds
  // already is not written twice). A word is one line of text: empty ones, and ones with a
  // line break or a NUL, are refused. Answers how many were taught; `why` says what went
  // wrong when the dictionary could not be written (nothing was taught then).
  std::size_t learnWords(const std::vector<String>& words, std::string* why = nullptr);
  bool learnWord(const String& word) { return learnWords({word}) == 1; }
  // Whether the word is in the user's dictionary (as it was when the checker was made,
  // with the words it taught since).
  bool hasLearnedWord(const String& word) const { return m_learned.count(word.units()) != 0; }

  // A new spelling document's tag, never handed out before in this process.
  static std::int64_t uniqueSpellDocumentTag();
  // Forgets the document's ignored words.
  void closeSpellDocumentWithTag(std::int64_t tag);

  // The first misspelled word that begins at or after start; with wrap, the search goes
  // on from the text's beginning up to start.
  TextRange checkSpellingOfString(const String& text, std::size_t start, bool wrap,
                                  std::int64_t tag) const;
  bool isCorrect(const String& word, std::int64_t tag) const;
  std::vector<String> guessesForWord(const String& word) const;
  void ignoreWord(const String& word, std::int64_t tag);
  std::vector<String> ignoredWords(std::int64_t tag) const;

  // The web links of a text from start on: words (runs of characters other than white
  // space) with "://" or beginning "www." or "mailto:".
  static std::vector<TextRange> linkRanges(const String& text, std::size_t start);
  // The words of a text from start on.
  static std::vector<TextRange> wordRanges(const String& text, std::size_t start);

 private:
  class Dictionary;
  std::unique_ptr<Dictionary> m_dictionary;
  std::string m_language;
  std::map<std::int64_t, std::set<std::u16string>> m_ignored;
  std::set<std::u16string> m_learned;
};

}  // namespace pf::spell
