#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pf/spell/SpellChecker.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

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

// Words taught are the user's: kept in the user's dictionary, which every checker made
// afterwards reads, and correct in every spelling document.
TEST(SpellChecker, LearnedWordsAreKeptInTheUsersDictionary) {
  pf::test::TempDir dir("refloom-spell");
  pf::test::ScopedEnv env("XDG_CONFIG_HOME", (dir / "config").string().c_str());
  const std::filesystem::path file = SpellChecker::userDictionaryFile("en_US");
  EXPECT_EQ(file, dir / "config/enchant/en_US.dic");
  // A list another program wrote, without a line break after its last word.
  pf::test::writeFile(file, "Haddad");
  {
    SpellChecker checker(SpellChecker::kSystemDictionaries, "en_US");
    const std::int64_t tag = SpellChecker::uniqueSpellDocumentTag();
    EXPECT_TRUE(checker.isCorrect(s(u"Haddad"), tag));
    EXPECT_FALSE(checker.isCorrect(s(u"Jökulhlaup"), tag));
    std::string why;
    EXPECT_EQ(checker.learnWords({s(u"Jökulhlaup"), s(u"Haddad"), s(u""), s(u"two\nlines")}, &why),
              2u)
        << why;
    EXPECT_TRUE(checker.isCorrect(s(u"Jökulhlaup"), tag));
    EXPECT_TRUE(checker.hasLearnedWord(s(u"Jökulhlaup")));
  }
  EXPECT_EQ(pf::test::readFile(file), "Haddad\nJ\xC3\xB6kulhlaup\n");
  SpellChecker later(SpellChecker::kSystemDictionaries, "en_US");
  EXPECT_TRUE(later.isCorrect(s(u"Jökulhlaup"), SpellChecker::uniqueSpellDocumentTag()));

  // A dictionary that cannot be written teaches nothing and says why.
  pf::test::ScopedEnv nowhere("XDG_CONFIG_HOME",
                              (dir / "config/enchant/en_US.dic").string().c_str());
  SpellChecker blocked(SpellChecker::kSystemDictionaries, "en_US");
  std::string why;
  EXPECT_EQ(blocked.learnWords({s(u"Sandur")}, &why), 0u);
  EXPECT_NE(why.find("cannot be written"), std::string::npos) << why;
  EXPECT_FALSE(blocked.isCorrect(s(u"Sandur"), SpellChecker::uniqueSpellDocumentTag()));
}
