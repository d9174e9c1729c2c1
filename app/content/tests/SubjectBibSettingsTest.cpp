// The subject bibliography's settings: factory values, load and save, the reset that keeps
// the field choices, the layout style taken from the output style and kept when edited,
// and the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/content/tests/SubjectBibFixture.h"
#include "formats/stylefile/StyleUtils.h"
#include "foundation/Common/CPrefBool.h"
#include "foundation/Common/CPrefInt.h"
#include "foundation/Common/CPrefString.h"

namespace {

using sbtest::SubjectBibTest;
using C = SubjectBibController;

class SubjectBibSettingsTest : public SubjectBibTest {};

TEST_F(SubjectBibSettingsTest, AFreshHomeLoadsTheFactoryValuesAndTheCurrentStyleWhole) {
  c().Load();
  EXPECT_TRUE(c().AllDefaultSettings());
  EXPECT_EQ(c().GetOutputStyle(), L"Author-Date");
  Ovalith::BibStyleRec style;
  ASSERT_TRUE(Ovalith::StyleUtils::GetStyleWithName(L"Author-Date", style));
  EXPECT_EQ(c().m_layoutStyle, style);
  EXPECT_EQ(c().m_title, L"REFERENCE LIST:");
  EXPECT_EQ(c().m_termsPrefix, L"^p");
  EXPECT_EQ(c().m_termsSuffix, L"^p^p");
  EXPECT_EQ(c().m_fontName, L"Arial");
  EXPECT_EQ(c().m_leftMargin, 1440);
  EXPECT_TRUE(c().m_termsBold);
  EXPECT_TRUE(c().m_recycleNumbering);
  EXPECT_TRUE(c().m_firstPageSpecial);

  // Any one setting off its factory value, or another output style, is told.
  c().m_termsItalic = true;
  EXPECT_FALSE(c().AllDefaultSettings());
  c().m_termsItalic = false;
  c().SetOutputStyle(L"Numbered", false);
  EXPECT_FALSE(c().AllDefaultSettings());
  // The reset keeps the field choices and goes back to the current style.
  c().m_authorsSeparate = false;
  c().m_othersSeparate = true;
  c().ResetDefaults();
  EXPECT_TRUE(c().AllDefaultSettings());
  EXPECT_FALSE(c().m_authorsSeparate);
  EXPECT_TRUE(c().m_othersSeparate);
  EXPECT_EQ(c().GetOutputStyle(), L"Author-Date");
}

TEST_F(SubjectBibSettingsTest, SavedSettingsComeBackUnderTheirKeys) {
  c().m_title = L"SUBJECT INDEX";
  c().m_termsPrefix = L"^t";
  c().m_startingNumber = 12;
  c().m_termCountsBold = true;
  c().m_recsSameLine = false;
  c().m_fontName = L"DejaVu Serif";
  c().m_fontSize = L"12pt";
  c().m_pageNumberLocation = 0;
  c().m_pageNumberAlignment = 2;
  c().m_firstPageNumber = 7;
  c().m_topMargin = 2160;
  c().m_othersSeparate = false;
  c().SetOutputStyle(L"Numbered", false);
  c().Save();
  c().ResetDefaults();
  c().Load();
  EXPECT_EQ(c().m_title, L"SUBJECT INDEX");
  EXPECT_EQ(c().m_termsPrefix, L"^t");
  EXPECT_EQ(c().m_startingNumber, 12);
  EXPECT_TRUE(c().m_termCountsBold);
  EXPECT_FALSE(c().m_recsSameLine);
  EXPECT_EQ(c().m_fontName, L"DejaVu Serif");
  EXPECT_EQ(c().FontSizeValue(), 12);
  EXPECT_EQ(c().m_pageNumberLocation, 0);
  EXPECT_EQ(c().m_pageNumberAlignment, 2);
  EXPECT_EQ(c().m_firstPageNumber, 7);
  EXPECT_EQ(c().m_topMargin, 2160);
  EXPECT_FALSE(c().m_othersSeparate);
  EXPECT_EQ(c().GetOutputStyle(), L"Numbered");

  // The count's bold is stored under the key as it was always spelt; the regular
  // spelling is not read.
  Common::CPrefBool stored(C::kSection, L"SBC_TermCounsBold", false);
  EXPECT_TRUE(static_cast<bool>(stored));
  (void)(Common::CPrefBool(C::kSection, L"SBC_TermCounsBold", false) = false);
  (void)(Common::CPrefBool(C::kSection, L"SBC_TermCountsBold", false) = true);
  c().Load();
  EXPECT_FALSE(c().m_termCountsBold);

  // A size without leading digits is 0.
  c().m_fontSize = L"x";
  EXPECT_EQ(c().FontSizeValue(), 0);
}

TEST_F(SubjectBibSettingsTest, AnEditedLayoutIsKeptInItsFileAndComesBackWithTheNextRun) {
  c().Load();
  const Ovalith::BibStyleRec original = c().m_layoutStyle;
  const std::int32_t indent = (original.bibliography.layout.indent + 1) % 5;
  const std::int32_t mode = original.bibliography.sort.sortMode == 2 ? 0 : 2;
  Ovalith::BibStyleRec edited = original;
  edited.bibliography.layout.indent = indent;
  edited.bibliography.sort.sortMode = mode;
  c().SetSBStyle(edited, false);
  c().m_layoutModified = true;
  c().Save();
  EXPECT_TRUE(std::filesystem::exists(C::LayoutStyleFile()));
  // Another run starts from the output style's own layout, then takes the edited one back.
  c().ResetDefaults();
  EXPECT_EQ(c().m_layoutStyle, original);
  c().Load();
  EXPECT_TRUE(c().m_layoutModified);
  EXPECT_EQ(c().m_layoutStyle.bibliography.layout.indent, indent);
  EXPECT_EQ(c().m_layoutStyle.bibliography.sort.sortMode, mode);
  // The layout's file gone: the output style's layout, and nothing claims an edit.
  std::filesystem::remove(C::LayoutStyleFile());
  c().Load();
  EXPECT_FALSE(c().m_layoutModified);
  EXPECT_EQ(c().m_layoutStyle, original);

  // Keeping the subject layout takes the other style's record with this one's layout parts.
  c().SetSBStyle(edited, false);
  c().SetOutputStyle(L"Numbered", true);
  EXPECT_EQ(c().m_layoutStyle.bibliography.layout.indent, indent);
  Ovalith::BibStyleRec numbered;
  ASSERT_TRUE(Ovalith::StyleUtils::GetStyleWithName(L"Numbered", numbered));
  EXPECT_EQ(c().m_layoutStyle.citation, numbered.citation);
  // A name no style has changes nothing.
  c().SetOutputStyle(L"No Such Style", false);
  EXPECT_EQ(c().GetOutputStyle(), L"Numbered");
}

TEST_F(SubjectBibSettingsTest, ThePageLayoutCarriesTheMarginsNumbersAndFont) {
  c().m_leftMargin = 720;
  c().m_rightMargin = 99999;  // past what a page takes: kept to its largest
  c().m_numberPages = true;
  c().m_firstPageNumber = 3;
  c().m_firstPageSpecial = false;
  c().m_pageNumberLocation = 0;
  c().m_pageNumberAlignment = 2;
  c().m_fontName = std::wstring(300, L'F');
  c().m_fontSize = L"14";
  PrintStream::PageLayout page;
  c().GetPageLayout(page);
  EXPECT_EQ(page.marginLeft, 720);
  EXPECT_EQ(page.marginRight, C::kMaxMargin);
  EXPECT_EQ(page.marginTop, 1440);
  EXPECT_TRUE(page.showPageNumbers);
  EXPECT_EQ(page.firstPageNumber, 3);
  EXPECT_FALSE(page.firstPageDifferent);
  EXPECT_EQ(page.pageNumberPosition, 0);
  EXPECT_EQ(page.pageNumberAlignment, 2);
  EXPECT_EQ(std::wstring(page.fontName).size(), C::kFontNameCapacity);
  EXPECT_EQ(page.fontSize, 14);
}

}  // namespace
