#include <gtest/gtest.h>

#include <random>

#include "HVServices/FieldIds.h"
#include "HVServices/RefTypeIds.h"
#include "HVServices/ResultCodes.h"
#include "formats/stylefile/StyleFieldNumbers.h"
#include "formats/stylefile/StyleMarkup.h"
#include "formats/stylefile/StyleTemplateText.h"
#include "formats/stylefile/tests/StyleTestSupport.h"

using namespace Ovalith;
using stylefile_test::Styled;

namespace {

using Global = HVServices::Fields;
using HVServices::RefTypes;
using StyleFields::kAuthor;
using StyleFields::kAuthorAddress;
using StyleFields::kPages;
using StyleFields::kTitle;
using StyleFields::kYear;

constexpr std::int32_t kBook = RefTypes::kBook;  // local 1

// A book type and the generic type, both with the fields of the worked examples.
class FakeCatalog : public IStyleFieldCatalog {
 public:
  std::vector<Field> TypeFields(std::int32_t type) override {
    if (type == kBook || type == RefTypes::kGeneric)
      return {{Global::kAuthor, L"Author"},
              {Global::kAuthorAddress, L"Author Address"},
              {Global::kYear, L"Year"},
              {Global::kTitle, L"Title"}};
    if (type == 99) return {};
    throw int{HVServices::kErrNoProperty};
  }
  std::wstring TypeName(std::int32_t type) override {
    if (type == kBook) return L"Book";
    if (type == RefTypes::kGeneric) return L"Generic";
    throw int{HVServices::kErrNoProperty};
  }
  std::optional<std::wstring> FieldName(std::int32_t type, std::int32_t field) override {
    for (const Field& f : TypeFields(type))
      if (f.globalId == field) return f.name;
    return std::nullopt;
  }
  std::int32_t LocalToGlobalType(std::int32_t local) override {
    return local == LocalTypes::kBook ? kBook : local == kGenericTemplate ? RefTypes::kGeneric : 0;
  }
  std::int32_t GlobalToLocalType(std::int32_t global) override {
    return global == kBook                ? LocalTypes::kBook
           : global == RefTypes::kGeneric ? kGenericTemplate
                                          : 0;
  }
  std::int32_t GlobalToLocalField(std::int32_t global) override {
    switch (global) {
      case Global::kAuthor:
        return kAuthor;
      case Global::kAuthorAddress:
        return kAuthorAddress;
      case Global::kYear:
        return kYear;
      case Global::kTitle:
        return kTitle;
      case Global::kPages:
        return kPages;
      default:
        return 0;
    }
  }
  std::int32_t LocalToGlobalField(std::int32_t local) override {
    switch (local) {
      case kAuthor:
        return Global::kAuthor;
      case kAuthorAddress:
        return Global::kAuthorAddress;
      case kYear:
        return Global::kYear;
      case kTitle:
        return Global::kTitle;
      case kPages:
        return Global::kPages;
      default:
        return 0;
    }
  }
};

// Items in a compact form: [field|linked|"prefix"|"suffix"|quotes|face].
std::string Describe(const GroupList& groups) {
  std::string out;
  auto text = [](const CStyledString& s) {
    std::string t;
    for (wchar_t c : s.text) {
      if (c == L'\t')
        t += "\\t";
      else if (c == 0xA0)
        t += "~";
      else
        t += static_cast<char>(c);
    }
    return t;
  };
  for (const GroupRec& g : groups) {
    out += "[" + std::to_string(g.fieldId);
    if (g.linked) out += " linked";
    if (!g.prefix.IsEmpty()) out += " p'" + text(g.prefix) + "'";
    if (!g.suffix.IsEmpty()) out += " s'" + text(g.suffix) + "'";
    for (std::uint16_t q : g.prefixQuotes)
      out += " pq" + std::to_string(q);
    for (std::uint16_t q : g.suffixQuotes)
      out += " sq" + std::to_string(q);
    if (g.style.face) out += " face" + std::to_string(g.style.face);
    out += "]";
  }
  return out;
}

GroupList Parse(const CStyledString& text, std::int32_t type = kBook) {
  FakeCatalog catalog;
  GroupList groups;
  StyleUtils::TextToGroups(catalog, text, groups, type);
  return groups;
}

CStyledString Render(const GroupList& groups) {
  FakeCatalog catalog;
  std::wstring label;
  CStyledString text;
  StyleUtils::GroupsToLabelAndText(catalog, 1, groups, label, text, false);
  EXPECT_EQ(label, L"Book");
  return text;
}

}  // namespace

TEST(TemplateText, WorkedExamples) {
  struct Case {
    std::wstring markup;
    std::string items;
  };
  const std::vector<Case> cases = {
      {L"Author. Year. Title.", "[2 s'. '][3 s'. '][4 s'.']"},
      {L"(Year)", "[3 p'(' s')']"},
      {L"Author.Year", "[2 s'.'][3]"},
      {L"Author Address, Author", "[45 s', '][2]"},
      {L"author", "[0 p'author']"},
      {L"Author\tTitle", "[2][0 p'\\t'][4]"},
      {L"Author.  Year", "[2 s'. '][0 p' '][3]"},
      {L"Author|, Year", "[2][0 linked p', '][3]"},
      {L"|Author||Year", "[2 linked][3 linked]"},
      {L"`Author`: Title", "[0 p'Author: ' pq1 pq8][4]"},
      {L"{b}Author{/b}. Year", "[2 s'. ' face1][3]"},
      {L"Author\nTitle", "[2][16389][4]"},
      // Edge cases
      {L"", ""},
      {L"  ", "[0 p' '][0 p' ']"},
      {L"Year Author", "[3 s' '][2]"},
      {L"Auth", "[0 p'Auth']"},
      {L"Author A", "[2 s' '][0 p'A']"},
      {L"`abc", "[0 p'abc' pq1]"},
      {L"`a`b`c`d`", "[0 p'`abcd' pq3 pq5 pq7 pq9]"},
      {L"||Year", "[3 linked]"},
      {L"title", "[0 p'title']"},
      {L"Year\u00A0Title", "[3 s'~'][4]"},
      {L"Cited Pages Record Number", "[16390 s' '][16386]"},
      // Every line end is the new-paragraph field.
      {L"Author\rTitle", "[2][16389][4]"},
      {L"Author\r\nTitle", "[2][16389][4]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.markup.begin(), c.markup.end()));
    EXPECT_EQ(Describe(Parse(StyleMarkup::Parse(c.markup))), c.items);
  }
}

TEST(TemplateText, LongLiteralTextIsKeptWhole) {
  const std::wstring word(400, L'\u00E9');  // 800 bytes of UTF-8
  const GroupList groups = Parse(Styled(word + L" Year"));
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].prefix.text, word + L" ");
  EXPECT_EQ(groups[1].fieldId, kYear);
}

TEST(TemplateText, AnUnavailableTypeEndsTheConversionQuietly) {
  // Text before the first name lookup is kept; the rest is dropped.
  EXPECT_EQ(Describe(Parse(Styled(L"`lit`|Author"), 1234)), "[0 p'lit' pq1 pq5]");
  // A type whose fields cannot be listed compares with the built-in names only.
  EXPECT_EQ(Describe(Parse(Styled(L"Author Citation"), 99)), "[0 p'Author '][16384]");
}

TEST(TemplateText, Rendering) {
  GroupList groups = Parse(StyleMarkup::Parse(L"Author|, {i}Title{/i}. `Year`"));
  GroupRec tab;
  tab.fieldId = FieldIDs::kTab;
  GroupRec none;
  none.fieldId = FieldIDs::kNoField;
  none.prefix = Styled(L"<");
  none.suffix = Styled(L">");
  GroupRec missing;
  missing.fieldId = kPages;  // a field the book type lacks
  groups.push_back(tab);
  groups.push_back(none);
  groups.push_back(missing);
  EXPECT_EQ(StyleMarkup::Format(Render(groups)), L"Author|, {i}Title{/i}. `Year`\t<>{{IGNORE}");

  FakeCatalog catalog;
  std::wstring label;
  CStyledString text;
  StyleUtils::GroupsToLabelAndText(catalog, 1, groups, label, text, true);
  EXPECT_EQ(text.text, L"Author|, Title. `Year`\t<>");
  StyleUtils::GroupsToLabelAndText(catalog, 17, groups, label, text, true);
  EXPECT_EQ(label, L"*INVALID REFERENCE TYPE*");
  EXPECT_TRUE(text.IsEmpty());

  // Without a reference type: the generic names, and a bar text of the caller's.
  CStyledString plain = Styled(L"> ");
  groups.pop_back();
  StyleUtils::GroupsToStyledString(catalog, groups, plain, Styled(L"<link>"));
  EXPECT_EQ(plain.text, L"> Author<link>, Title. `Year`\t<>");
  groups.push_back(missing);
  EXPECT_THROW(StyleUtils::GroupsToStyledString(catalog, groups, plain, Styled(L"|")), int);
  EXPECT_EQ(StyleUtils::RefTypeNameFromID(catalog, 1), L"Book");
}

// Rendering what parsing made and parsing it again gives the same items: the new-paragraph
// field, long literals, quotes, links and styles all survive a visit of an editor page.
TEST(TemplateText, ParsingTheRenderingGivesTheSameItems) {
  const std::vector<std::wstring> texts = {L"Author. Year. Title.",
                                           L"Author\rTitle",
                                           L"Author\nTitle\r\nYear\r",
                                           L"`Author`: {b}Title{/b}",
                                           L"|Author||Year|",
                                           L"\tAuthor\t",
                                           L"(Year)\u00A0Title",
                                           L"`a`b`c`d`e`f Year",
                                           L"Author.  Year",
                                           std::wstring(300, L'x') + L" Year",
                                           L"{i}Author Address{/i}, {sc}Author{/sc}",
                                           L"Auth Author A",
                                           L"Year^Years"};
  for (const std::wstring& t : texts) {
    SCOPED_TRACE(std::string(t.begin(), t.end()));
    const GroupList first = Parse(StyleMarkup::Parse(t));
    EXPECT_EQ(Parse(Render(first)), first);
  }

  // And for texts made at random from the pieces template text is made of.
  const std::vector<std::wstring> pieces = {L"Author",     L"Author Address",
                                            L"Year",       L"Title",
                                            L"Auth",       L" ",
                                            L"  ",         L".",
                                            L", ",         L"(",
                                            L")",          L"|",
                                            L"`",          L"\t",
                                            L"\r",         L"\n",
                                            L"\r\n",       L"\u00A0",
                                            L"x",          L"^",
                                            L"Cited Pages"};
  std::mt19937 random(20240611);
  for (int n = 0; n < 2000; ++n) {
    CStyledString text;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      const std::wstring& piece = pieces[random() % pieces.size()];
      CStyleRunElement run;
      run.length = static_cast<std::int32_t>(piece.size());
      run.face = static_cast<std::uint16_t>(random() % 4 == 0 ? kStyleBold : 0);
      text.AddStyledText(piece.c_str(), static_cast<int>(piece.size()), run);
    }
    const GroupList first = Parse(text);
    const GroupList again = Parse(Render(first));
    ASSERT_EQ(Describe(again), Describe(first)) << n;
    ASSERT_EQ(again, first) << n;
  }
}
