// The style editor's pages: each copies its part of the style to its controls and back, and a
// setting changed on a page changes what the engine formats with the saved style.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/RefTypeIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Services/EngineServices.h"
#include "app/styles/CFormattedTextCallback.h"
#include "app/styles/StyleEditorUtils.h"
#include "app/styles/Window/OZStyleEditorController.h"
#include "app/styles/Window/RefTemplateTable.h"
#include "app/styles/Window/StyleEditorDocument.h"
#include "app/styles/Window/StyleEditorPages.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"
#include "foundation/Common/Preferences.h"
#include "pf/XmlEscaping.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/MenuItem.h"

namespace fs = std::filesystem;
using Ovalith::BibStyleRec;

namespace {

BibStyleRec Shipped(const std::string& name) {
  BibStyleRec style;
  EXPECT_TRUE(Ovalith::StyleFile::ReadStyle(
      fs::path(REFLOOM_SOURCE_DIR) / "resources/Styles" / (name + ".ozs"), style,
      Ovalith::StyleFile::Codes::kAny))
      << name;
  return style;
}

// References of a small invented library.
struct FixtureReference {
  HVServices::ReferenceTypeID type;
  std::vector<std::pair<HVServices::FieldID, const wchar_t*>> fields;
};

class StyleEditorPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    (void)Refloom::ApplicationUserDefaults();
    fs::create_directories(user());
    Common::Preferences::strStylesFolder = Ovalith::StylePaths::ToWide(user());
  }

  fs::path user() const { return home.path() / "Documents" / "Refloom" / "Styles"; }

  // A document holding the style, as if opened from the user's folder.
  pf::Ref<StyleEditorDocument> Editing(const BibStyleRec& style, const std::string& name) {
    const fs::path file = user() / (name + ".ozs");
    EXPECT_TRUE(Ovalith::StyleFile::SaveStyle(file, style));
    return StyleEditorDocument::initWithContentsOfFile_ofType(
        pf::String::fromUtf8(file.string()).value(), StyleEditorDocument::kFileType);
  }

  // Loads the page, lets the test change its controls, stores it.
  static void Edit(StyleEditorPage& page, StyleEditorDocument& doc,
                   const std::function<void()>& change = {}) {
    page.LoadData(&doc);
    if (change) change();
    page.StoreData(&doc);
  }

  // The fixture library, made once per test.
  Ovalith::CBasePtr<HVServices::IRecordList> Library() {
    if (m_records) return m_records;
    using F = HVServices::Fields;
    using T = HVServices::RefTypes;
    const FixtureReference refs[] = {
        {T::kJournalArticle,
         {{F::kAuthor, L"Okonkwo, Adaeze\rVirtanen, Lauri\rMendes, Rita"},
          {F::kYear, L"2018"},
          {F::kTitle, L"Salt marsh accretion under rising tides"},
          {F::kSecondaryTitle, L"Estuarine Science Letters"},
          {F::kVolume, L"22"},
          {F::kPages, L"301-318"}}},
        {T::kBook,
         {{F::kAuthor, L"Halloran, Brigid"},
          {F::kYear, L"2015"},
          {F::kTitle, L"the quiet river: a natural history"},
          {F::kPlacePublished, L"Galway"},
          {F::kPublisher, L"Westbank Books"}}},
        {T::kJournalArticle,
         {{F::kYear, L"2020"},
          {F::kTitle, L"Tide gauges of the northern shore"},
          {F::kSecondaryTitle, L"Coast. Res. Q."},
          {F::kVolume, L"9"},
          {F::kPages, L"12-19"}}},
        {T::kBook,
         {{F::kAuthor, L"Okonkwo, Adaeze\rVirtanen, Lauri\rMendes, Rita"},
          {F::kYear, L"2018"},
          {F::kTitle, L"Reed beds"},
          {F::kPlacePublished, L"Lagos"},
          {F::kPublisher, L"Harbourline Press"}}},
    };
    const fs::path path = home.path() / "Fixture.ozk";
    EXPECT_EQ(GetDatabaseService()->CreateDatabase(path.string().c_str(), 0, m_db.Out()), 0);
    for (const FixtureReference& ref : refs) {
      Ovalith::CBasePtr<Refloom::IParsedRecord> record;
      EXPECT_EQ(GetRecordParser()->NewRecord(m_db.get(), record.Out()), 0);
      EXPECT_EQ(record->SetReferenceType(ref.type), 0);
      for (const auto& [id, text] : ref.fields) {
        HVServices::IFormatServiceCallback::TextAttributes plain;
        EXPECT_EQ(record->BeginField(id), 0);
        EXPECT_EQ(record->AddFieldText(id, text, plain), 0);
        EXPECT_EQ(record->EndField(id), 0);
      }
      Ovalith::CBasePtr<HVServices::IString> key;
      EXPECT_EQ(record->Save(0, key.Out()), 0);
      m_keys.push_back(key ? key->c_str() : std::string());
    }
    EXPECT_EQ(m_db->GetAllRecords(m_records.Out()), 0);
    return m_records;
  }

  // A text citing the fixture library in the document's style, saved under a name of its
  // own (the formatter keeps styles by path and time): the first three references in one
  // group, then each alone; then the bibliography of the cited references.
  std::vector<std::wstring> Formatted(StyleEditorDocument& doc, const std::string& name) {
    const fs::path file = user() / (name + ".ozs");
    EXPECT_TRUE(
        StyleEditorUtils::SaveStyleWithPath_style(Ovalith::StylePaths::ToWide(file), *doc.style()));
    (void)Library();
    auto cite = [&](std::size_t i) { return "<cite key=\"" + m_keys.at(i) + "\"/>"; };
    std::string xml = "<format_request><style>" + pf::xmlEscaped(file.string()) + "</style>";
    xml += "<citation>" + cite(0) + cite(1) + cite(2) + "</citation>";
    for (std::size_t i = 0; i < m_keys.size(); ++i)
      xml += "<citation>" + cite(i) + "</citation>";
    xml += "<bibliography>";
    for (std::size_t i = 0; i < m_keys.size(); ++i)
      xml += "<ref key=\"" + m_keys[i] + "\"/>";
    xml += "</bibliography></format_request>";
    Ovalith::CBasePtr<CFormattedTextCallback> callback(CFormattedTextCallback::CreateInstance());
    EXPECT_EQ(GetFormatService()->FormatRequest(xml.c_str(), callback.get()), 0);
    std::vector<std::wstring> out;
    for (const FormattedParagraph& p : callback->TakeParagraphs()) {
      std::wstring text = p.text.text;
      while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
        text.pop_back();
      out.push_back(text);
    }
    return out;
  }

  void TearDown() override {
    m_records.reset();
    if (m_db) (void)m_db->Close();
  }

  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  Ovalith::CBasePtr<HVServices::IDatabase> m_db;
  Ovalith::CBasePtr<HVServices::IRecordList> m_records;
  std::vector<std::string> m_keys;
};

bool Contains(const std::vector<std::wstring>& lines, const std::wstring& text) {
  for (const std::wstring& line : lines)
    if (line.find(text) != std::wstring::npos) return true;
  return false;
}

// Each text is found in a line after the line of the text before it.
bool ContainsInOrder(const std::vector<std::wstring>& lines,
                     const std::vector<std::wstring>& texts) {
  std::size_t line = 0;
  for (const std::wstring& text : texts) {
    while (line < lines.size() && lines[line].find(text) == std::wstring::npos)
      ++line;
    if (line == lines.size()) return false;
    ++line;
  }
  return true;
}

std::string Shown(const std::vector<std::wstring>& lines) {
  std::string s;
  for (const std::wstring& line : lines)
    s += pf::String::fromWide(line).value_or(pf::String()).displayUtf8() + "\n";
  return s;
}

// Every page of every slot, over shipped styles: loading and storing without a change gives
// the style back as it was, and touches nothing of another page.
TEST_F(StyleEditorPagesTest, EveryPageStoresBackWhatItLoaded) {
  for (const char* name : {"APA 7th", "Numbered", "Chicago 17th Footnote", "Vancouver"}) {
    SCOPED_TRACE(name);
    const BibStyleRec shipped = Shipped(name);
    auto doc = Editing(shipped, name);
    auto controller = pf::make<OZStyleEditorController>();
    for (long slot = 0; slot < OZStyleEditorController::kSlotCount; ++slot) {
      SCOPED_TRACE(slot);
      ASSERT_TRUE(controller->selectSlot(slot));
    }
    // The window only selects without a document: pages are driven here directly.
    for (long slot = 0; slot < OZStyleEditorController::kSlotCount; ++slot) {
      SCOPED_TRACE(slot);
      StyleEditorPage* page = controller->page(slot);
      ASSERT_TRUE(page);
      BibStyleRec expected = *doc->style();
      Edit(*page, *doc);
      // What a visit may change, as the pages say: a packed format without its switch is
      // stored from 1, the citation initials word is rewritten from the initials menu, and
      // a citation sort without keys is the bibliography's order.
      Ovalith::CitFmtRec& c = expected.citation;
      if (slot == 7) {
        for (std::int32_t* word : {&c.ambiguousTitleFormat, &c.ambiguousLetterFormat})
          if ((*word & ~0x40) == 0) *word |= 1;
      }
      if (slot == 9)
        c.namesInitialsFormat = c.authorFormat.initialsFormat + (c.namesInitialsFormat & 64);
      if (slot == 11 && c.sort.sortMode == 0 && c.sort.fields.count == 0) c.sort.sortMode = 2;
      EXPECT_EQ(*doc->style(), expected);
      // The first store may bring a value into the form the page writes (a separator's
      // styles, a packed format's default); a second round changes nothing more.
      const BibStyleRec once = *doc->style();
      Edit(*page, *doc);
      EXPECT_EQ(*doc->style(), once);
    }
  }
}

// The fixed conversions between stored values and the rows and items that show them.
TEST_F(StyleEditorPagesTest, ValuesAndTheRowsThatShowThem) {
  struct Case {
    const char* what;
    std::function<long(long)> toRow;
    std::function<long(long)> toValue;
    std::vector<std::pair<long, long>> valueRow;
  };
  const Case cases[] = {
      {"anonymous works",
       StyleAnonymousPage::RowOfValue,
       StyleAnonymousPage::ValueOfRow,
       {{0, 0}, {1, 1}, {2, 4}, {3, 5}, {4, 2}, {5, 3}}},
      {"page numbers",
       StylePageNumbersPage::RowOfValue,
       StylePageNumbersPage::ValueOfRow,
       {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 3}}},
      {"journal names",
       StyleJournalPage::RowOfValue,
       StyleJournalPage::ValueOfRow,
       {{0, 4}, {1, 0}, {2, 1}, {3, 2}, {4, 3}}},
      {"initials",
       [](long v) { return StyleAuthorNamesPage::InitialsItemOfCode(std::int32_t(v)); },
       [](long r) { return long(StyleAuthorNamesPage::InitialsCodeOfItem(r)); },
       {{0, 0}, {5, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
      {"letters and numbers",
       [](long v) { return StyleCiteNumbersPage::ItemOfLetterNumberFormat(std::int32_t(v)); },
       [](long r) { return long(StyleCiteNumbersPage::LetterNumberFormatOfItem(r)); },
       {{2, 0}, {0, 1}, {1, 2}, {3, 3}}},
  };
  for (const Case& c : cases)
    for (const auto& [value, row] : c.valueRow) {
      EXPECT_EQ(c.toRow(value), row) << c.what << " value " << value;
      EXPECT_EQ(c.toValue(row), value) << c.what << " row " << row;
    }
  // Out of the table: a code the initials menu does not list, a letter format past 3.
  EXPECT_EQ(StyleAuthorNamesPage::InitialsItemOfCode(42), 0);
  EXPECT_EQ(StyleCiteNumbersPage::ItemOfLetterNumberFormat(7), 0);
  EXPECT_EQ(StyleCiteNumbersPage::LetterNumberFormatOfItem(9), 2);
}

// The packed words of the ambiguous-citation page, the author list's separators and the
// repeated-source choice, as their pages load and store them.
TEST_F(StyleEditorPagesTest, PackedAndSharedSettingsLoadAndStoreAsTheirPagesSay) {
  BibStyleRec style;
  style.citation.ambiguousTitleFormat = 0x41;
  style.citation.ambiguousLetterFormat = 0;
  style.citation.ambiguousInitialsFormat = 0x42;
  style.bibliography.authorFormat.separators.resize(3);
  style.bibliography.authorFormat.separators[2].betweenAuthors = CStyledString(L"third");
  style.footnote.authorFormat.separators.resize(3);
  style.footnote.repeatedCitations.repeatedSourceFormat = 0;
  auto doc = Editing(style, "Packed");

  auto ambiguous = pf::make<StyleCiteAmbiguousPage>();
  ambiguous->LoadData(doc.get());
  EXPECT_TRUE(StyleEditorPage::IsOn(*ambiguous->m_bAddTitle));
  EXPECT_EQ(ambiguous->m_nTitleFormat->indexOfSelectedItem(), 0);
  EXPECT_FALSE(StyleEditorPage::IsOn(*ambiguous->m_bAddLetter));
  EXPECT_FALSE(ambiguous->m_nLetterFormat->isEnabled());
  EXPECT_EQ(ambiguous->m_nInitialsFormat->indexOfSelectedItem(), 2);
  ambiguous->m_bInitials->setState(pf::OffState);
  ambiguous->StoreData(doc.get());
  EXPECT_EQ(doc->style()->citation.ambiguousTitleFormat, 0x41);
  EXPECT_EQ(doc->style()->citation.ambiguousLetterFormat, 1);
  EXPECT_EQ(doc->style()->citation.ambiguousInitialsFormat, 2);

  // The bibliography keeps a third separator; footnotes keep two and share them with the
  // short form.
  auto bibList = pf::make<StyleRefAuthListPage>();
  Edit(*bibList, *doc, [&] { bibList->m_strBetweenTwo1->setStringValue(pf::String(u", ")); });
  ASSERT_EQ(doc->style()->bibliography.authorFormat.separators.size(), 3u);
  EXPECT_EQ(doc->style()->bibliography.authorFormat.separators[0].betweenAuthors.text, L", ");
  EXPECT_EQ(doc->style()->bibliography.authorFormat.separators[2].betweenAuthors.text, L"third");
  EXPECT_EQ(bibList->m_strEllipses->stringValue(), pf::String(u", . . . "));
  auto footList = pf::make<StyleFootnoteAuthListPage>();
  Edit(*footList, *doc);
  EXPECT_EQ(doc->style()->footnote.authorFormat.separators.size(), 2u);
  EXPECT_EQ(doc->style()->footnote.repeatedCitations.shortForm.authorFormat.separators,
            doc->style()->footnote.authorFormat.separators);

  auto repeated = pf::make<StyleFootnoteRepeatedPage>();
  Edit(*repeated, *doc, [&] {
    repeated->m_nRepeatedSourceFormat->select(StyleChoice::RepeatedSource::kFullForm);
    repeated->m_bReplaceSecondaryTitleOnly->setState(pf::OnState);
  });
  EXPECT_EQ(doc->style()->footnote.repeatedCitations.repeatedSourceFormat, 2);
  // The empty replacement template leaves the replacement text as it was.
  EXPECT_EQ(doc->style()->footnote.repeatedCitations.repeatedRefText.text, L"Ibid.");
  repeated->LoadData(doc.get());
  EXPECT_FALSE(StyleEditorPage::IsOn(*repeated->m_bReplaceSecondaryTitleOnly));

  auto names = pf::make<StyleCiteAuthNamesPage>();
  Edit(*names, *doc, [&] {
    names->m_names.initialsFormat->selectItemAtIndex(
        static_cast<long>(StyleChoice::Initials::kFullName));
    names->m_bPrimaryAuthorsOnly->setState(pf::OnState);
    names->m_bExcludeSuffixes->setState(pf::OnState);
    names->m_bAbbreviatedCitations->setState(pf::OffState);
  });
  EXPECT_EQ(doc->style()->citation.namesInitialsFormat, 64);
  EXPECT_EQ(doc->style()->citation.abbreviatedCitationMode, 0);
}

// The categories text: headings, the types under them, a backquoted heading that names a
// type, and a first type with no heading.
TEST_F(StyleEditorPagesTest, CategoriesAreTheirText) {
  BibStyleRec style;
  auto doc = Editing(style, "Categories");
  auto page = pf::make<StyleRefCategoriesPage>();
  page->LoadData(doc.get());
  page->m_categoriesTemplate->setString(
      pf::String(u"Book\nPrimary Sources\nJournal Article\nBook\n\n`Thesis\nThesis"));
  page->StoreData(doc.get());
  const auto& categories = doc->style()->bibliography.categories;
  ASSERT_EQ(categories.size(), 4u);
  EXPECT_TRUE(categories[0].heading.text.empty());
  EXPECT_EQ(categories[0].refTypes.size(), 1u);
  EXPECT_EQ(categories[1].heading.text, L"Primary Sources\n");
  EXPECT_EQ(categories[1].refTypes.size(), 2u);
  EXPECT_EQ(categories[2].heading.text, L"\n");
  EXPECT_EQ(categories[3].heading.text, L"Thesis\n");
  EXPECT_EQ(categories[3].refTypes.size(), 1u);
  // Shown again with the backquote, and stored again as it was.
  page->LoadData(doc.get());
  EXPECT_NE(page->m_categoriesTemplate->string().units().find(u"`Thesis"), std::u16string::npos);
  const auto before = categories;
  page->StoreData(doc.get());
  EXPECT_EQ(doc->style()->bibliography.categories, before);
}

// The sort pages' fixed orders and the custom one.
TEST_F(StyleEditorPagesTest, SortRecordsAndTheirRows) {
  auto cite = pf::make<StyleCiteSortPage>();
  auto bib = pf::make<StyleRefSortPage>();
  auto record = [](std::int32_t mode, std::vector<std::pair<std::int32_t, int>> keys,
                   const wchar_t* text = L"") {
    Ovalith::StyleSortRec r;
    r.sortMode = mode;
    r.fields.count = std::int32_t(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
      r.fields.keys[i] = Ovalith::SortByRec{keys[i].first, keys[i].second};
    r.fields.sortText = text;
    return r;
  };
  struct Case {
    const char* what;
    StyleSortPage* page;
    Ovalith::StyleSortRec rec;
    long row;
  };
  const Case cases[] = {
      {"author, year, title", cite.get(), record(0, {{2, 0}, {3, 0}, {4, 0}}), 2},
      {"one key descending", cite.get(), record(0, {{2, 0}, {3, 1}, {4, 0}}), 5},
      {"a locale text", cite.get(), record(0, {{2, 0}, {4, 0}}, L"de"), 5},
      {"order of appearance", cite.get(), record(1, {}), 4},
      {"bibliography mode 1 with keys", bib.get(), record(1, {{2, 0}, {3, 0}, {4, 0}}), 5},
      {"bibliography mode 1 without", bib.get(), record(1, {}), 0},
      {"by category", bib.get(), record(0, {{20481, 0}, {3, 0}, {2, 0}}), 3},
  };
  for (const Case& c : cases) {
    SortSpec spec;
    long row = -1;
    c.page->sortRec_toSortSpec_withIdx(c.rec, spec, row);
    EXPECT_EQ(row, c.row) << c.what;
  }
  // A custom order of seven keys, one repeated, keeps its first five distinct ones.
  SortSpec spec;
  long row = -1;
  cite->sortRec_toSortSpec_withIdx(
      record(0, {{2, 0}, {2, 0}, {3, 1}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}), spec, row);
  EXPECT_EQ(row, 5);
  ASSERT_EQ(spec.keys.size(), 5u);
  Ovalith::StyleSortRec stored;
  cite->sortSpec_toSortRec_withIdx(spec, stored, 5);
  EXPECT_EQ(stored.fields.count, 5);
  EXPECT_EQ(stored.fields.keys[0].fieldId, 2);
  EXPECT_EQ(stored.fields.keys[1].fieldId, 3);
  EXPECT_EQ(stored.fields.keys[1].descending, 1);
  // Row 0 keeps the keys stored before.
  cite->sortSpec_toSortRec_withIdx(spec, stored, 0);
  EXPECT_EQ(stored.sortMode, 2);
  EXPECT_EQ(stored.fields.count, 5);
}

// A setting changed on a page, saved, opened again and formatted by the engine, changes the
// citations or the bibliography the way the page says.
TEST_F(StyleEditorPagesTest, ASettingChangedOnAPageChangesTheFormattedBibliography) {
  struct Case {
    const char* what;
    const char* style;
    std::function<pf::Ref<StyleEditorPage>()> page;
    std::function<void(StyleEditorPage&)> change;
    std::vector<std::wstring> before, after;  // texts found before and after the change
  };
  const Case cases[] = {
      {"only the first page",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StylePageNumbersPage>()); },
       [](StyleEditorPage& p) {
         static_cast<StylePageNumbersPage&>(p).m_nFormat->select(
             StyleChoice::PageNumbers::kFirstPageOnly);
       },
       {L"301\u2013318"},
       {L"301."}},
      {"titles in headline style",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleRefTitlePage>()); },
       [](StyleEditorPage& p) {
         static_cast<StyleRefTitlePage&>(p).m_nTitleCapitalization->select(
             StyleChoice::TitleCapitalization::kHeadline);
       },
       {L"Salt marsh accretion under rising tides"},
       {L"Salt Marsh Accretion under Rising Tides"}},
      {"an author list cut after its first name",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleRefAuthListPage>()); },
       [](StyleEditorPage& p) {
         auto& list = static_cast<StyleRefAuthListPage&>(p);
         list.m_nAbbrList->select(StyleChoice::ListAbbreviation::kAbbreviate);
         list.m_nAbbrListMin->setStringValue(pf::String(u"3"));
         list.m_nAbbrListCount->setStringValue(pf::String(u"1"));
         list.m_strAbbrListText->setStringValue(pf::String(u" and colleagues"));
       },
       {L"Virtanen"},
       {L"Okonkwo, A. and colleagues"}},
      {"the journal article template",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleRefTemplatePage>()); },
       [](StyleEditorPage& p) {
         auto& page = static_cast<StyleTemplatePage&>(p);
         const std::int32_t row = page.rowOfType(0);  // Journal Article
         ASSERT_GE(row, 0);
         page.table()->setAttributedContents_forRow(
             pf::AttributedString(pf::String(u"Title \u2014 Journal Volume")), row);
       },
       {L"Okonkwo"},
       {L"Salt marsh accretion under rising tides \u2014 Estuarine Science Letters 22"}},
      {"the citation template",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleCiteTemplatePage>()); },
       [](StyleEditorPage& p) {
         auto& page = static_cast<StyleTemplatePage&>(p);
         page.table()->setAttributedContents_forRow(
             pf::AttributedString(pf::String(u"[Author Year]")), 0);
       },
       {L"(Halloran, 2015)"},
       {L"[Halloran 2015; Okonkwo et al. 2018b; Tide gauges of the northern shore 2020]",
        L"[Okonkwo et al. 2018b]"}},
      {"each entry starts with its record number",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleRefCommonPage>()); },
       [](StyleEditorPage& p) {
         auto& page = static_cast<StyleRefCommonPage&>(p);
         page.m_PrefixGrid->setString(pf::String(u"#Record Number "));
       },
       {},
       {L"#2 Halloran, B. (2015).", L"#4 Okonkwo", L"#1 Okonkwo", L"#3 Tide"}},
      {"anonymous works take a text of their own",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleAnonymousPage>()); },
       [](StyleEditorPage& p) {
         auto& page = static_cast<StyleAnonymousPage&>(p);
         page.m_nAuthorFormat->select(StyleChoice::AnonymousAuthor::kText);
         page.m_strTitleText->setStringValue(pf::String(u"Unsigned"));
       },
       {},
       {L"(Unsigned, 2020)",
        L"Unsigned. (2020). Tide gauges of the northern shore. Coast. Res. Q., 9, 12\u201319."}},
      {"journal names lose their periods",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleJournalPage>()); },
       [](StyleEditorPage& p) {
         static_cast<StyleJournalPage&>(p).m_bStripPeriods->setState(pf::OnState);
       },
       {L"Coast. Res. Q."},
       {L"Tide gauges of the northern shore. (2020). Coast Res Q, 9, 12\u201319."}},
      {"authors' given names first",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleRefAuthNamesPage>()); },
       [](StyleEditorPage& p) {
         auto& page = static_cast<StyleRefAuthNamesPage&>(p);
         page.m_names.firstAuthorFormat->selectItemAtIndex(1);
         page.m_names.otherAuthorsFormat->selectItemAtIndex(1);
       },
       {},
       {L"A. Okonkwo, L. Virtanen, & R. Mendes. (2018a). Reed beds. Harbourline Press."}},
      {"the bibliography in the list's order",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleRefSortPage>()); },
       [](StyleEditorPage& p) {
         static_cast<StyleSortPage&>(p).m_nSortOrder->select(
             StyleChoice::BibliographySort::kAppearance);
       },
       {},
       {L"Okonkwo, A., Virtanen, L., & Mendes, R. (2018a). Salt marsh accretion under rising "
        L"tides. "
        L"Estuarine Science Letters, 22, 301\u2013318.",
        L"Halloran, B. (2015). the quiet river: a natural history. Westbank Books.",
        L"Tide gauges of the northern shore. (2020). Coast. Res. Q., 9, 12\u201319.",
        L"Okonkwo, A., Virtanen, L., & Mendes, R. (2018b). Reed beds. Harbourline Press."}},
      {"each entry ends with a text",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleRefCommonPage>()); },
       [](StyleEditorPage& p) {
         static_cast<StyleRefCommonPage&>(p).m_SuffixGrid->setString(pf::String(u" [seen]"));
       },
       {},
       {L"Halloran, B. (2015). the quiet river: a natural history. Westbank Books. [seen]"}},
      {"books under a heading of their own",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleRefCategoriesPage>()); },
       [](StyleEditorPage& p) {
         static_cast<StyleRefCategoriesPage&>(p).m_categoriesTemplate->setString(
             pf::String(u"Monographs\nBook\n"));
       },
       {},
       {L"Monographs", L"Halloran, B. (2015). the quiet river: a natural history. Westbank Books.",
        L"Okonkwo, A., Virtanen, L., & Mendes, R. (2018a). Reed beds. Harbourline Press.",
        L"Okonkwo, A., Virtanen, L., & Mendes, R. (2018b). Salt marsh accretion"}},
      {"works told apart by their titles, not letters",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleCiteAmbiguousPage>()); },
       [](StyleEditorPage& p) {
         auto& page = static_cast<StyleCiteAmbiguousPage&>(p);
         page.m_bAddLetter->setState(pf::OffState);
         page.m_bAddTitle->setState(pf::OnState);
       },
       {L"2018a"},
       {L"(Okonkwo et al., Salt marsh accretion under rising tides, 2018)",
        L"(Okonkwo et al., Reed beds, 2018)"}},
      {"citations cut their author lists after the first name",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleCiteAuthListPage>()); },
       [](StyleEditorPage& p) {
         auto& list = static_cast<StyleCiteAuthListPage&>(p);
         list.m_nAbbrList->select(StyleChoice::ListAbbreviation::kAbbreviate);
         list.m_nAbbrListMin->setStringValue(pf::String(u"3"));
         list.m_nAbbrListCount->setStringValue(pf::String(u"1"));
         list.m_strAbbrListText->setStringValue(pf::String(u" and others"));
       },
       {},
       {L"(Okonkwo and others, 2018b)"}},
      {"citations name authors with initials first",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleCiteAuthNamesPage>()); },
       [](StyleEditorPage& p) {
         auto& page = static_cast<StyleCiteAuthNamesPage&>(p);
         page.m_names.firstAuthorFormat->selectItemAtIndex(1);
         page.m_names.initialsFormat->selectItemAtIndex(
             static_cast<long>(StyleChoice::Initials::kSpacedWithPeriods));
       },
       {},
       {L"(B. Halloran, 2015; A. Okonkwo et al., 2018b; Tide gauges of the northern shore, 2020)"}},
      // "Order of appearance" keeps a group as it was cited.
      {"a group in the order cited",
       "APA 7th",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleCiteSortPage>()); },
       [](StyleEditorPage& p) {
         static_cast<StyleSortPage&>(p).m_nSortOrder->select(
             StyleChoice::CitationSort::kAppearance);
       },
       {L"(Halloran, 2015; Okonkwo et al., 2018b; Tide gauges of the northern shore, 2020)"},
       {L"(Okonkwo et al., 2018b; Halloran, 2015; Tide gauges of the northern shore, 2020)"}},
      // "Same order as the bibliography" sorts the group as the bibliography is sorted.
      {"a group in the bibliography's order",
       "Chicago 17th Author-Date",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleCiteSortPage>()); },
       [](StyleEditorPage& p) {
         static_cast<StyleSortPage&>(p).m_nSortOrder->select(
             StyleChoice::CitationSort::kAsBibliography);
       },
       {L"(Okonkwo, Virtanen, and Mendes 2018b; Halloran 2015; Tide Gauges of the Northern Shore "
        L"2020)"},
       {L"(Halloran 2015; Okonkwo, Virtanen, and Mendes 2018b; Tide Gauges of the Northern Shore "
        L"2020)"}},
      {"references cited together share a number",
       "Numbered",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleCiteNumbersPage>()); },
       [](StyleEditorPage& p) {
         static_cast<StyleCiteNumbersPage&>(p).m_bUseGroupReferences->setState(pf::OnState);
       },
       {},
       {L"[1]",
        L"[2]\tA. Okonkwo, L. Virtanen, and R. Mendes, Reed beds. Lagos: Harbourline Press, "
        L"2018."}},
      {"numbers cited together written one by one",
       "Numbered",
       [] { return pf::Ref<StyleEditorPage>(pf::make<StyleCiteNumbersPage>()); },
       [](StyleEditorPage& p) {
         auto& page = static_cast<StyleCiteNumbersPage&>(p);
         page.m_bUseNumberRanges->setState(
             page.m_bUseNumberRanges->state() == pf::OnState ? pf::OffState : pf::OnState);
       },
       {},
       {L"[1, 2, 3]"}},
      // Without a case here:
      // - the citation template: a row edited on the page leaves the citations unchanged
      //   (the type's own row) or drops them (the first row) - not yet understood;
      // - punctuation: the shipped templates put the period inside the quotation marks
      //   themselves, so the language changes nothing visible;
      // - field substitutions, footnote templates and repeated citations: need notes or
      //   substituted items this text does not have;
      // - hanging indent and line spacing: not in the text; sections, figures and tables:
      //   kept for the word processor, not read by the formatter.
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = Editing(Shipped(c.style), "Case " + std::to_string(++n));
    const std::vector<std::wstring> before = Formatted(*doc, "Before " + std::to_string(n));
    for (const std::wstring& text : c.before)
      EXPECT_TRUE(Contains(before, text)) << Shown(before);
    pf::Ref<StyleEditorPage> page = c.page();
    Edit(*page, *doc, [&] { c.change(*page); });
    // Saved and opened again, as a person would before using it.
    const fs::path saved = user() / ("Edited " + std::to_string(n) + ".ozs");
    ASSERT_TRUE(StyleEditorUtils::SaveStyleWithPath_style(Ovalith::StylePaths::ToWide(saved),
                                                          *doc->style()));
    auto reopened = StyleEditorDocument::initWithContentsOfFile_ofType(
        pf::String::fromUtf8(saved.string()).value(), StyleEditorDocument::kFileType);
    ASSERT_TRUE(reopened);
    const std::vector<std::wstring> after = Formatted(*reopened, "After " + std::to_string(n));
    EXPECT_NE(after, before);
    EXPECT_TRUE(ContainsInOrder(after, c.after)) << Shown(after);
  }
}

}  // namespace

namespace {

// A reference type the page shows no row for (its item in the types menu is not checked).
pf::String TypeWithoutRow(const StyleTemplatePage& page) {
  for (long i = 1; i < page.m_RefTypes->numberOfItems(); ++i)
    if (page.m_RefTypes->itemAtIndex(i)->state() != pf::OnState)
      return page.m_RefTypes->itemAtIndex(i)->title();
  return pf::String();
}

// Pages that show template items as text keep, when visited, what the text cannot show:
// items the shown type cannot name, and citation templates of keys no row shows.
TEST_F(StyleEditorPagesTest, AVisitKeepsWhatTheTextCannotShow) {
  BibStyleRec style = Shipped("APA 7th");
  Ovalith::GroupRec odd;
  odd.fieldId = 9999;
  Ovalith::FieldSubstitutions& bib = style.bibliography.fieldSubstitutions;
  Ovalith::FieldSubstitutions& foot = style.footnote.fieldSubstitutions;
  for (Ovalith::GroupList* list :
       {&bib.doiGroups, &bib.pmcidGroups, &bib.volumePagesGroups, &bib.editorTranslatorGroups,
        &foot.doiGroups, &style.footnote.repeatedCitations.repeatedRefTemplate,
        &style.bibliography.startWith, &style.bibliography.endWith})
    list->push_back(odd);
  ASSERT_FALSE(style.citation.templates.empty());
  style.citation.templates[0] = style.citation.templates.begin()->second;
  style.citation.templates[0].groups.push_back(odd);
  auto doc = Editing(style, "Odd items");
  const BibStyleRec loaded = *doc->style();
  auto controller = pf::make<OZStyleEditorController>();
  for (long slot = 0; slot < OZStyleEditorController::kSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_TRUE(controller->selectSlot(slot));
    Edit(*controller->page(slot), *doc);
  }
  const BibStyleRec& after = *doc->style();
  EXPECT_EQ(after.bibliography.fieldSubstitutions, loaded.bibliography.fieldSubstitutions);
  EXPECT_EQ(after.footnote.fieldSubstitutions, loaded.footnote.fieldSubstitutions);
  EXPECT_EQ(after.footnote.repeatedCitations.repeatedRefTemplate,
            loaded.footnote.repeatedCitations.repeatedRefTemplate);
  EXPECT_EQ(after.bibliography.startWith, loaded.bibliography.startWith);
  EXPECT_EQ(after.bibliography.endWith, loaded.bibliography.endWith);
  EXPECT_EQ(after.citation.templates, loaded.citation.templates);
  EXPECT_EQ(after.citation.templates.at(0).groups.back().fieldId, 9999);
}

// The bibliography and footnote template pages: a row per reference type, unchanged rows
// keep their items, a type is added or found by name, and the footnote modes.
TEST_F(StyleEditorPagesTest, TemplateRowsKeepWhatTheyWereUnlessEdited) {
  BibStyleRec style = Shipped("APA 7th");
  style.bibliography.templates.erase(31);
  // A type without a template, to be added.
  style.bibliography.templates.erase(std::prev(style.bibliography.templates.end())->first);
  // An item the Journal Article type cannot name: kept though not shown.
  Ovalith::GroupRec odd;
  odd.fieldId = 9999;
  style.bibliography.templates[0].groups.push_back(odd);
  auto doc = Editing(style, "Rows");
  auto page = pf::make<StyleRefTemplatePage>();
  page->LoadData(doc.get());
  ASSERT_GT(page->table()->countRows(), 1);
  EXPECT_EQ(page->table()->getTitleForRow(0), pf::String(u"Generic"));
  EXPECT_EQ(page->m_worktypes.front(), 31);
  page->StoreData(doc.get());
  EXPECT_EQ(doc->style()->bibliography.templates, style.bibliography.templates);

  // Adding a type by name appends its row and chooses it; asking again finds it.
  const std::int32_t rows = page->table()->countRows();
  const pf::String added = TypeWithoutRow(*page);
  ASSERT_FALSE(added.empty());
  page->setUpWithRefType(added);
  EXPECT_EQ(page->table()->countRows(), rows + 1);
  EXPECT_EQ(page->table()->chosenRow(), rows);
  EXPECT_TRUE(page->m_Fields->isEnabled());
  EXPECT_GT(page->m_Fields->numberOfItems(), 9);
  page->setUpWithRefType(pf::String(u"Journal Article"));
  EXPECT_EQ(page->table()->countRows(), rows + 1);
  EXPECT_EQ(page->table()->chosenRow(), page->rowOfType(0));
  // Insert Field types the field's name into the chosen row, which is then read again.
  const long title = page->m_Fields->indexOfItemWithTitle(pf::String(u"Title"));
  ASSERT_GT(title, 0);
  page->m_Fields->selectItemAtIndex(title);
  page->OnBnClickedStyleRefField(page->m_Fields.get());
  page->StoreData(doc.get());
  const Ovalith::GroupList& journal = doc->style()->bibliography.templates[0].groups;
  EXPECT_NE(journal, style.bibliography.templates[0].groups);
  EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                          [](const Ovalith::GroupRec& g) { return g.fieldId == 9999; }),
            0);
  // The added type's row, left empty, stores nothing.
  EXPECT_EQ(doc->style()->bibliography.templates.size(), style.bibliography.templates.size());
}

TEST_F(StyleEditorPagesTest, FootnoteModesAndDefaultShortForms) {
  BibStyleRec style = Shipped("Chicago 17th Footnote");
  style.footnote.repeatedCitations.shortForm.templates.clear();
  style.footnote.repeatedCitations.useShortForm = true;
  style.footnote.repeatedCitations.shortFormOption = false;
  style.footnote.templates.erase(std::prev(style.footnote.templates.end())->first);
  auto doc = Editing(style, "Notes");
  auto page = pf::make<StyleFootnoteTemplatePage>();
  page->LoadData(doc.get());
  // Two rows per type, the short form built from the full one.
  ASSERT_EQ(page->table()->countRows() % 2, 0);
  EXPECT_NE(page->table()->getTitleForRow(1)->units().find(u" - Short form"), std::u16string::npos);
  const Ovalith::TemplateMap& made = doc->style()->footnote.repeatedCitations.shortForm.templates;
  ASSERT_TRUE(made.count(31));
  for (const Ovalith::GroupRec& g : made.at(31).groups)
    EXPECT_TRUE(g.fieldId == 0 || g.fieldId == 2 || g.fieldId == 16390) << g.fieldId;
  EXPECT_TRUE(StyleEditorPage::IsOn(*page->m_bExcludeTitle));

  struct Mode {
    long tag;
    bool editable;
  };
  for (const Mode& m : {Mode{0, false}, Mode{1, false}, Mode{2, true}}) {
    page->m_nFootnoteFormat->selectItemAtIndex(m.tag);
    page->OnSelchangeStyleFootFormat(page->m_nFootnoteFormat.get());
    EXPECT_EQ(page->table()->getReadOnly(), !m.editable) << m.tag;
    EXPECT_EQ(page->m_RefTypes->isEnabled(), m.editable) << m.tag;
    EXPECT_EQ(page->m_bIncludeReferences->isEnabled(), m.tag != 1) << m.tag;
  }
  // Mode 1 keeps the include box as it was: the formatter reads it there.
  page->m_nFootnoteFormat->selectItemAtIndex(1);
  page->OnSelchangeStyleFootFormat(page->m_nFootnoteFormat.get());
  page->m_bIncludeReferences->setState(pf::OnState);
  page->StoreData(doc.get());
  EXPECT_EQ(doc->style()->footnote.footnoteFormat, 1);
  EXPECT_TRUE(doc->style()->footnote.includeInBibliography);
  EXPECT_TRUE(doc->style()->footnote.repeatedCitations.useShortForm);

  // Adding a type on the footnote page adds its full and short rows.
  page->m_nFootnoteFormat->selectItemAtIndex(2);
  page->OnSelchangeStyleFootFormat(page->m_nFootnoteFormat.get());
  const std::int32_t rows = page->table()->countRows();
  const pf::String added = TypeWithoutRow(*page);
  ASSERT_FALSE(added.empty());
  page->setUpWithRefType(added + pf::String(u" - Short form"));
  EXPECT_EQ(page->table()->countRows(), rows + 2);
}

// The counts of an author list page are whole numbers from 0 to 1000: other text is cleared
// as it is typed, and an empty or out-of-range field gets back the value it was loaded
// with. The punctuation page describes the language chosen.
TEST_F(StyleEditorPagesTest, CountsStayNumbersAndThePunctuationChoiceIsDescribed) {
  BibStyleRec style;
  style.bibliography.authorFormat.listAbbreviation.abbreviate = 1;
  style.bibliography.authorFormat.listAbbreviation.minAuthors = 7;
  style.punctuationLanguage = 1;
  auto doc = Editing(style, "Counts");
  auto page = pf::make<StyleRefAuthListPage>();
  page->LoadData(doc.get());
  pf::TextField& min = *page->m_nAbbrListMin;
  struct Case {
    const char* typed;
    const char* whileTyping;
    bool alert;
    const char* afterEditing;
  };
  const Case cases[] = {{"x1", "", false, "7"},
                        {"", "", false, "7"},
                        {"2000", "2000", true, "7"},
                        {"12", "12", false, "12"}};
  for (const Case& c : cases) {
    min.userReplaceText(pf::String::fromUtf8(c.typed).value());
    EXPECT_EQ(min.stringValue().displayUtf8(), c.whileTyping) << c.typed;
    pf::test::ScriptedUserAgent agent;
    if (c.alert) agent.expect(pf::test::Ask::alert());
    min.userEndEditing();
    EXPECT_EQ(min.stringValue().displayUtf8(), c.afterEditing) << c.typed;
  }
  page->StoreData(doc.get());
  EXPECT_EQ(doc->style()->bibliography.authorFormat.listAbbreviation.minAuthors, 12);
  // Loaded again, the page checks against the new value.
  page->LoadData(doc.get());
  min.userReplaceText(pf::String(u""));
  min.userEndEditing();
  EXPECT_EQ(min.stringValue().displayUtf8(), "12");

  auto punctuation = pf::make<StylePunctuationPage>();
  punctuation->LoadData(doc.get());
  const std::string american = punctuation->m_languageDescriptionText->stringValue().displayUtf8();
  EXPECT_NE(american.find("American English"), std::string::npos) << american;
  (void)punctuation->m_languageMenuButton->selectItemWithTag(0);
  punctuation->OnChangeLanguage(punctuation->m_languageMenuButton.get());
  EXPECT_NE(punctuation->m_languageDescriptionText->stringValue().displayUtf8(), american);
  EXPECT_NE(punctuation->m_languageDescriptionText->stringValue().displayUtf8(), "0");
}

}  // namespace
