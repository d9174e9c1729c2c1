#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "HVServices/IRequest.h"
#include "Ovalith/CBaseObject.h"
#include "Refloom/ISpecialTransformService.h"
#include "app/core/Common/Text/CharacterClasses.h"
#include "app/core/Common/Text/FoldCharCaseAndDiacritics.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Common/Text/StSetLocale.h"
#include "app/core/Common/Text/StopWords.h"
#include "app/core/Common/Text/TextCase.h"
#include "app/core/Common/Text/TextOffsets.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/Common/CStyledString.h"
#include "pf/test/TestRuntime.h"

namespace {

using Ovalith::StSetLocale;
using Ovalith::TextOffsets;

// The stop-word lists are process-wide: each test leaves them as it found them.
class StopWordLists : public ::testing::Test {
 protected:
  void TearDown() override {
    Ovalith::gChangeCaseStopWordH.clear();
    Ovalith::gHeadlineStopWordH.clear();
  }
};

std::wstring Cased(const std::wstring& text, Ovalith::TextCases mode) {
  CStyledString s(text.c_str());
  Ovalith::SetCase(s, mode);
  EXPECT_TRUE(s.StyleRunsAreValid()) << std::string(text.begin(), text.end());
  return s.text;
}

TEST(TextClasses, LettersQuotesAndWhiteSpace) {
  struct Case {
    wchar_t c;
    bool letter, white, open, close, contractor;
  } cases[] = {
      {L'a', true, false, false, false, false},
      {L'7', true, false, false, false, false},
      {0x00BD, true, false, false, false, false},  // vulgar fraction: No
      {0x00A0, true, true, false, false, false},   // no-break space: Zs, yet a letter here
      {L' ', false, true, false, false, false},
      {0x2003, false, true, false, false, false},  // em space
      {L'\t', false, false, false, false, false},  // a control, not Zs
      {L'.', false, false, false, false, false},
      {L'"', false, false, true, true, false},
      {L'\'', false, false, true, true, true},
      {0x2018, false, false, true, false, false},
      {0x2019, false, false, false, true, true},
      {0x201C, false, false, true, false, false},
      {0x201D, false, false, false, true, false},
      {0x1D400, true, false, false, false, false},  // mathematical bold A, above U+FFFF
  };
  for (const auto& c : cases) {
    const wchar_t text[] = {c.c, 0};
    SCOPED_TRACE(static_cast<int>(c.c));
    EXPECT_EQ(Ovalith::IsLetter(text, 0), c.letter);
    EXPECT_EQ(Ovalith::IsWhite(c.c), c.white);
    EXPECT_EQ(Ovalith::IsOpenQuote(c.c), c.open);
    EXPECT_EQ(Ovalith::IsCloseQuote(c.c), c.close);
    EXPECT_EQ(Ovalith::IsContractor(c.c), c.contractor);
  }
}

TEST(TextWords, ContractionsJoinOnlyBetweenLetters) {
  const wchar_t* text = L"don't";
  TextOffsets w;
  for (int position = 0; position < 5; ++position) {
    ASSERT_TRUE(Ovalith::NextWordOffset(text, 5, position, w, true));
    EXPECT_EQ(w.start, 0);
    EXPECT_EQ(w.end, 5);
  }
  // Without contractions: the first three characters, then the apostrophe's
  // position gives the last character alone.
  for (int position = 0; position < 3; ++position) {
    ASSERT_TRUE(Ovalith::NextWordOffset(text, 5, position, w, false));
    EXPECT_EQ(w.start, 0);
    EXPECT_EQ(w.end, 3);
  }
  ASSERT_TRUE(Ovalith::NextWordOffset(text, 5, 3, w, false));
  EXPECT_EQ(w.start, 4);
  EXPECT_EQ(w.end, 5);
}

TEST(TextWords, ApostropheAtEitherEndIsNoPartOfAWord) {
  const wchar_t* text = L"'tis'";
  TextOffsets w;
  ASSERT_TRUE(Ovalith::NextWordOffset(text, 5, 0, w, true));
  EXPECT_EQ(w.start, 1);
  EXPECT_EQ(w.end, 4);
  EXPECT_FALSE(Ovalith::NextWordOffset(text, 5, 4, w, true));
  EXPECT_FALSE(Ovalith::NextWordOffset(L"  ..", 4, 0, w, true));
  EXPECT_FALSE(Ovalith::NextWordOffset(L"abc", 3, 3, w, true));
}

TEST(TextCompare, CollationTable) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int withCase;  // sign of CompareText
    int noCase;    // sign of CompareTextNoCase
  } cases[] = {
      {L"ABC", L"abc", 1, 0},
      {L"abc", L"abc", 0, 0},
      {L"e\u0301", L"\u00e9", 0, 0},             // decomposed and composed forms are equal
      {L"\uFF21", L"A", 0, 0},                   // full-width and half-width forms are equal
      {L"resume", L"r\u00e9sum\u00e9", -1, -1},  // accents count
      {L"a-b", L"ab", -1, -1},                   // punctuation counts (and sorts before letters)
      {L"apple", L"Banana", -1, -1},
      {L"", L"a", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.a) + L" / " + c.b);
    const auto la = static_cast<std::int64_t>(std::wcslen(c.a));
    const auto lb = static_cast<std::int64_t>(std::wcslen(c.b));
    const int withCase = StSetLocale::CompareText(c.a, la, c.b, lb);
    const int noCase = StSetLocale::CompareTextNoCase(c.a, la, c.b, lb);
    EXPECT_EQ((withCase > 0) - (withCase < 0), c.withCase);
    EXPECT_EQ((noCase > 0) - (noCase < 0), c.noCase);
    EXPECT_EQ(Ovalith::CompareText(c.a, c.b, la, lb, true), c.withCase);
    EXPECT_EQ(Ovalith::CompareText(c.a, c.b, la, lb, false), c.noCase);
  }
}

TEST(TextCompare, InnermostLocaleScopeDecides) {
  // In Swedish "ä" sorts after "z"; in the root collation before it.
  const wchar_t* a = L"\u00e4";
  const wchar_t* z = L"z";
  EXPECT_LT(StSetLocale::CompareText(a, 1, z, 1), 0);
  {
    StSetLocale swedish("sv");
    EXPECT_GT(StSetLocale::CompareText(a, 1, z, 1), 0);
    {
      StSetLocale german("de");
      EXPECT_LT(StSetLocale::CompareText(a, 1, z, 1), 0);
    }
    EXPECT_GT(StSetLocale::CompareText(a, 1, z, 1), 0);
  }
  EXPECT_LT(StSetLocale::CompareText(a, 1, z, 1), 0);
}

TEST_F(StopWordLists, StopWordsCompareWholeEntries) {
  const std::vector<std::wstring> list = {L"of", L"the", L"et al"};
  EXPECT_TRUE(Ovalith::IsStopWord(L"of", 2, list, true));
  EXPECT_FALSE(Ovalith::IsStopWord(L"Of", 2, list, true));
  EXPECT_TRUE(Ovalith::IsStopWord(L"Of", 2, list, false));
  EXPECT_FALSE(Ovalith::IsStopWord(L"off", 3, list, false));

  const wchar_t* text = L"et alia, et al.";
  std::int64_t position = 0;
  EXPECT_FALSE(Ovalith::IsStopPhrase(text, 15, position, list, true, true));  // "et al" + "ia"
  position = 9;
  EXPECT_TRUE(Ovalith::IsStopPhrase(text, 15, position, list, true, true));
  EXPECT_EQ(position, 14);
  // An empty entry never matches (it would match everywhere without moving on).
  const std::vector<std::wstring> empty = {L""};
  position = 0;
  EXPECT_FALSE(Ovalith::IsStopPhrase(text, 15, position, empty, true, true));
}

TEST_F(StopWordLists, CaseModesTable) {
  struct Case {
    const wchar_t* in;
    Ovalith::TextCases mode;
    const wchar_t* out;
  } cases[] = {
      {L"hello WORLD. it is", Ovalith::kCaseSentence, L"Hello world. It is"},
      {L"note: see this", Ovalith::kCaseSentence, L"Note: See this"},
      {L"one (two) three", Ovalith::kCaseSentence, L"One (two) three"},
      {L"\u201cquoted\u201d start. \u201cnext\u201d", Ovalith::kCaseSentence,
       L"\u201cQuoted\u201d start. \u201cNext\u201d"},
      {L"the art of war", Ovalith::kCaseHeadline, L"The Art Of War"},  // empty lists
      {L"AbC", Ovalith::kCaseToggle, L"aBc"},
      {L"don't STOP", Ovalith::kCaseEveryWord, L"Don't Stop"},
      {L"Mixed Case", Ovalith::kCaseUpper, L"MIXED CASE"},
      {L"Mixed Case", Ovalith::kCaseAllCaps, L"MIXED CASE"},
      {L"Mixed Case", Ovalith::kCaseLower, L"mixed case"},
      {L"Mixed Case", Ovalith::kCaseUnchanged, L"Mixed Case"},
      {L"Mixed Case", Ovalith::kCaseNone, L"Mixed Case"},
      {L"Mixed Case", static_cast<Ovalith::TextCases>(42), L"Mixed Case"},
      {L"\u039f\u0394\u039f\u03a3", Ovalith::kCaseLower,
       L"\u03bf\u03b4\u03bf\u03c2"},  // final sigma
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Cased(c.in, c.mode), c.out);
  }
}

TEST_F(StopWordLists, HeadlineKeepsStopWordsLowInsideASentence) {
  Ovalith::gHeadlineStopWordH = {L"of", L"the", L"in"};
  EXPECT_EQ(Cased(L"the art of war", Ovalith::kCaseHeadline), L"The Art of War");
  // At a sentence's end, before a colon, or as the last word a stop word is capitalized.
  EXPECT_EQ(Cased(L"what we dream of: a life in", Ovalith::kCaseHeadline),
            L"What We Dream Of: A Life In");
  EXPECT_EQ(Cased(L"the end of \u201d", Ovalith::kCaseHeadline), L"The End Of \u201d");
}

TEST_F(StopWordLists, ChangeCasePhrasesKeepTheirCase) {
  Ovalith::gChangeCaseStopWordH = {L"DNA", L"New York"};
  EXPECT_EQ(Cased(L"DNA from NEW YORK and New York", Ovalith::kCaseLower),
            L"DNA from new york and New York");
}

TEST(TextCase, UpperCaseOfSharpSGrowsTheTextAndItsRun) {
  std::wstring plain = L"straße";
  EXPECT_EQ(Ovalith::MakeUpper(plain, 0, 6), 7);
  EXPECT_EQ(plain, L"STRASSE");
  std::wstring middle = L"a\u00dfb";
  EXPECT_EQ(Ovalith::MakeUpper(middle, 1, 1), 2);
  EXPECT_EQ(middle, L"aSSb");
  std::wstring lower = L"\u0130X";  // capital I with dot above: lower case is two characters
  EXPECT_EQ(Ovalith::MakeLower(lower, 0, 2), 3);
  EXPECT_EQ(lower, L"i\u0307x");

  // "stra" plain, "ße" bold: the run of the sharp s takes both capitals.
  CStyledString styled(L"stra");
  CStyleRunElement bold;
  bold.face = kStyleBold;
  bold.length = 2;
  styled.AddStyledText(L"\u00dfe", 2, bold);
  ASSERT_EQ(styled.runs.GetSize(), 2);
  Ovalith::SetCase(styled, Ovalith::kCaseUpper);
  EXPECT_EQ(styled.text, L"STRASSE");
  ASSERT_EQ(styled.runs.GetSize(), 2);
  EXPECT_EQ(styled.runs[0].length, 4);
  EXPECT_EQ(styled.runs[0].face, 0);
  EXPECT_EQ(styled.runs[1].length, 3);
  EXPECT_EQ(styled.runs[1].face, kStyleBold);
  EXPECT_TRUE(styled.StyleRunsAreValid());
}

TEST(TextCase, GrowingCapitalsKeepLaterWordsAndRunsInPlace) {
  CStyledString s(L"\u00dfa \u00dfb");
  Ovalith::SetCase(s, Ovalith::kCaseEveryWord);
  EXPECT_EQ(s.text, L"Ssa Ssb");
  ASSERT_EQ(s.runs.GetSize(), 1);
  EXPECT_EQ(s.runs[0].length, 7);
}

TEST(TextCase, RangeOutsideTheTextIsRefused) {
  std::wstring text = L"abc";
  EXPECT_THROW(Ovalith::MakeUpper(text, 2, 5), std::out_of_range);
  EXPECT_EQ(text, L"abc");
}

}  // namespace

namespace {

TEST(TextLocalString, MissingKeysShowThemselves) {
  pf::test::TestRuntime runtime;
  EXPECT_EQ(Common::LocalString("No such key in any table"), "No such key in any table");
  EXPECT_EQ(Common::wLocalString("Zo\xc3\xab"), L"Zo\u00eb");
  EXPECT_EQ(Common::LocalString(nullptr), "");
}

// An engine whose transform service folds a few characters, for one process.
class FoldingService : public Ovalith::CBaseObject<Refloom::ISpecialTransformService> {
 public:
  using HVResult = HVServices::HVResult;
  HVResult GlobalToLocalFieldID(HVServices::FieldID, HVServices::FieldID*) noexcept override {
    return 23004;
  }
  HVResult LocalToGlobalFieldID(HVServices::FieldID, HVServices::FieldID*) noexcept override {
    return 23004;
  }
  HVResult GlobalToLocalRefType(HVServices::ReferenceTypeID,
                                HVServices::ReferenceTypeID*) noexcept override {
    return 23004;
  }
  HVResult LocalToGlobalRefType(HVServices::ReferenceTypeID,
                                HVServices::ReferenceTypeID*) noexcept override {
    return 23004;
  }
  HVResult TransformText(std::int32_t, const wchar_t*, std::int32_t,
                         HVServices::IWideString**) noexcept override {
    return 23004;
  }
  HVResult TransformTermText(HVServices::IDatabase*, HVServices::FieldID, const wchar_t*,
                             HVServices::IWideString**) noexcept override {
    return 23004;
  }
  HVResult MapStyleSortField(HVServices::FieldID, HVServices::FieldID*) noexcept override {
    return 23004;
  }
  HVResult MapSortFieldToStyle(HVServices::FieldID, HVServices::FieldID*) noexcept override {
    return 23004;
  }
  std::int32_t GetLocaleCount() noexcept override { return 0; }
  HVResult GetLocale(std::int32_t, HVServices::IWideString**,
                     HVServices::IWideString**) noexcept override {
    return 23004;
  }
  HVResult FoldCharacter(wchar_t c, wchar_t* folded) noexcept override {
    switch (c) {
      case L'E':
      case L'\u00e9':
      case L'\u00c9':
        *folded = L'e';
        return 0;
      case L'?':
        return 23006;  // not foldable: compared as it is
      default:
        *folded = c;
        return 0;
    }
  }
};

class FakeRequest : public HVServices::IRequest {
 public:
  Ovalith::IBase* GetService(std::int32_t) noexcept override { return nullptr; }
  Ovalith::IBase* GetExtension(std::int32_t id) noexcept override {
    return id == 110 ? folding : nullptr;
  }
  FoldingService* folding = new FoldingService();
};

TEST(TextFolding, CharactersCompareThroughTheEnginesFolding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a fresh process: the service is kept once it has been had.
  EXPECT_EXIT(
      {
        bool ok = stl_extensions::FoldCharCaseAndDiacritics(L'a', L'a') &&
                  !stl_extensions::FoldCharCaseAndDiacritics(L'E', L'e');  // no engine yet
        static FakeRequest request;
        gGetRequestPointer = &request;
        ok = ok && stl_extensions::FoldCharCaseAndDiacritics(L'E', L'\u00e9') &&
             stl_extensions::FoldCharCaseAndDiacritics(L'\u00c9', L'e') &&
             !stl_extensions::FoldCharCaseAndDiacritics(L'e', L'f') &&
             !stl_extensions::FoldCharCaseAndDiacritics(L'?', L'!') &&
             request.folding->RefCount() == 1;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
