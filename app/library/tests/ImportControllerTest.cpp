// The import controller under a headless library: imports of real files with each
// duplicates option, the "Imported References" group, what the user is told, and
// links turned into attachments without touching files outside a private folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroups.h"
#include "HVServices/IProgress.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/IWideStringImp.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/ImportTypes.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/LoadEngine.h"
#include "app/library/HeadlessLibrary.h"
#include "app/library/ImportSpec.h"
#include "app/library/controllers/CImportController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "pf/Ref.h"
#include "pf/TextConversion.h"
#include "pf/UserDefaults.h"
#include "pf/Workspace.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using F = HVServices::Fields;

namespace fs = std::filesystem;
using Controller::HeadlessLibrary;
using Controller::ImportSpec;
using Ovalith::CBasePtr;

// The root folder comes from a compile-time definition, so the test files are found whatever
// folder the tests are run from.
const fs::path kData = fs::path(REFLOOM_TEST_DATA_DIR) / "import";

// A fixture is built anew for each test, so every test starts with an empty library in a temporary
// folder of its own. The tests act through the headless library or a controller attached to it,
// then check the database, the recorded alerts and the recorded dialogs.
class ImportControllerTest : public ::testing::Test {
 protected:
  // The environment is prepared before the engine is loaded, and the library is made last because
  // it needs an open database. A failed ASSERT here ends the setup and skips the test body, but
  // gtest still runs TearDown, which copes with a library that was not made.
  void SetUp() override {
    // The last argument, 0, keeps a value that the environment already has, so a caller can point
    // the tests at another resource folder.
    setenv("REFLOOM_RESOURCE_DIR", REFLOOM_BINARY_DIR "/Resources", 0);
    // The folder has to exist before TMPDIR names it. The link tests look into it to see where
    // downloads were put and that they were removed again.
    fs::create_directories(dir / "tmp");
    env.set("TMPDIR", (dir / "tmp").string());
    const auto result = Refloom::LoadEngine({});
    // A later test in the same process can find the engine loaded already, so both answers count
    // as success.
    ASSERT_TRUE(result == Refloom::EngineLoadResult::kLoaded ||
                result == Refloom::EngineLoadResult::kAlreadyLoaded)
        << Refloom::LastEngineLoadError();
    // The accents in this name carry through to the alerts, to the duplicates library beside it
    // and to the data folder, all of which the tests look up by name.
    db = open(dir / "Références.ozk", true);
    ASSERT_TRUE(db);
    library = pf::make<HeadlessLibrary>(db);
  }
  // The fixture lets go of the headless library before it closes the databases, so that the
  // controller does not outlive the open database it works on.
  void TearDown() override {
    library = nullptr;
    for (auto& d : opened)
      (void)d->Close();
  }

  // Opens or creates a library and notes it in `opened`, so TearDown closes it even when the
  // caller's own pointer is long gone. On failure the result is an empty pointer, which callers
  // have to test before use.
  CBasePtr<HVServices::IDatabase> open(const fs::path& path, bool create) {
    CBasePtr<HVServices::IDatabase> d;
    HVServices::IDatabaseService* service = GetDatabaseService();
    const std::string p = path.string();
    // Both service calls answer 0 for success, so a nonzero answer means failure and nothing is
    // added to `opened`.
    if (create ? service->CreateDatabase(p.c_str(), 0, d.Out())
               : service->OpenDatabase(p.c_str(), 1, d.Out()))
      return {};
    opened.push_back(d);
    return d;
  }
  // Writes one reference into whichever library `db` points to at that moment, going through the
  // engine's record parser. Several authors go into one string, separated by \r. An ASSERT that
  // fails in here leaves this helper alone; the calling test carries on.
  void add(const wchar_t* author, const wchar_t* year, const wchar_t* title) {
    CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
    // The first pair fixes the element type and the two braced ones convert to it. Field 4 takes
    // the authors, 41 the year and 3 the title, and each is begun, filled and ended before the
    // next one.
    for (auto [field, text] : {std::pair{4, author}, {41, year}, {3, title}}) {
      ASSERT_EQ(record->BeginField(field), 0);
      ASSERT_EQ(record->AddFieldText(field, text, {}), 0);
      ASSERT_EQ(record->EndField(field), 0);
    }
    CBasePtr<HVServices::IString> key;
    // The fields reach the library with this call; the key it hands back is not needed by the
    // tests.
    ASSERT_EQ(record->Save(0, key.Out()), 0);
  }
  // Builds a request for a file of the test data. Find Full Text is switched off here, so a test
  // that wants it has to set it. Tests that import from elsewhere pass an empty name and replace
  // `path` afterwards.
  ImportSpec spec(const std::string& file, std::int64_t duplicates,
                  std::int64_t type = Refloom::ImportType::kAnyFile) {
    ImportSpec s;
    s.importOption = type;
    s.path = (kData / file).wstring();
    s.duplicates = duplicates;
    s.findFullTextAfterImport = false;
    return s;
  }
  // Returns the ids of all groups with this name, so two groups of the same name give two entries.
  // A failed call gives an empty list, and the short circuit keeps `groups` from being used when
  // GetGroups failed.
  std::vector<std::string> groupIds(HVServices::IDatabase* in, const char* name) {
    CBasePtr<HVServices::IGroups> groups;
    CBasePtr<HVServices::IStringList> ids;
    std::vector<std::string> out;
    if (in->GetGroups(groups.Out()) != 0 || groups->GetGroupIdsByName(name, 2, ids.Out()) != 0)
      return out;
    for (std::uint32_t i = 0; i < ids->size(); ++i)
      out.emplace_back(ids->item(static_cast<std::int32_t>(i)));
    return out;
  }
  // Joins the alerts, one per line, for searching and for failure messages. A match does not tell
  // which alert held the text, so tests that care also check how many there were.
  std::string said() const {
    std::string all;
    for (const auto& a : library->alerts)
      all += pf::wideToUtf8Replacing(a) + "\n";
    return all;
  }

  // The order of these members matters, since they are destroyed in reverse: the library and the
  // databases go first, then the environment is put back, and the temporary folder and the runtime
  // go last.
  pf::test::TestRuntime runtime;
  pf::test::TempDir dir{"import-controller"};
  pf::test::ScopedEnv env;
  std::vector<CBasePtr<HVServices::IDatabase>> opened;
  CBasePtr<HVServices::IDatabase> db;
  pf::Ref<HeadlessLibrary> library;
};

TEST_F(ImportControllerTest, AFileIsImportedAndShownAsImportedReferences) {
  // Import answers how many references came in. Option 0 takes both references of the file and has
  // nothing to tell the user.
  EXPECT_EQ(library->Import(spec("two.bib", 0)), 2);
  EXPECT_EQ(db->GetRecordCount(), 2);
  EXPECT_EQ(groupIds(db.get(), "Imported References").size(), 1u);
  EXPECT_TRUE(library->alerts.empty()) << said();
}

TEST_F(ImportControllerTest, DuplicatesAreLeftOutAndCounted) {
  // This equals one of the two references in two.bib. The import therefore brings in 1 and leaves
  // out 1, and the library ends with 1 + 1 = 2.
  add(L"Haddad, Rami\rSato, Emi", L"2021", L"Seasonal variation of nitrate in groundwater");
  EXPECT_EQ(library->Import(spec("two.bib", 1)), 1);
  EXPECT_EQ(db->GetRecordCount(), 2);
  EXPECT_EQ(library->Importer().DuplicateCount(), 1);
  ASSERT_EQ(library->alerts.size(), 1u);
  // The search pins the wording up to the word "duplicates", including the quoted file name, so a
  // change to that message has to be made here too.
  EXPECT_NE(said().find("1 references were imported into \"Références.ozk\". 1 duplicates"),
            std::string::npos)
      << said();
}

TEST_F(ImportControllerTest, DuplicatesGoToTheirOwnLibraryWhenAsked) {
  add(L"Haddad, Rami\rSato, Emi", L"2021", L"Seasonal variation of nitrate in groundwater");
  // The answer counts what entered the main library; the reference sent to the duplicates library
  // is not part of it.
  EXPECT_EQ(library->Import(spec("two.bib", 2)), 1);
  // The name is built from the main library's: "Références.ozk" gives "Références Duplicates.ozk"
  // in the same folder.
  const fs::path dupes = dir / "Références Duplicates.ozk";
  ASSERT_TRUE(fs::exists(dupes));
  ASSERT_TRUE(library->Importer().DuplicatesLibrary());
  EXPECT_EQ(library->Importer().DuplicatesLibrary()->GetRecordCount(), 1);
  EXPECT_EQ(groupIds(library->Importer().DuplicatesLibrary(), "Imported References").size(), 1u);
  EXPECT_NE(said().find("were put into \"Références Duplicates.ozk\""), std::string::npos)
      << said();

  // A second import adds to the same duplicates library.
  EXPECT_EQ(library->Import(spec("two.bib", 2)), 0);
  // By now both references of the file are in the main library, so both go to the duplicates
  // library: 1 from before + 2 = 3. That library is not itself checked for duplicates.
  EXPECT_EQ(library->Importer().DuplicatesLibrary()->GetRecordCount(), 3);
}

TEST_F(ImportControllerTest, WhatCannotBeImportedIsSaid) {
  // The two references read from the cut file are kept, and the user is told about the missing end
  // as well.
  EXPECT_EQ(library->Import(spec("cut.ris", 0, Refloom::ImportType::kRIS)), 2);
  ASSERT_EQ(library->alerts.size(), 1u);
  EXPECT_NE(said().find("ends before its ER line"), std::string::npos) << said();

  // Alerts add up over a test, so they are cleared before each step; otherwise said() could match
  // a message of an earlier import.
  library->alerts.clear();
  EXPECT_EQ(library->Import(spec("missing.ris", 0, Refloom::ImportType::kRIS)), 0);
  EXPECT_NE(said().find("cannot be found"), std::string::npos) << said();
  library->alerts.clear();
  // The file exists but is read as the wrong format, which gives a different message from a file
  // that is not there.
  EXPECT_EQ(library->Import(spec("two.bib", 0, Refloom::ImportType::kMedline)), 0);
  EXPECT_NE(said().find("No references could be read from two.bib"), std::string::npos) << said();
  // These are the two references of the cut file; the two failed imports added nothing.
  EXPECT_EQ(db->GetRecordCount(), 2);
}

TEST_F(ImportControllerTest, TheImportCommandsOpenTheImportDialog) {
  Controller::CImportController& importer = library->Importer();
  namespace MenuId = Controller::MenuId;
  EXPECT_TRUE(importer.IsMenuHandled(MenuId::kFileImport));
  EXPECT_TRUE(importer.IsMenuHandled(MenuId::kFileImportOther));
  // Finding duplicates in a library is not claimed by this controller, although it deals with
  // duplicates during an import.
  EXPECT_FALSE(importer.IsMenuHandled(MenuId::kFindDuplicates));
  std::wstring title;
  std::int64_t code = -1;
  EXPECT_TRUE(importer.IsMenuEnabled(MenuId::kFileImport, false, title, code));
  importer.Menu(MenuId::kFileImport, false);
  EXPECT_TRUE(library->alerts.empty());
  // The dialog of the other import is not built: the window is not asked, and the user
  // is told so instead of nothing happening.
  importer.Menu(MenuId::kFileImportOther, false);
  // The list still holds the one entry from the first command, which shows that the second did not
  // reach the window.
  EXPECT_EQ(library->dialogs, (std::vector<std::int64_t>{Controller::DialogId::kImport}));
  ASSERT_EQ(library->alerts.size(), 1u);
  EXPECT_EQ(library->alerts[0], Controller::DialogId::kNotBuiltMessage);
  // An ASSERT, because the next lines index entries 0 and 1. They also pin the order of the
  // sources.
  ASSERT_EQ(importer.DataSources().size(), 2u);
  EXPECT_EQ(importer.DataSources()[0].name, L"PubMed (NLM)");
  EXPECT_EQ(importer.DataSources()[1].pairs[0].fieldId, 59);
}

// The steps share one library, so their order matters. Its count is 0 after the two refused
// requests, 2 after the first real import, still 2 after the repeat, and 3 once the other
// library's reference has come in.
TEST_F(ImportControllerTest, WhatFollowsAnImportDependsOnWhatCameIn) {
  // A folder is the PDF import's, whatever the type asks: nothing, and nothing said.
  ImportSpec folder = spec("two.bib", 0);
  folder.path = dir.path().wstring();
  EXPECT_EQ(library->Import(folder), 0);
  // A file of any other kind than a PDF is not a PDF import (type 13)...
  EXPECT_EQ(library->Import(spec("two.bib", 0, Refloom::ImportType::kRecordXml)), 0);
  EXPECT_EQ(db->GetRecordCount(), 0);
  EXPECT_TRUE(library->alerts.empty()) << said();

  // ...but is read as what it is with type 8. No duplicates with option 1: nothing to say.
  ImportSpec any = spec("two.bib", 1);
  any.findFullTextAfterImport = true;
  EXPECT_EQ(library->Import(any), 2);
  EXPECT_TRUE(library->alerts.empty()) << said();
  // The list records the number of new references handed to each search: one search, for 2
  // references.
  EXPECT_EQ(library->fullTextSearches, (std::vector<std::int64_t>{2}));
  EXPECT_TRUE(library->missingLinkSearches.empty());

  // Nothing new: no Find Full Text and no search for missing links for 0 references.
  ImportSpec again = spec("two.bib", 1);
  again.findFullTextAfterImport = true;
  EXPECT_EQ(library->Import(again), 0);
  EXPECT_EQ(library->fullTextSearches.size(), 1u);
  // Both references of the file are in the library from the import before, so both count as
  // duplicates.
  EXPECT_EQ(library->Importer().DuplicateCount(), 2);

  // The references of another library are looked after for missing links.
  const fs::path otherPath = dir / "Other.ozk";
  {
    CBasePtr<HVServices::IDatabase> other = open(otherPath, true);
    ASSERT_TRUE(other);
    // add() writes to `db`, so it is pointed at the other library for one call and then put back.
    // The local pointer ends with this block, but `opened` still holds that library, so it stays
    // open during the import.
    CBasePtr<HVServices::IDatabase> keep = db;
    db = other;
    add(L"Okafor, Chidi", L"2012", L"Rivers of the delta");
    db = keep;
  }
  ImportSpec library2 = spec("", 0, Refloom::ImportType::kOtherLibrary);
  library2.path = otherPath.wstring();
  EXPECT_EQ(library->Import(library2), 1);
  EXPECT_EQ(library->missingLinkSearches, (std::vector<std::int64_t>{1}));
  // 2 references from the file and 1 from the other library.
  EXPECT_EQ(db->GetRecordCount(), 3);
}

TEST_F(ImportControllerTest, UnknownOrIncompleteRequestsAnswerNothing) {
  Controller::CImportController& importer = library->Importer();
  // A missing, empty or too short parameter list and an unknown code are all answered with 0, so a
  // sender can't tell them apart by the answer.
  EXPECT_EQ(importer.AcceptMessage(Controller::ImportMsg::kCode, nullptr), 0);
  Controller::ParameterVector empty;
  EXPECT_EQ(importer.AcceptMessage(Controller::ImportMsg::kCode, &empty), 0);
  Controller::ParameterVector one{0};
  EXPECT_EQ(importer.AcceptMessage(Controller::ConvertLinkMsg::kCode, &one), 0);
  constexpr std::int64_t kNobodysCode = 12345;
  EXPECT_EQ(importer.AcceptMessage(kNobodysCode, &one), 0);
  EXPECT_EQ(db->GetRecordCount(), 0);
}

TEST_F(ImportControllerTest, ALogInIsAskedOfTheWindowWhichFillsBothSlotsOrNoneOnCancel) {
  using Auth = Controller::CImportController::AuthType;
  Controller::CImportController& importer = library->Importer();
  std::vector<std::wstring> asked;
  bool accept = true;
  // The callback reads `accept` by reference, so changing the flag later changes its answer. It
  // fills in both strings even when it answers false, so the cancel step shows that the controller
  // itself holds the values back. What it captures lives in this test body.
  library->logIn = [&](std::int64_t kind, const std::wstring& address, const std::wstring& realm,
                       std::wstring& user, std::wstring& password) {
    asked.push_back(std::to_wstring(kind) + L" " + address + L" " + realm);
    user = L"v.okafor";
    password = L"s\u00e9same";
    return accept;
  };
  // Slots as the engine lends them: one holds a string already, which it gives back.
  const auto made = [](const wchar_t* text) {
    // The object gets its one reference from AddRef; the Release calls below that answer 0 depend
    // on this count.
    HVServices::IWideString* s = HVServices::IWideStringImp::CreateInstance(text);
    s->AddRef();
    return s;
  };
  HVServices::IWideString* old = made(L"old");
  old->AddRef();  // kept alive here to see it given back
  HVServices::IWideString* user = old;
  HVServices::IWideString* password = nullptr;
  EXPECT_TRUE(importer.OnAuthorizationRequired(Auth::kProxy, L"proxy.lumenfold.test:3128", L"Staff",
                                               &user, &password));
  ASSERT_TRUE(user && password);
  EXPECT_STREQ(user->c_str(), L"v.okafor");
  EXPECT_STREQ(password->c_str(), L"s\u00e9same");
  // `old` had two references, one for the slot and one for this test. The controller gave back the
  // slot's, so this release takes the count from 1 to 0. Any other answer would mean a leak or a
  // release too many.
  EXPECT_EQ(old->Release(), 0);
  // The new strings come with a single reference each, which belongs to the caller of
  // OnAuthorizationRequired.
  EXPECT_EQ(user->Release(), 0);
  EXPECT_EQ(password->Release(), 0);
  EXPECT_EQ(asked, std::vector<std::wstring>{L"2 proxy.lumenfold.test:3128 Staff"});
  EXPECT_EQ(library->dialogs, std::vector<std::int64_t>{Controller::DialogId::kLogin});

  // Cancel leaves what the slots held.
  accept = false;
  HVServices::IWideString* kept = made(L"kept");
  HVServices::IWideString* none = nullptr;
  EXPECT_FALSE(importer.OnAuthorizationRequired(Auth::kWebSite, L"https://catalogue.test", nullptr,
                                                &kept, &none));
  EXPECT_STREQ(kept->c_str(), L"kept");
  // A slot that was empty stays null after a cancel, rather than getting an empty string.
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(kept->Release(), 0);
  // The null realm reaches the window as an empty string, hence the space at the end of the entry.
  EXPECT_EQ(asked.back(), L"1 https://catalogue.test ");
  // Nowhere to put the answer: the window is not asked.
  EXPECT_FALSE(importer.OnAuthorizationRequired(Auth::kWebSite, L"x", L"y", nullptr, &none));
  // Two calls reached the window, the accepted and the cancelled one; the call with a null slot
  // added no entry.
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(ImportControllerTest, DuplicatesThatNoWindowCanOpenAreNotReported) {
  add(L"Haddad, Rami\rSato, Emi", L"2021", L"Seasonal variation of nitrate in groundwater");
  // The replaced opener hands back an empty pointer, as when no window can show the duplicates
  // library.
  library->openLibrary = [](const std::wstring&) { return CBasePtr<HVServices::IDatabase>(); };
  EXPECT_EQ(library->Import(spec("two.bib", 2)), 1);
  // The duplicate is still counted, although there is no library to point to and no alert.
  EXPECT_EQ(library->Importer().DuplicateCount(), 1);
  EXPECT_FALSE(library->Importer().DuplicatesLibrary());
  EXPECT_TRUE(library->alerts.empty()) << said();
  // The duplicate was still put into its library, beside this one.
  CBasePtr<HVServices::IDatabase> dupes = open(dir / "Références Duplicates.ozk", false);
  ASSERT_TRUE(dupes);
  EXPECT_EQ(dupes->GetRecordCount(), 1);
}

// A progress window whose user cancels after a number of steps.
class CancellingProgress : public Ovalith::CBaseObject<HVServices::IProgress> {
 public:
  // `allowed` is the number of steps that are answered with true. With 20, steps 1 to 20 go
  // through, step 21 is answered with false, and so is everything after it.
  explicit CancellingProgress(int allowed) : m_allowed(allowed) {}
  void BeginProgress(std::int32_t, std::int32_t, const wchar_t*) noexcept override {}
  void BeginProgressNoCancel(std::int32_t, std::int32_t, const wchar_t*) noexcept override {}
  // EndProgress and CheckProgress look at the count without adding to it, so asking does not use
  // up a step.
  bool EndProgress() noexcept override { return m_steps <= m_allowed; }
  bool IncrementProgress() noexcept override { return ++m_steps <= m_allowed; }
  bool UpdateProgress(std::int32_t) noexcept override { return ++m_steps <= m_allowed; }
  bool CheckProgress() noexcept override { return m_steps <= m_allowed; }

 private:
  int m_allowed, m_steps = 0;
};

TEST_F(ImportControllerTest, ACancelledImportLeavesTheLibraryAsItWasAndSaysNothing) {
  // A reference from before the import shows the difference between undoing the import and
  // emptying the library.
  add(L"Okafor, Chidi", L"2012", L"Rivers of the delta");
  std::string ris;
  // A short file could be done within the 20 steps allowed below, and then nothing would be
  // cancelled.
  for (int i = 0; i < 10000; ++i)
    ris += "TY  - JOUR\nAU  - Author" + std::to_string(i) + ", A.\nTI  - Title " +
           std::to_string(i) + "\nPY  - 2001\nER  - \n\n";
  const fs::path file = dir / "big.ris";
  {
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(ris.c_str(), f);
    std::fclose(f);
  }
  auto* request = GetRequest();
  // dynamic_cast gives null when the service is absent or of another type, which the ASSERT below
  // catches before either pointer is used.
  auto* translation = dynamic_cast<Refloom::IImportTranslation*>(
      request->GetService(HVServices::ServiceID::kImportTranslation));
  auto* files =
      dynamic_cast<Refloom::IImporter*>(request->GetExtension(HVServices::ExtensionID::kImporter));
  ASSERT_TRUE(translation && files);
  CBasePtr<HVServices::IString> xml;
  // The file is turned into XML here, apart from the controller. The cancelling progress is passed
  // to import_xml alone, so the cancel falls into that part of the import.
  ASSERT_EQ(files->ImportFile(translation, Refloom::ImportType::kRIS, file.wstring().c_str(), L"",
                              L"No Translation", nullptr, db.get(), nullptr, xml.Out()),
            0);

  CBasePtr<CancellingProgress> progress(new CancellingProgress(20));
  EXPECT_EQ(library->Importer().import_xml(Refloom::ImportType::kRIS, xml->c_str(), 1,
                                           progress.get(), file.wstring(), false),
            0);
  EXPECT_EQ(db->GetRecordCount(), 1);
  EXPECT_TRUE(library->alerts.empty()) << said();
  // Either no list or an empty one is accepted as "nothing imported".
  EXPECT_FALSE(library->Importer().ImportedRecords() &&
               library->Importer().ImportedRecords()->GetCount() > 0);
}

// Downloads by writing a page, as a web transfer would, noting the file it was given.
class Downloading : public Controller::CImportController {
 public:
  std::vector<fs::path> targets;
  std::vector<std::pair<unsigned, unsigned>> modes;  // of the folder and the file

 protected:
  // Replaces the transfer alone, so the choice of the target, the storing and the cleaning up are
  // still the controller's own.
  bool download_url(const std::string&, const fs::path& target) override {
    targets.push_back(target);
    // The modes are read before anything is written, so they are those the controller gave the
    // folder and the file. The structs start zeroed: had the file not been created yet, its mode
    // would be 0 and the comparison with 0600 would fail.
    struct stat folder {
    }, file{};
    (void)::stat(target.parent_path().c_str(), &folder);
    (void)::stat(target.c_str(), &file);
    // The mask drops the file type bits and keeps the permissions: 0100600 for a regular file
    // becomes 0600.
    modes.emplace_back(folder.st_mode & 0777, file.st_mode & 0777);
    FILE* f = std::fopen(target.c_str(), "w");
    if (!f) return false;
    std::fputs("%PDF-1.4\n", f);
    std::fclose(f);
    return true;
  }
};

TEST_F(ImportControllerTest, LinksBecomeAttachmentsInAFreshPrivateFile) {
  TMacGeneralControllerImp<Downloading> importer(library.get());
  // A file of the same name already waits in the temporary folder: it stays as it is.
  const fs::path tmp = dir / "tmp";
  // It has the name the link below ends in, so a download put straight into the temporary folder
  // would overwrite it.
  const fs::path planted = tmp / "paper.pdf";
  {
    FILE* f = std::fopen(planted.c_str(), "w");
    std::fputs("keep me", f);
    std::fclose(f);
  }

  struct Case {
    std::wstring text;
    HVServices::FieldID field;
  };
  // The blanks, the line end and the query have to go before the file name can be taken: what is
  // left of the last path part is paper.pdf.
  std::wstring link = L"  https://example.org/files/paper.pdf?session=1 \r\n";
  HVServices::FieldID field = 0;
  ASSERT_TRUE(importer.ConvertLink(link, field));
  EXPECT_EQ(field, 34);
  ASSERT_EQ(importer.targets.size(), 1u);
  const fs::path got = importer.targets.back();
  EXPECT_EQ(got.filename(), "paper.pdf");
  EXPECT_NE(got.parent_path(), tmp);
  // The target is tmp/<folder>/paper.pdf, so its parent's parent is the temporary folder.
  EXPECT_EQ(got.parent_path().parent_path(), tmp);
  EXPECT_EQ(importer.modes.back(), std::make_pair(0700u, 0600u));
  // The download is stored in the library's data folder and its private folder goes.
  EXPECT_EQ(link.rfind(L"ozdata:", 0), 0u) << pf::wideToUtf8Replacing(link);
  EXPECT_FALSE(fs::exists(got.parent_path()));
  EXPECT_EQ(pf::test::readFile(planted), "keep me");

  // A name from outside never leaves the private folder.
  for (const wchar_t* hostile : {L"http://example.org/..%2F..%2Fescape.pdf",
                                 L"https://example.org/a/../../..", L"http://x/"}) {
    // ConvertLink rewrites its argument, so it works on a copy.
    std::wstring text = hostile;
    ASSERT_TRUE(importer.ConvertLink(text, field));
    const fs::path target = importer.targets.back();
    // The addresses end in encoded slashes, in ".." and in no name at all. In each case the target
    // must lie exactly one folder below the temporary one, under a plain file name.
    EXPECT_EQ(target.parent_path().parent_path(), tmp) << target;
    EXPECT_EQ(target.filename().string().find('/'), std::string::npos);
    EXPECT_NE(target.filename(), "..");
  }

  const fs::path existing = dir / "notes.txt";
  {
    FILE* f = std::fopen(existing.c_str(), "w");
    std::fclose(f);
  }
  // The field tells what the text was taken for: 33 for an address that stays a URL, 34 for a file
  // that became an attachment, and 6 for text that is neither, here a folder and a path with
  // nothing there.
  const Case cases[] = {
      {L"ftp://example.org/paper.pdf", 33},
      {existing.wstring(), 34},
      {dir.path().wstring(), 6},
      {(dir / "missing.pdf").wstring(), 6},
  };
  for (const Case& c : cases) {
    std::wstring text = c.text;
    ASSERT_TRUE(importer.ConvertLink(text, field));
    EXPECT_EQ(field, c.field) << std::string(c.text.begin(), c.text.end());
  }
}

TEST_F(ImportControllerTest, WebLinksAreFetchedIntoTheDataFolderOrStayURLs) {
  SyncTestService::Service server;
  const std::string pdf = "%PDF-1.4\n" + std::string(2000, 'x') + "\n%%EOF\n";
  // The address is percent-encoded, while the stored file is looked up below as "Shoal notes.pdf",
  // with the %20 decoded.
  server.ServePage("/files/Shoal%20notes.pdf", {200, "application/pdf", pdf, {}, false});
  server.ServePage("/moved",
                   {302, "text/html", "moved", {{"Location", "/files/Shoal%20notes.pdf"}}, false});
  server.ServePage("/away",
                   {302, "text/html", "moved", {{"Location", "file:///etc/passwd"}}, false});
  // This uses the controller's own download_url, so the pages really travel over HTTP from the
  // local server.
  TMacGeneralControllerImp<Controller::CImportController> importer(library.get());
  // The data folder sits beside the library and has its name with ".Data" in place of ".ozk".
  const fs::path data = dir / "Références.Data";
  for (const char* path : {"/files/Shoal%20notes.pdf", "/moved"}) {
    SCOPED_TRACE(path);
    std::wstring link = pf::utf8ToWideReplacing(server.Origin() + path);
    HVServices::FieldID field = 0;
    ASSERT_TRUE(importer.ConvertLink(link, field));
    EXPECT_EQ(field, 34);
    EXPECT_EQ(link.rfind(L"ozdata:", 0), 0u) << pf::wideToUtf8Replacing(link);
    std::size_t stored = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data))
      if (entry.is_regular_file() && entry.path().filename() == "Shoal notes.pdf" &&
          pf::test::readFile(entry.path()) == pdf)
        ++stored;
    // At least one, not exactly one, as the data folder still holds the copy from the first pass
    // when the second is checked.
    EXPECT_GE(stored, 1u);
  }
  // Nothing of a download is left behind in the temporary folder.
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  // A missing page, or a redirect off the web, leaves the address a URL.
  for (const char* path : {"/missing.pdf", "/away"}) {
    SCOPED_TRACE(path);
    // The untouched address is kept for comparison, since a failed download must leave the link
    // exactly as it was given.
    const std::wstring address = pf::utf8ToWideReplacing(server.Origin() + path);
    std::wstring link = address;
    HVServices::FieldID field = 0;
    ASSERT_TRUE(importer.ConvertLink(link, field));
    EXPECT_EQ(field, 33);
    EXPECT_EQ(link, address);
  }
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST_F(ImportControllerTest, ImportedFileLinksAreStoredInTheDataFolderWhenAsked) {
  // The file lies outside the library's data folder and has a blank in its name, which the file
  // URL has to carry correctly.
  const fs::path paper = dir / "outside" / "lagoon paper.pdf";
  fs::create_directories(paper.parent_path());
  {
    FILE* f = std::fopen(paper.c_str(), "w");
    std::fputs("%PDF-1.4 invented", f);
    std::fclose(f);
  }
  const fs::path xml = dir / "linked.xml";
  {
    FILE* f = std::fopen(xml.c_str(), "w");
    std::fprintf(f,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xml><records><record>"
                 "<ref-type name=\"Journal Article\">17</ref-type><titles><title>Lagoon margins"
                 "</title></titles><urls><pdf-urls><url>%s</url></pdf-urls></urls></record>"
                 "</records></xml>",
                 pf::Workspace::fileURL(paper).c_str());
    std::fclose(f);
  }
  struct Case {
    const char* preference;
    bool stored;
  } cases[] = {{"0", false}, {"1", true}};
  for (const Case& c : cases) {
    (void)pf::UserDefaults::standard().setString("pdfCreateRelativeLinks", c.preference);
    // Duplicates option 0 lets the same reference in again, so each of the two passes imports 1.
    ImportSpec s = spec("", 0, Refloom::ImportType::kRecordXmlFile);
    s.path = xml.wstring();
    // The count before the import is also the zero-based position of the new reference, which
    // LoadXML uses below.
    const std::int64_t before = db->GetRecordCount();
    ASSERT_EQ(library->Import(s), 1) << said();
    CBasePtr<HVServices::IRecordList> all;
    ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
    ASSERT_EQ(all->GetCount(), before + 1);
    OZRecord record;
    LoadXML(all.get(), before, record);
    const std::wstring links = record.GetField(F::kFileAttachments).text;
    // The preference "0" leaves the link pointing outside; "1" replaces it with one into the data
    // folder.
    EXPECT_EQ(links.rfind(L"ozdata:", 0) == 0, c.stored) << pf::wideToUtf8Replacing(links);
  }
  EXPECT_TRUE(fs::exists(paper)) << "the linked file stays where it was";
}

TEST_F(ImportControllerTest, NamesAndPathsAreUtf8Throughout) {
  // The automatic group keeps its name as written, and a library named with accents
  // receives its duplicates library beside it under the same name.
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(library->Import(spec("two.bib", 0)), 2);
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  ASSERT_TRUE(
      library->Importer().display_as_autogroup(L"Importées ✓", all.get(), 1077, 1078, db.get()));
  EXPECT_EQ(groupIds(db.get(), "Importées ✓").size(), 1u);
  // Both references are in the library already, so none is new, and the duplicates library is
  // created to take them.
  EXPECT_EQ(library->Import(spec("two.bib", 2)), 0);
  EXPECT_TRUE(fs::exists(dir / "Références Duplicates.ozk"));
}

}  // namespace
