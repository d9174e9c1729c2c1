#include <gtest/gtest.h>

#include "formats/stylefile/StyleDerivations.h"
#include "formats/stylefile/StyleFieldNumbers.h"
#include "formats/stylefile/StyleQuotes.h"
#include "formats/stylefile/tests/StyleTestSupport.h"

using namespace Ovalith;
using stylefile_test::RawWriter;
using stylefile_test::ReadBytes;
using stylefile_test::RoundTrip;
using stylefile_test::Styled;

namespace {

const std::wstring kNbsp(1, 0x00A0);

GroupRec Item(std::int32_t field, const std::wstring& prefix = L"",
              const std::wstring& suffix = L"", bool linked = false) {
  GroupRec g;
  g.fieldId = field;
  g.prefix = Styled(prefix);
  g.suffix = Styled(suffix);
  g.linked = linked;
  return g;
}

}  // namespace

TEST(StyleQuotes, LastFourBackquotesAreHiddenAndShownAgain) {
  const CStyledString original = Styled(L"`a`b`c`d`e");
  CStyledString text = original;
  std::vector<std::uint16_t> positions;
  HideQuotes(text, positions);
  EXPECT_EQ(text.text, L"`abcde");
  EXPECT_EQ(positions, (std::vector<std::uint16_t>{3, 5, 7, 9}));
  ShowQuotes(text, positions);
  EXPECT_EQ(text, original);
  // Positions that do not fit the text are passed over.
  CStyledString shortText = Styled(L"ab");
  ShowQuotes(shortText, {0, 9});
  EXPECT_EQ(shortText.text, L"ab");
}

TEST(StyleDerivations, AuthorYearTemplate) {
  CitFmtRec c;
  c.templates[31] = {31, {Item(StyleFields::kAuthor, L"("), Item(StyleFields::kYear, L"", L")")}};
  DeriveAuthorYearTemplate(c);
  const GroupList& items = c.authorYearTemplates.at(31).groups;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].fieldId, StyleFields::kAuthor);
  EXPECT_TRUE(items[0].prefix.IsEmpty());
  EXPECT_EQ(items[0].suffix.text, kNbsp + L"(");
  EXPECT_EQ(items[1], c.templates.at(31).groups[1]);

  CitFmtRec plain;
  plain.templates[31] = {31, {Item(StyleFields::kAuthor), Item(StyleFields::kYear, L" (", L")")}};
  DeriveAuthorYearTemplate(plain);
  EXPECT_EQ(plain.authorYearTemplates.at(31), plain.templates.at(31));

  // A template whose author item quotes literal text keeps the quotes in the new suffix.
  CitFmtRec quoted;
  GroupRec author = Item(StyleFields::kAuthor, L"[see ");
  author.prefixQuotes = {1};
  quoted.templates[31] = {31, {author}};
  DeriveAuthorYearTemplate(quoted);
  const GroupRec& lead = quoted.authorYearTemplates.at(31).groups.at(0);
  EXPECT_EQ(lead.suffix.text, kNbsp + L"[see ");
  EXPECT_EQ(lead.suffixQuotes, (std::vector<std::uint16_t>{2}));
}

TEST(StyleDerivations, AuthorYearSeparators) {
  CitFmtRec c;
  c.authorYearBeforeLast2 = Styled(L"kept");
  c.authorFormat.separators = {{1, 3, Styled(L", "), Styled(L", & ")}};
  DeriveAuthorYearSeparators(c);
  EXPECT_EQ(c.authorYearBeforeLast1.text, L", and ");
  EXPECT_EQ(c.authorYearBeforeLast2.text, L"kept");
}

TEST(StyleDerivations, RepeatedCitationTemplate) {
  struct Case {
    const char* what;
    std::int32_t footnoteFormat;
    GroupRec pages;
    std::wstring prefix;
    std::wstring suffix;
  };
  const std::vector<Case> cases = {
      {"pages without brackets", 2, Item(StyleFields::kPages, L", pp. "), L"," + kNbsp + L"pp. ",
       L""},
      {"pages in parentheses", 2, Item(StyleFields::kPages, L" (p. ", L")"), L"," + kNbsp + L"(p. ",
       L")"},
      {"pages in brackets", 2, Item(StyleFields::kPages, L" [", L"]"), L"," + kNbsp + L"[", L"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BibStyleRec s;
    s.footnote.footnoteFormat = c.footnoteFormat;
    s.footnote.templates[31] = {31, {Item(StyleFields::kAuthor), c.pages}};
    DeriveRepeatedCitationTemplate(s);
    const GroupList& t = s.footnote.repeatedCitations.repeatedRefTemplate;
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].prefix.text, L"Ibid.");
    EXPECT_EQ(t[1].fieldId, StyleFields::kPages);
    EXPECT_TRUE(t[1].linked);
    EXPECT_EQ(t[1].prefix.text, c.prefix);
    EXPECT_EQ(t[1].suffix.text, c.suffix);
    EXPECT_EQ(t[2].prefix.text, L".");
    EXPECT_TRUE(t[2].linked);
  }
  // Format 1 uses no templates: Ibid. alone. Format 0 takes the bibliography's.
  BibStyleRec neither;
  neither.footnote.templates[31] = {31, {Item(StyleFields::kPages, L", ")}};
  DeriveRepeatedCitationTemplate(neither);
  EXPECT_EQ(neither.footnote.repeatedCitations.repeatedRefTemplate.size(), 1u);
  BibStyleRec fromBibliography;
  fromBibliography.footnote.footnoteFormat = 0;
  fromBibliography.bibliography.templates[31] = {
      31, {Item(FieldIDs::kCitedPages, L": "), Item(StyleFields::kPages, L", ")}};
  DeriveRepeatedCitationTemplate(fromBibliography);
  EXPECT_EQ(fromBibliography.footnote.repeatedCitations.repeatedRefTemplate.size(), 4u);
}

TEST(StyleDerivations, DefaultFieldSubstitutions) {
  TemplateMap templates;
  GroupRec pages = Item(StyleFields::kPages, L", ");
  pages.style.face = 2;
  templates[0] = {0, {Item(StyleFields::kAuthor), pages}};
  templates[1] = {
      1, {Item(StyleFields::kTranslator, L", trans. "), Item(StyleFields::kEditor, L", ed. ")}};
  const FieldSubstitutions f = MakeDefaultFieldSubstiutions(templates);
  EXPECT_FALSE(f.volumePagesEnabled || f.pmcidEnabled || f.doiEnabled || f.editorTranslatorEnabled);
  ASSERT_EQ(f.volumePagesGroups.size(), 1u);
  EXPECT_EQ(f.volumePagesGroups[0].fieldId, StyleFields::kDoi);
  EXPECT_EQ(f.volumePagesGroups[0].style, TextStyle{});
  EXPECT_EQ(f.volumePagesGroups[0].prefix.text, L", ");
  // No PMCID or DOI item in the journal template: the default items.
  EXPECT_EQ(f.pmcidGroups, GroupList{MakeDefaultSubstitutionGroup(StyleFields::kNihmsid)});
  EXPECT_EQ(f.doiGroups, GroupList{MakeDefaultSubstitutionGroup(StyleFields::kUrl)});
  ASSERT_EQ(f.editorTranslatorGroups.size(), 1u);
  EXPECT_EQ(f.editorTranslatorGroups[0].fieldId, StyleFields::kEditor);
  EXPECT_EQ(f.editorTranslatorGroups[0].prefix.text, L", ed. and trans. by ");

  // Without an editor item in the book template: the translator with the long phrase.
  const FieldSubstitutions none = MakeDefaultFieldSubstiutions({});
  ASSERT_EQ(none.editorTranslatorGroups.size(), 1u);
  EXPECT_EQ(none.editorTranslatorGroups[0].fieldId, StyleFields::kTranslator);
  EXPECT_EQ(none.editorTranslatorGroups[0].prefix.text, L", edited and translated by ");
  EXPECT_EQ(none.volumePagesGroups, GroupList{MakeDefaultSubstitutionGroup(StyleFields::kDoi)});
}

TEST(StyleDerivations, RunWhileReadingAndGiveWayToStoredValues) {
  // A file without the derived members gets them while it is read.
  RawWriter w;
  const BibStyleRec derived = ReadBytes(w.Style([](CTaggedArchive& a) {
    RawWriter::Child(a, 0x1004, [](CTaggedArchive& f) {
      RawWriter::Child(f, 0x1053, [](CTaggedArchive& n) {
        n.OpenBlock(0x1073);
        n << std::int32_t{2};
      });
    });
  }));
  const ShortformFmtRec& shortForm = derived.footnote.repeatedCitations.shortForm;
  EXPECT_EQ(shortForm.authorFormat.capitalization, 2);
  EXPECT_EQ(shortForm.authorFormat.initialsFormat, 5);
  EXPECT_EQ(derived.footnote.repeatedCitations.repeatedRefTemplate.size(), 1u);

  // A file that carries them keeps its own.
  BibStyleRec s;
  s.citation.authorFormat.separators = {{1, 3, Styled(L", "), Styled(L" & ")}};
  s.citation.authorYearBeforeLast1 = Styled(L" with ");
  s.bibliography.fieldSubstitutions.doiEnabled = true;
  s.footnote.repeatedCitations.repeatedRefTemplate = {Item(0, L"Idem")};
  const BibStyleRec read = RoundTrip(s);
  EXPECT_EQ(read.citation.authorYearBeforeLast1.text, L" with ");
  EXPECT_TRUE(read.bibliography.fieldSubstitutions.doiEnabled);
  EXPECT_EQ(read.footnote.repeatedCitations.repeatedRefTemplate.at(0).prefix.text, L"Idem");
}
