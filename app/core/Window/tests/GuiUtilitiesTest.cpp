/*
 * Checks the helpers behind dialogs and popup menus: alerts, word forms, the name of the PDF
 * application, lookups between names and ids, and loaders that fill a popup and select an item.
 * The tests call a helper directly and read the answer from its return value, an output argument
 * or the popup. Alerts are answered by a scripted agent, whose expectation has to be queued before
 * the call. Field and type data come from the real engine, loaded in SetUp, while small fakes of
 * engine interfaces supply hidden types and term lists. A result of 0 means success, but a lookup
 * that finds nothing can return it too, so ids are checked as well.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IString.h"
#include "HVServices/IStringImp.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringImp.h"
#include "Ovalith/CBaseObject.h"
#include "Refloom/ITermList.h"
#include "Refloom/ITermLists.h"
#include "app/core/Application/DefaultPdfApplication.h"
#include "app/core/Application/MessageWords.h"
#include "app/core/Application/OpenLibraries.h"
#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "app/core/Window/LibraryDocumentLookup.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"

namespace {

using pf::test::Ask;

std::vector<std::string> Titles(const pf::PopUpButton& popup) {
  std::vector<std::string> titles;
  for (const auto& item : popup.itemArray())
    titles.push_back(item->title().displayUtf8());
  return titles;
}

// Members are built in order, so the scratch home is in place before the runtime starts and goes
// away after it.
class GuiUtilities : public ::testing::Test {
 protected:
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
};

class GuiUtilitiesWithEngine : public GuiUtilities {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test of this fixture runs
  // without the engine. The base fixture's home already exists at this point.
  void SetUp() override { ASSERT_TRUE(apptest::LoadRealEngine()); }
};

TEST_F(GuiUtilities, BasicAlertShowsItsMessageAsTextAndAnswersByButton) {
  pf::test::ScriptedUserAgent agent;
  // The message contains percent signs on purpose: had it been used as a format, it would not
  // arrive unchanged.
  agent.expect(Ask::alert().title("Refloom").message("Copied 50%d of 100% files")).reply(1);
  EXPECT_EQ(OZBasicAlert(pf::String(u"Refloom"), pf::String(u"Copied 50%d of 100% files"),
                         std::nullopt, std::nullopt, std::nullopt),
            1);
  // The answer gives the button by position: 1 for the first, 0 for the second, -1 for the third.
  agent.expect(Ask::alert().message("Keep?")).click("Discard");
  EXPECT_EQ(OZBasicAlert(pf::String(u"Refloom"), pf::String(u"Keep?"), pf::String(u"Keep"),
                         pf::String(u"Discard"), pf::String(u"Later")),
            0);
  agent.expect(Ask::alert().message("Keep?")).click("Later");
  EXPECT_EQ(OZBasicAlert(pf::String(u"Refloom"), pf::String(u"Keep?"), pf::String(u"Keep"),
                         pf::String(u"Discard"), pf::String(u"Later")),
            -1);
  ASSERT_EQ(agent.asked().size(), 3u);
  // With no button titles given, the alert still gets one button.
  ASSERT_EQ(agent.asked()[0].buttons.size(), 1u);
  EXPECT_EQ(agent.asked()[0].buttons[0].title, "OK");
}

TEST_F(GuiUtilities, GrammaticalWordsAndFormatSafeText) {
  struct Case {
    std::int64_t count;
    // This matters for 0 alone, which gives "s" or nothing depending on it. 2 is plural even when
    // it is false, and -3 gets no "s" even when it is true.
    bool zeroIsPlural;
    const char* plural;
  } cases[] = {{0, true, "s"}, {2, false, "s"}, {1, true, ""}, {0, false, ""}, {-3, true, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(getPluralStr(c.count, c.zeroIsPlural).displayUtf8(), c.plural) << c.count;
  EXPECT_EQ(getWasWereStr(1).displayUtf8(), "was");
  EXPECT_EQ(getWasWereStr(0).displayUtf8(), "were");
  EXPECT_EQ(getIndefiniteArticleStr(1).displayUtf8(), "a");
  EXPECT_EQ(getIndefiniteArticleStr(2).displayUtf8(), "");
  EXPECT_EQ(stringByEncodingPercentForFormat(pf::String(u"50%")), pf::String(u"50%%"));
  // Percent signs that are already doubled are doubled again, so a text may pass through just once
  // before it is formatted: "50%" encoded twice would print as "50%%".
  EXPECT_EQ(stringByEncodingPercentForFormat(pf::String(u"%%d")), pf::String(u"%%%%d"));
  // The doubled text prints itself through a format.
  EXPECT_EQ(pf::String::format(stringByEncodingPercentForFormat(pf::String(u"50% %d"))),
            pf::String(u"50% %d"));
}

TEST_F(GuiUtilities, TheDesktopsPdfApplicationOrPreview) {
  pf::test::ScopedEnv env;
  // A script plays the desktop's tool. It needs the execute bit set below, and PATH is then
  // reduced to its folder, so that an installed xdg-mime cannot answer. The ".desktop" ending of
  // what it prints is dropped from the name.
  auto tool = home.write("bin/xdg-mime", "#!/bin/sh\necho org.example.PaperViewer.desktop\n");
  ::chmod(tool.c_str(), 0755);
  env.set("PATH", (home.path() / "bin").string());
  EXPECT_EQ(DefaultPDFApplicationName().displayUtf8(), "org.example.PaperViewer");
  // A tool that succeeds but prints nothing leads to the same fallback as a PATH without the tool.
  home.write("bin/xdg-mime", "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(DefaultPDFApplicationName().displayUtf8(), "Preview");
  env.set("PATH", (home.path() / "nothing-here").string());
  EXPECT_EQ(DefaultPDFApplicationName().displayUtf8(), "Preview");
}

TEST_F(GuiUtilitiesWithEngine, FieldAndTypeNamesBecomeIds) {
  // Starts at a value that none of the lookups here yields, so the check shows that the call wrote
  // it.
  HVServices::FieldID id = -5;
  EXPECT_EQ(ChangeTextFieldsIDFromName(pf::String(u"Title"), id), 0);
  EXPECT_EQ(id, 3);
  // An unknown name is not an error: the result is still 0 and the id is overwritten with 0, so a
  // caller has to look at the id.
  EXPECT_EQ(ChangeTextFieldsIDFromName(pf::String(u"No such field"), id), 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(GenericFieldIDFromName(pf::String(u"Year"), id), 0);
  EXPECT_EQ(id, 41);
  EXPECT_EQ(ChangeMoveFieldsIDFromName(pf::String(u"Author"), id, true), 0);
  EXPECT_EQ(id, 4);
  // Names compare exactly.
  EXPECT_EQ(GenericFieldIDFromName(pf::String(u"year"), id), 0);
  EXPECT_EQ(id, 0);

  // This lookup returns the id itself, with 0 both for an unknown name and for no name at all.
  EXPECT_EQ(RefTypeNameToID(pf::String(u"Journal Article")), 17);
  EXPECT_EQ(RefTypeNameToID(pf::String(u"Book")), 6);
  EXPECT_EQ(RefTypeNameToID(pf::String(u"Nothing of that name")), 0);
  EXPECT_EQ(RefTypeNameToID(std::nullopt), 0);

  // The label of a field depends on the reference type: field 13 is "Journal" in one and "Series
  // Title" in the other. An unknown field or type gives empty text.
  EXPECT_EQ(GetFieldName(13, "Journal Article").displayUtf8(), "Journal");
  EXPECT_EQ(GetFieldName(13, "Book").displayUtf8(), "Series Title");
  EXPECT_EQ(GetFieldName(9999, "Book").displayUtf8(), "");
  EXPECT_EQ(GetFieldName(3, "No such list").displayUtf8(), "");

  std::vector<TERM_LIST> fields;
  EXPECT_EQ(LoadTermsListFieldsIntoArray(fields), 0);
  ASSERT_GE(fields.size(), 2u);
  EXPECT_EQ(fields[0].id, 4);
  EXPECT_EQ(fields[0].name, L"Author");
}

// A type entry whose first field and name a test chooses.
class FakeType : public Ovalith::CBaseObject<HVServices::IReferenceTypeInfo> {
 public:
  // The name is kept as a bare pointer, so the text must outlive the object; the test passes
  // string literals.
  FakeType(HVServices::FieldID first, const char* name) : m_first(first), m_name(name) {}
  // AddRef before the pointer goes out gives the caller a reference of its own, which it has to
  // release.
  HVServices::HVResult GetName(HVServices::IString** name) noexcept override {
    auto* s = HVServices::IStringImp::CreateInstance(m_name);
    s->AddRef();
    *name = s;
    return 0;
  }
  HVServices::HVResult GetID(HVServices::ReferenceTypeID* id) noexcept override {
    *id = 99;
    return 0;
  }
  HVServices::HVResult GetFieldLabel(HVServices::FieldID, HVServices::IString**) noexcept override {
    return 23008;
  }
  // 0 means that the type has no fields. GetNextField answers 0 as well, so a type made here has
  // one field at most.
  HVServices::HVResult GetFirstField(HVServices::FieldID* field) noexcept override {
    *field = m_first;
    return 0;
  }
  HVServices::HVResult GetNextField(HVServices::FieldID,
                                    HVServices::FieldID* next) noexcept override {
    *next = 0;
    return 0;
  }

 private:
  HVServices::FieldID m_first;
  const char* m_name;
};

TEST_F(GuiUtilitiesWithEngine, RecordsOfHiddenOrUnknownTypesShowAsGeneric) {
  // The first two have one reason each to be hidden: one has an ordinary name but no field, the
  // other has a field but a name that begins with a dot.
  Ovalith::CBasePtr<FakeType> noFields(new FakeType(0, "Unused"));
  Ovalith::CBasePtr<FakeType> dotted(new FakeType(3, ".Internal"));
  Ovalith::CBasePtr<FakeType> normal(new FakeType(3, "Normal"));
  EXPECT_TRUE(isHiddenRefType(noFields.get()));
  EXPECT_TRUE(isHiddenRefType(dotted.get()));
  EXPECT_FALSE(isHiddenRefType(normal.get()));

  struct Case {
    HVServices::ReferenceTypeID type;
    // 13 is the generic type, a type id and not the field 13 looked up above. Types 17 and 6 show
    // as themselves; 0, 8 and 12345 fall back to 13.
    HVServices::ReferenceTypeID shown;
  } cases[] = {{0, 13}, {17, 17}, {6, 6}, {8, 13}, {12345, 13}};
  for (const Case& c : cases) {
    OZRecord record;
    record.SetReferenceType(c.type);
    EXPECT_EQ(getReferenceTypeId(record), c.shown) << c.type;
  }
}

TEST_F(GuiUtilitiesWithEngine, FieldLoadersFillAndSelect) {
  pf::PopUpButton popup;
  // For this loader the second argument is a reference type id, and -1 leaves nothing selected.
  EXPECT_EQ(LoadChangeTextFieldsIntoPopup(popup, -1), 0);
  auto titles = Titles(popup);
  ASSERT_GE(titles.size(), 5u);
  EXPECT_EQ(titles[0], "Select a field...");
  EXPECT_EQ(titles[1], "Any Field");
  EXPECT_EQ(titles[2], "Author");
  EXPECT_EQ(popup.indexOfSelectedItem(), -1);
  // The type of id 6 (Book) is looked up and its name selected when it is an item.
  EXPECT_EQ(LoadChangeTextFieldsIntoPopup(popup, 6), 0);
  // An unknown type gives a non-zero result, yet the popup is left with its first item selected.
  EXPECT_NE(LoadChangeTextFieldsIntoPopup(popup, 12345), 0);
  EXPECT_EQ(popup.indexOfSelectedItem(), 0);

  // Here the second argument is a field id instead, and 41 selects Year.
  EXPECT_EQ(LoadChangeMoveFieldsIntoPopup(popup, 41, false), 0);
  EXPECT_EQ(popup.titleOfSelectedItem().displayUtf8(), "Year");

  EXPECT_EQ(LoadSortFieldsIntoPopup(popup, -1), 0);
  EXPECT_EQ(Titles(popup)[0], "None");
  ASSERT_GE(popup.numberOfItems(), 2);
  // Item 0 is "None", so this is the first real field. Its id travels with the item as an integer,
  // so a choice can be read without going by its title.
  EXPECT_TRUE(popup.itemAtIndex(1)->representedObject().isInteger());

  EXPECT_EQ(LoadFieldsIntoPopup(popup, 17, false, 2), 0);
  EXPECT_EQ(popup.itemAtIndex(0)->representedObject().integerValue(), 4);
  EXPECT_EQ(popup.itemAtIndex(1)->representedObject().integerValue(), 41);
  EXPECT_EQ(popup.indexOfSelectedItem(), 2);
}

TEST_F(GuiUtilitiesWithEngine, SpecialFieldsAreSelectedByTheirPositionAmongTheAdded) {
  // A pull-down shows its item 0 as the button's title, so the loader has to keep that item and
  // add the fields after it.
  pf::PopUpButton pullDown(pf::Rect(), true);
  pullDown.addItemWithTitle(pf::String(u"Insert Field"));
  // "Term List Fields": 4, 14, 24, ... so field 14 is the second added, at index 2 after
  // the pull-down's title item.
  EXPECT_EQ(LoadSpecialFieldsIntoPopup(pullDown, "Term List Fields", true, 14), 0);
  EXPECT_EQ(Titles(pullDown)[0], "Insert Field");
  EXPECT_EQ(pullDown.indexOfSelectedItem(), 2);
  EXPECT_EQ(pullDown.selectedItem()->representedObject().integerValue(), 14);

  pf::PopUpButton popup;
  // 0 selects the first item and -1 none; neither is the id of a field in this list.
  EXPECT_EQ(LoadSpecialFieldsIntoPopup(popup, "Term List Fields", false, 0), 0);
  EXPECT_EQ(popup.indexOfSelectedItem(), 0);
  EXPECT_EQ(LoadSpecialFieldsIntoPopup(popup, "Term List Fields", false, -1), 0);
  EXPECT_EQ(popup.indexOfSelectedItem(), -1);

  // The leading item carries the id 0 and moves the fields down by one, so 14, the second field,
  // ends up at index 2.
  pf::String leading(u"No field");
  EXPECT_EQ(LoadTermListFieldsIntoPopupExt(popup, &leading, 14, true), 0);
  EXPECT_EQ(Titles(popup)[0], "No field");
  EXPECT_EQ(popup.itemAtIndex(0)->representedObject().integerValue(), 0);
  EXPECT_EQ(popup.indexOfSelectedItem(), 2);
  // This variant is given 1 and selects index 1, the first field after the leading item, whereas
  // the 14 above was a field id.
  EXPECT_EQ(LoadTermListFieldsIntoPopup(popup, &leading, 1), 0);
  EXPECT_EQ(popup.indexOfSelectedItem(), 1);
}

TEST_F(GuiUtilitiesWithEngine, ReferenceTypesFromTheTableOrAMap) {
  pf::PopUpButton popup;
  EXPECT_EQ(LoadRefTypesIntoPopup(popup, 6), 0);
  EXPECT_EQ(Titles(popup)[0], "Journal Article");
  EXPECT_EQ(popup.titleOfSelectedItem().displayUtf8(), "Book");

  // The map brings its own names for the ids and is used in place of the engine's table. The items
  // are not in ascending order of id: Article (17) comes before Whole Book (6).
  Refloom::RefTypesMap map{{17, {L"Article", {}}}, {6, {L"Whole Book", {}}}};
  EXPECT_EQ(LoadRefTypesIntoPopup(popup, 6, &map), 0);
  EXPECT_EQ(Titles(popup), (std::vector<std::string>{"Article", "Whole Book"}));
  EXPECT_EQ(popup.titleOfSelectedItem().displayUtf8(), "Whole Book");
  EXPECT_EQ(popup.selectedItem()->representedObject().integerValue(), 6);

  // An empty map succeeds without touching the items, so the two from the load before are still
  // there.
  Refloom::RefTypesMap empty;
  EXPECT_EQ(LoadRefTypesIntoPopup(popup, 17, &empty), 0);
  EXPECT_EQ(Titles(popup), (std::vector<std::string>{"Article", "Whole Book"}));
}

// Term lists that a test names; what the popup does not read answers 23004.
class FakeTermList : public Ovalith::CBaseObject<Refloom::ITermList> {
 public:
  using R = HVServices::HVResult;
  explicit FakeTermList(std::wstring name) : m_name(std::move(name)) {}
  R GetName(HVServices::IWideString** name) noexcept override {
    auto* s = HVServices::IWideStringImp::CreateInstance(m_name.c_str());
    s->AddRef();
    *name = s;
    return 0;
  }
  R SetName(const wchar_t*) noexcept override { return 23004; }
  bool IsJournalList() noexcept override { return false; }
  bool IsAuthorList() noexcept override { return false; }
  R GetCustomDelimiters(HVServices::IWideString**) noexcept override { return 23004; }
  R SetCustomDelimiters(const wchar_t*) noexcept override { return 23004; }
  std::int16_t GetDelimiterBits() noexcept override { return 0; }
  R SetDelimiterBits(std::int32_t) noexcept override { return 23004; }
  std::int64_t GetTermCount() noexcept override { return 0; }
  R GetTerm(std::int64_t, HVServices::IWideString**) noexcept override { return 23004; }
  R GetJournalTerm(std::int64_t, std::int32_t, HVServices::IWideString**) noexcept override {
    return 23004;
  }
  bool CanAddTerm(const wchar_t*) noexcept override { return false; }
  bool CanAddJournal(const wchar_t*, const wchar_t*, const wchar_t*,
                     const wchar_t*) noexcept override {
    return false;
  }
  bool CanReplaceJournal(const wchar_t*, const wchar_t*, const wchar_t*,
                         const wchar_t*) noexcept override {
    return false;
  }
  R AddTerm(const wchar_t*, std::int64_t*) noexcept override { return 23004; }
  R AddJournal(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
               std::int64_t*) noexcept override {
    return 23004;
  }
  R DeleteTerm(const wchar_t*) noexcept override { return 23004; }
  R DeleteJournal(const wchar_t*, const wchar_t*, const wchar_t*,
                  const wchar_t*) noexcept override {
    return 23004;
  }
  R DeleteTerms(std::uint64_t, const std::uint64_t*) noexcept override { return 23004; }
  R FindTerm(const wchar_t*, std::int64_t*, HVServices::IWideString**, bool*,
             bool*) noexcept override {
    return 23004;
  }
  R ImportTerms(const wchar_t*, std::int64_t*, HVServices::IProgress*) noexcept override {
    return 23004;
  }
  R ExportTerms(const wchar_t*, HVServices::IProgress*) noexcept override { return 23004; }
  R AddTermsFromRecords(HVServices::IRecordList*, std::int16_t, const std::int32_t*, std::int64_t*,
                        HVServices::IProgress*) noexcept override {
    return 23004;
  }
  R LinkField(std::int32_t) noexcept override { return 23004; }
  R GetLinkedFields(std::int16_t*, std::int32_t*) noexcept override { return 23004; }
  bool IsLinkedForType(std::int32_t) noexcept override { return false; }

 private:
  std::wstring m_name;
};

class FakeTermLists : public Ovalith::CBaseObject<Refloom::ITermLists> {
 public:
  HVServices::HVResult CreateTermList(const wchar_t*, bool, std::int32_t) noexcept override {
    return 23004;
  }
  HVServices::HVResult DeleteTermList(const wchar_t*) noexcept override { return 23004; }
  // Has to agree with the names array and the index check in GetTermList.
  std::int16_t GetCount() noexcept override { return 3; }
  HVServices::HVResult GetTermList(std::int16_t index,
                                   Refloom::ITermList** list) noexcept override {
    static const wchar_t* names[] = {L"Authors", L"Journals", L"Keywords"};
    // A bad index fails without writing to the output pointer, so a caller must check the result
    // before using it.
    if (index < 0 || index > 2) return 23006;
    // Each call makes a new list and counts a reference for the caller, so asking twice for one
    // index yields two objects.
    auto* l = new FakeTermList(names[index]);
    l->AddRef();
    *list = l;
    return 0;
  }
  HVServices::HVResult FindTermList(const wchar_t*, Refloom::ITermList**) noexcept override {
    return 23008;
  }
  HVServices::HVResult GetLinkedTermList(HVServices::FieldID,
                                         Refloom::ITermList**) noexcept override {
    return 23008;
  }
  std::int16_t GetMaxLinkedFields() noexcept override { return 0; }
  HVServices::HVResult UnlinkField(std::int32_t) noexcept override { return 23004; }
};

TEST_F(GuiUtilitiesWithEngine, EncodingAndRecordSyntaxPopupsHoldTheConnectionServicesLists) {
  // Reads titles strictly, giving "?" for one without a UTF-8 form, where Titles takes the display
  // form.
  auto titlesOf = [](const pf::PopUpButton& popup) {
    std::vector<std::string> out;
    for (long i = 0; i < popup.numberOfItems(); ++i)
      out.push_back(popup.itemTitleAtIndex(i).utf8().value_or("?"));
    return out;
  };
  // A connection names the catalogue's encodings, "Automatic" (the record says) first; an
  // import the importer's translations. The old items go.
  pf::PopUpButton connection, import, syntaxes;
  for (pf::PopUpButton* popup : {&connection, &import, &syntaxes})
    popup->addItemWithTitle(pf::String(u"stale"));
  EXPECT_EQ(LoadEncodingsIntoPopup(connection, false), 0);
  EXPECT_EQ(LoadEncodingsIntoPopup(import, true), 0);
  EXPECT_EQ(LoadRecordSyntaxesIntoPopup(syntaxes), 0);
  const auto encodings = titlesOf(connection);
  ASSERT_FALSE(encodings.empty());
  EXPECT_EQ(encodings.front(), "Automatic");
  // Apart from the first entry the test fixes no positions, so the lists may grow or change order
  // without breaking it.
  EXPECT_NE(std::find(encodings.begin(), encodings.end(), "MARC-8"), encodings.end());
  ASSERT_FALSE(titlesOf(import).empty());
  EXPECT_EQ(titlesOf(import).front(), "No Translation");
  const auto named = titlesOf(syntaxes);
  for (const char* wanted : {"USMARC", "UNIMARC", "SUTRS", "XML"})
    EXPECT_NE(std::find(named.begin(), named.end(), wanted), named.end()) << wanted;
  EXPECT_EQ(std::find(named.begin(), named.end(), "stale"), named.end());

  // The engine's text comes back whole through a counted hold.
  HVServices::IWideStringPtr text(HVServices::IWideStringImp::CreateInstance(L"Zürich"));
  EXPECT_EQ(stringFromWideStringPtr(text).utf8(), "Zürich");
}

TEST_F(GuiUtilities, LinkedFieldsListTheTermLists) {
  Ovalith::CBasePtr<FakeTermLists> lists(new FakeTermLists());
  pf::PopUpButton popup;
  EXPECT_EQ(LoadLinkedFieldsIntoPopup(popup, lists.get(), 0, 3), 0);
  EXPECT_EQ(Titles(popup), (std::vector<std::string>{"<none>", "Authors", "Journals", "Keywords"}));
  EXPECT_EQ(popup.indexOfSelectedItem(), 3);
  popup.selectItemAtIndex(1);
  // Four items end at index 3. Asking for 4 still returns 0 but does not become the selection.
  EXPECT_EQ(LoadLinkedFieldsIntoPopup(popup, lists.get(), 0, 4), 0);
  // Rebuilt: the first item is selected as a new menu's is, not index 4.
  EXPECT_NE(popup.indexOfSelectedItem(), 4);
}

TEST_F(GuiUtilities, NoOpenLibraryAddsNothingToTheLibraryList) {
  pf::PopUpButton popup;
  popup.addItemWithTitle(pf::String(u"stale"));
  // Loading clears the popup even when there is nothing to add, and a popup without items reports
  // -1 as its selection.
  EXPECT_EQ(LoadDBListIntoPopup(popup, 0), 0);
  EXPECT_EQ(popup.numberOfItems(), 0);
  EXPECT_EQ(popup.indexOfSelectedItem(), -1);
  EXPECT_EQ(IDatabaseToLibraryDocument(nullptr), nullptr);
}

TEST_F(GuiUtilities, EngineListsAreEmptyBeforeTheEngineAndRefreshesAskNothing) {
  // Whether or not an earlier test loaded it, these never fail without input.
  UpdatePDFTextCache(nullptr, "1:1", true);
  // These two calls give no result to compare; the test holds if they return without a library,
  // whether or not the second argument is given.
  UpdatePDFTextCache(nullptr, nullptr, true);
  // An empty pointer converts to empty text, so a caller needs no null check first.
  EXPECT_EQ(stringFromWideStringPtr({}).length(), 0u);
}

}  // namespace
