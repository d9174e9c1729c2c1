#include <gtest/gtest.h>

#include "pf/spell/SpellChecker.h"

namespace {

using pf::spell::SpellChecker;
using pf::spell::TextRange;

pf::String s(const char16_t* text) {
  return pf::String(text);
}

TEST(SpellChecker, FindsMisspellingsFromAPlaceWrapsAndPassesOverNumbers) {
  SpellChecker checker(SpellChecker::kSystemDictionaries, "en_US");
  ASSERT_TRUE(checker.hasDictionary());
  const std::int64_t tag = SpellChecker::uniqueSpellDocumentTag();
  const pf::String text = s(u"Teh rivers of the delta flwo into 3rd seas, don't they?");
  EXPECT_EQ(checker.checkSpellingOfString(text, 0, false, tag), (TextRange{0, 3}));
  EXPECT_EQ(checker.checkSpellingOfString(text, 3, false, tag), (TextRange{24, 4}));
  // Past the last misspelling: nothing, or the first one again when wrapping.
  EXPECT_FALSE(checker.checkSpellingOfString(text, 28, false, tag).found());
  EXPECT_EQ(checker.checkSpellingOfString(text, 28, true, tag), (TextRange{0, 3}));
  // A place inside a word skips that word.
  EXPECT_EQ(checker.checkSpellingOfString(text, 1, false, tag), (TextRange{24, 4}));
  const std::vector<pf::String> guesses = checker.guessesForWord(s(u"flwo"));
  EXPECT_NE(std::find(guesses.begin(), guesses.end(), s(u"flow")), guesses.end());
}

TEST(SpellChecker, IgnoredWordsBelongToTheirDocument) {
  SpellChecker checker(SpellChecker::kSystemDictionaries, "en_US");
  const std::int64_t one = SpellChecker::uniqueSpellDocumentTag();
  const std::int64_t two = SpellChecker::uniqueSpellDocumentTag();
  EXPECT_NE(one, two);
  checker.ignoreWord(s(u"Haddad"), one);
  EXPECT_TRUE(checker.isCorrect(s(u"Haddad"), one));
  EXPECT_FALSE(checker.isCorrect(s(u"Haddad"), two));
  checker.closeSpellDocumentWithTag(one);
  EXPECT_FALSE(checker.isCorrect(s(u"Haddad"), one));
}

TEST(SpellChecker, LinksAndWordsOfAText) {
  const pf::String text = s(u"see http://exmple.org/x and www.foo.bar or mailto:a@b.c, ok");
  EXPECT_EQ(SpellChecker::linkRanges(text, 0),
            (std::vector<TextRange>{{4, 19}, {28, 11}, {43, 13}}));
  EXPECT_EQ(SpellChecker::linkRanges(text, 27), (std::vector<TextRange>{{28, 11}, {43, 13}}));
  EXPECT_EQ(SpellChecker::wordRanges(s(u"it's ’tis rock’n’roll"), 0),
            (std::vector<TextRange>{{0, 4}, {6, 3}, {10, 11}}));
  // Without a dictionary nothing is misspelled.
  SpellChecker none("/nonexistent", "xx_XX");
  EXPECT_FALSE(none.hasDictionary());
  EXPECT_FALSE(none.checkSpellingOfString(s(u"qwzx"), 0, true, 1).found());
}

}  // namespace
