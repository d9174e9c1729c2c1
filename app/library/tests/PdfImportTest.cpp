// PDF files into a library: DOIs read from fields, the reference that already holds a
// PDF's DOI, a folder of real PDFs with a group per subfolder, the watched folder of the
// auto-import on the test clock, and the text of attached PDFs found by a search.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroupSet.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IGroups.h"
#include "HVServices/IIdleExtension.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringImp.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IFilter.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/ImportTypes.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/LoadEngine.h"
#include "app/library/CDoiFieldHelper.h"
#include "app/library/CPdfAutoImportTrigger.h"
#include "app/library/HeadlessLibrary.h"
#include "app/library/ImportSpec.h"
#include "app/library/controllers/CImportController.h"
#include "app/testsupport/ScopedHome.h"
#include "foundation/Common/Preferences.h"
#include "pf/Ref.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using F = HVServices::Fields;

namespace fs = std::filesystem;
using Controller::HeadlessLibrary;
using Controller::ImportSpec;
using Ovalith::CBasePtr;

TEST(DoiFieldHelper, ReadsEveryLineInEveryCommonForm) {
  const struct {
    const wchar_t* text;
    std::vector<std::wstring> dois;
  } cases[] = {
      {L"DOI: 10.1000/XYZ", {L"10.1000/xyz"}},
      {L"10.1000/xyz [doi]", {L"10.1000/xyz"}},
      {L"http://doi.org/10.1000/a", {L"10.1000/a"}},
      {L"https://doi.org/10.1000/B\nhttps://dx.doi.org/10.1000/c", {L"10.1000/b", L"10.1000/c"}},
      {L"doi:https://doi.org/10.1000/d", {L"10.1000/d"}},
      {L"https://example.org/10.1000/e", {}},  // another address: not at the line's start
      {L"10.1/one\r\n10.2/two\r\n10.3/three", {L"10.1/one", L"10.2/two", L"10.3/three"}},
      // Lines without a DOI are passed over, not an end.
      {L"10.1/one\nsee also\n/10.9/x\nS0000 [pii]\n10.2/two", {L"10.1/one", L"10.2/two"}},
      {L"10.1000\n10.1000/", {}},
      {L"１０.１０００/ｘ", {L"10.1000/ｘ"}},  // full-width digits become ASCII
      {nullptr, {}},
  };
  for (const auto& c : cases) {
    const CDoiFieldHelper helper(c.text);
    EXPECT_EQ(helper.DOIs(), c.dois) << (c.text ? pf::wideToUtf8Replacing(c.text) : "(none)");
  }
  const CDoiFieldHelper parsed(L"10.1000/xyz");
  EXPECT_TRUE(parsed.IsMatch(L"10.1000/XYZ"));
  EXPECT_FALSE(parsed.IsMatch(L"10.1000/xy"));
  const CDoiFieldHelper accented(L"10.1000/é");
  EXPECT_FALSE(accented.IsMatch(L"10.1000/É")) << "only A-Z are folded";
}

class PdfImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {".config", ".local/share", ".cache", "tmp"})
      fs::create_directories(home.path() / sub);
    tmp.set("TMPDIR", (home.path() / "tmp").string());
    const auto result = Refloom::LoadEngine({});
    ASSERT_TRUE(result == Refloom::EngineLoadResult::kLoaded ||
                result == Refloom::EngineLoadResult::kAlreadyLoaded)
        << Refloom::LastEngineLoadError();
    ASSERT_EQ(GetDatabaseService()->CreateDatabase((dir / "Library.ozk").c_str(), 0, db.Out()), 0);
    library = pf::make<HeadlessLibrary>(db);
  }
  void TearDown() override {
    CPdfAutoImportTrigger::Destroy();
    Common::Preferences::bPdfAutoImportEnabled = false;
    Common::Preferences::strPdfAutoImportFolder = L"";
    library = nullptr;
    if (db) (void)db->Close();
  }

  fs::path pdf(const fs::path& path, const std::vector<std::string>& pages,
               const std::string& subject = {}) {
    fs::create_directories(path.parent_path());
    pf::pdf::test::PdfContent content;
    content.pages = pages;
    content.subject = subject;
    EXPECT_TRUE(pf::pdf::test::writePdf(path, content));
    return path;
  }
  std::string add(const std::wstring& title, const std::wstring& doi) {
    CBasePtr<Refloom::IParsedRecord> record;
    EXPECT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
    for (auto [field, text] : {std::pair{3, title}, {59, doi}}) {
      EXPECT_EQ(record->BeginField(field), 0);
      EXPECT_EQ(record->AddFieldText(field, text.c_str(), {}), 0);
      EXPECT_EQ(record->EndField(field), 0);
    }
    CBasePtr<HVServices::IString> key;
    EXPECT_EQ(record->Save(0, key.Out()), 0);
    return key ? key->c_str() : "";
  }
  // Each record's title and its attachments field, by title.
  std::map<std::wstring, std::wstring> references() {
    std::map<std::wstring, std::wstring> out;
    CBasePtr<HVServices::IRecordList> every;
    EXPECT_EQ(db->Search("<OZQuery><FlatQuery>(('Title' CONTAINS [.]) OR ('Title' CONTAINS [a]) OR "
                         "('Title' CONTAINS [e]))</FlatQuery></OZQuery>",
                         nullptr, every.Out()),
              0);
    for (std::int64_t i = 0; every && i < every->GetCount(); ++i) {
      CBasePtr<HVServices::IString> key;
      CBasePtr<Refloom::IParsedRecord> record;
      CBasePtr<HVServices::IWideString> title, links;
      if (every->GetRecordKey(i, key.Out()) != 0 ||
          GetRecordParser()->OpenRecord(db.get(), key->c_str(), record.Out()) != 0)
        continue;
      (void)record->GetFieldText(F::kTitle, title.Out());
      (void)record->GetFieldText(F::kFileAttachments, links.Out());
      out[title->c_str()] = links ? links->c_str() : L"";
    }
    return out;
  }
  std::vector<std::string> groupNames(const std::string& setName) {
    CBasePtr<HVServices::IGroups> groups;
    CBasePtr<HVServices::IGroupSets> sets;
    CBasePtr<HVServices::IStringList> setIds;
    std::vector<std::string> names;
    if (db->GetGroups(groups.Out()) != 0 || groups->GetGroupSets(sets.Out()) != 0 ||
        sets->GetGroupSetIds(setIds.Out()) != 0)
      return names;
    for (std::uint32_t i = 0; i < setIds->size(); ++i) {
      CBasePtr<HVServices::IGroupSet> set;
      CBasePtr<HVServices::IString> name;
      CBasePtr<HVServices::IStringList> ids;
      if (sets->OpenGroupSet(setIds->item(static_cast<std::int32_t>(i)), set.Out()) != 0 ||
          set->GetName(name.Out()) != 0 || setName != name->c_str() ||
          set->GetGroupIds(ids.Out()) != 0)
        continue;
      for (std::uint32_t j = 0; j < ids->size(); ++j) {
        CBasePtr<HVServices::IGroup> group;
        CBasePtr<HVServices::IString> groupName;
        if (groups->GetGroup(ids->item(static_cast<std::int32_t>(j)), group.Out()) == 0 &&
            group->GetName(groupName.Out()) == 0)
          names.push_back(std::string(groupName->c_str()) + ":" +
                          std::to_string(group->GetCount()));
      }
    }
    return names;
  }
  std::int64_t found(const std::string& flat) {
    CBasePtr<HVServices::IRecordList> list;
    const std::string query = "<OZQuery><FlatQuery>" + flat + "</FlatQuery></OZQuery>";
    EXPECT_EQ(db->Search(query.c_str(), nullptr, list.Out()), 0);
    return list ? list->GetCount() : -1;
  }
  std::string said() const {
    std::string all;
    for (const auto& a : library->alerts)
      all += pf::wideToUtf8Replacing(a) + "\n";
    return all;
  }

  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  pf::test::TempDir dir{"pdf-import"};
  pf::test::ScopedEnv tmp;
  CBasePtr<HVServices::IDatabase> db;
  pf::Ref<HeadlessLibrary> library;
};

TEST_F(PdfImportTest, AFolderOfPdfsBecomesReferencesGroupsAndAttachments) {
  const fs::path papers = dir / "Papers";
  // Its own DOI first, a cited one after: found by either, written as an https address.
  const std::string known = add(L"Known paper", L"https://doi.org/10.1000/ALPHA.1");
  pdf(papers / "alpha.pdf", {"doi:10.1000/alpha.1\nSee also 10.4000/cited.4"});
  pdf(papers / "beta.pdf", {"no identifier in the text"}, "doi:10.2000/beta.2");
  pdf(papers / "sub" / "gamma.pdf", {"a quokka lives here"});
  pdf(papers / "sub" / "deeper" / "plain.pdf", {"delta 10.3000/delta.3"});
  ASSERT_TRUE(pf::pdf::test::encryptPdf(papers / "sub" / "deeper" / "plain.pdf",
                                        papers / "sub" / "deeper" / "locked.pdf", "", "owner"));
  fs::remove(papers / "sub" / "deeper" / "plain.pdf");
  ASSERT_TRUE(pf::pdf::test::writeDamagedPdf(papers / "damaged.pdf"));
  pdf(papers / "Old.Data" / "stored.pdf", {"inside a library's data folder"});
  std::ofstream(papers / "Old.ozk") << "";
  std::ofstream(papers / "notes.txt") << "not a pdf";

  ImportSpec spec;
  spec.importOption = Refloom::ImportType::kRecordXml;
  spec.path = papers.wstring();
  spec.includeSubfolders = true;
  spec.createFolderGroups = true;
  EXPECT_EQ(library->Import(spec), 4);

  const auto refs = references();
  ASSERT_EQ(refs.size(), 4u) << said();
  EXPECT_NE(refs.at(L"Known paper").find(L"ozdata:"), std::wstring::npos) << "attached, copied";
  EXPECT_NE(refs.at(L"Known paper").find(L"alpha.pdf"), std::wstring::npos);
  EXPECT_NE(refs.at(L"<beta.pdf>").find(L"beta.pdf"), std::wstring::npos);
  EXPECT_NE(refs.at(L"<gamma.pdf>").find(L"gamma.pdf"), std::wstring::npos);
  EXPECT_NE(refs.at(L"<locked.pdf>").find(L"locked.pdf"), std::wstring::npos);
  EXPECT_EQ(found("('DOI' CONTAINS [10.2000/beta.2])"), 1) << "the DOI of a bare reference";
  EXPECT_EQ(found("('Title' CONTAINS [stored])"), 0);

  // One group per top-level folder, in the set named after the chosen folder.
  EXPECT_EQ(groupNames("Papers"), (std::vector<std::string>{"Papers:2", "sub:2"}));
  // The damaged file is said and left where it was.
  EXPECT_NE(said().find("damaged.pdf"), std::string::npos) << said();
  EXPECT_TRUE(fs::exists(papers / "damaged.pdf"));
  EXPECT_TRUE(fs::exists(papers / "alpha.pdf")) << "a folder import moves nothing";

  // The text inside an attached PDF is found once idle turns have had it read (on a
  // thread of its own) and kept it.
  EXPECT_EQ(found("('Any Field + PDF' CONTAINS [quokka])"), 0);
  auto* idle = dynamic_cast<HVServices::IIdleExtension*>(
      GetRequest()->GetExtension(HVServices::ExtensionID::kIdle));
  ASSERT_TRUE(idle);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (found("('Any Field + PDF' CONTAINS [quokka])") == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    (void)idle->OnIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(found("('Any Field + PDF' CONTAINS [quokka])"), 1);

  // Importing the same PDF again finds its reference by the DOI and adds the file to it.
  library->alerts.clear();
  ImportSpec again;
  again.importOption = Refloom::ImportType::kAnyFile;
  again.path = (papers / "beta.pdf").wstring();
  EXPECT_EQ(library->Import(again), 1);
  EXPECT_EQ(references().size(), 4u);
}

// A connection file as the connection service would open it: its parameters by id and index.
class FakeConnection : public Ovalith::CBaseObject<Refloom::IFilter> {
 public:
  HVServices::HVResult GetParam(std::int32_t id, std::int32_t index,
                                HVServices::IWideString** value) noexcept override {
    auto it = params.find({id, index});
    if (it == params.end() || !value) return 23008;
    *value = HVServices::IWideStringImp::CreateInstance(it->second.c_str());
    (*value)->AddRef();
    return 0;
  }
  HVServices::HVResult SetParam(std::int32_t, std::int32_t, const wchar_t*) noexcept override {
    return 23004;
  }
  std::map<std::pair<std::int32_t, std::int32_t>, std::wstring> params;
};

// The import controller with its online sources answered here: each source's connection,
// and per source and DOI the hit count and the record found.
class OnlineImporter : public Controller::CImportController {
 public:
  struct Answer {
    std::int32_t hits = 0;
    std::string records;
  };
  std::map<std::wstring, CBasePtr<FakeConnection>> connections;
  std::map<std::pair<std::wstring, std::string>, Answer> answers;
  std::vector<std::string> asked;  // source name, DOI and the query, in order

 protected:
  bool open_connection(const std::wstring& name, CBasePtr<Refloom::IFilter>& connection) override {
    auto it = connections.find(name);
    if (it == connections.end()) return false;
    connection = it->second.get();
    return true;
  }
  bool remote_search(Refloom::IFilter*, const data_source& source, const std::string& query,
                     HVServices::IProgress*, std::int32_t& hits, std::string& records) override {
    asked.push_back(pf::wideToUtf8Replacing(source.name) + " " + CurrentDoi() + " " + query);
    const Answer answer = answers[{source.name, CurrentDoi()}];
    hits = answer.hits;
    records = answer.records;
    return true;
  }
};

TEST_F(PdfImportTest, APdfsDoiIsLookedUpOnlineBeforeItBecomesABareReference) {
  auto importer = std::make_unique<TMacGeneralControllerImp<OnlineImporter>>(library.get());
  importer->Initialize(db);
  for (const wchar_t* name : {L"PubMed (NLM)", L"CrossRef"}) {
    CBasePtr<FakeConnection> connection(new FakeConnection);
    // Entry 0 searches titles, entry 1 (the second pair) the identifiers.
    connection->params[{55, 0}] = L"x/1/TI/0/AU";
    connection->params[{55, 1}] = L"x/0/TI/1/AID";
    connection->params[{67, 0}] = L"[ti]";
    connection->params[{67, 1}] = L"[aid]";
    connection->params[{55, 2}] = L"x/1/id";
    connection->params[{67, 2}] = L"doi";
    importer->connections[name] = connection;
  }
  std::wstring remote;
  EXPECT_TRUE(Controller::CImportController::get_remote_field_name(
      importer->connections[L"CrossRef"].get(), L"AID", remote));
  EXPECT_EQ(remote, L"[aid]");
  EXPECT_FALSE(Controller::CImportController::get_remote_field_name(
      importer->connections[L"CrossRef"].get(), L"AU", remote))
      << "a pair whose first field is not 1";

  // One hit in the second source: its record, with the PDF attached.
  const std::string found =
      "<xml><records><record><ref-type>17</ref-type><titles><title>Found online</title>"
      "</titles><electronic-resource-num>10.5555/one</electronic-resource-num></record>"
      "</records></xml>";
  importer->answers[{L"CrossRef", "10.5555/one"}] = {1, found};
  importer->answers[{L"PubMed (NLM)", "10.5555/one"}] = {2, {}};  // not one: not taken
  const fs::path one = pdf(dir / "one.pdf", {"doi: 10.5555/one"});
  EXPECT_EQ(importer->_import_pdf(one, 0, false), 1);
  ASSERT_EQ(importer->asked.size(), 2u);
  EXPECT_EQ(importer->asked[0].rfind("PubMed (NLM) 10.5555/one <", 0), 0u) << importer->asked[0];
  // The connection's own name of the identifier field.
  EXPECT_NE(importer->asked[0].find("aid"), std::string::npos) << importer->asked[0];
  EXPECT_NE(importer->asked[1].find("'doi'"), std::string::npos) << importer->asked[1];
  EXPECT_NE(importer->asked[1].find("10.5555/one"), std::string::npos) << importer->asked[1];
  auto refs = references();
  ASSERT_EQ(refs.count(L"Found online"), 1u);
  EXPECT_NE(refs[L"Found online"].find(L"one.pdf"), std::wstring::npos);

  // A source that could not count its hits ends the lookup: no bare reference either.
  importer->asked.clear();
  importer->answers[{L"PubMed (NLM)", "10.5555/two"}] = {-1, {}};
  EXPECT_EQ(importer->_import_pdf(pdf(dir / "two.pdf", {"10.5555/two"}), 0, false), -1);
  EXPECT_EQ(importer->asked.size(), 1u);
  EXPECT_EQ(references().count(L"<two.pdf>"), 0u);

  // Nothing found anywhere, or no connection to ask: the PDF becomes a reference of its own.
  EXPECT_EQ(importer->_import_pdf(pdf(dir / "three.pdf", {"10.5555/three"}), 0, false), 1);
  importer->connections.clear();
  EXPECT_EQ(importer->_import_pdf(pdf(dir / "four.pdf", {"10.5555/four"}), 0, false), 1);
  refs = references();
  EXPECT_EQ(refs.count(L"<three.pdf>"), 1u);
  EXPECT_EQ(refs.count(L"<four.pdf>"), 1u);
}

// The library the trigger asks: it answers as a writable library window.
class HeadlessTarget : public CPdfAutoImportTrigger::ITargetLibrary {
 public:
  explicit HeadlessTarget(HeadlessLibrary& library) : m_library(library) {}
  bool IsReadOnly() override { return readOnly; }
  void SendPdfAutoImport() override {
    ++asked;
    (void)m_library.PdfAutoImport();
  }
  bool readOnly = false;
  int asked = 0;

 private:
  HeadlessLibrary& m_library;
};

TEST_F(PdfImportTest, TheWatchedFolderIsImportedAfterItsDelayAndImportedFilesMove) {
  const fs::path watched = dir / "Inbox";
  fs::create_directories(watched);
  pdf(watched / "first.pdf", {"first"});
  ASSERT_TRUE(pf::pdf::test::writeDamagedPdf(watched / "broken.pdf"));
  Common::Preferences::bPdfAutoImportEnabled = true;
  Common::Preferences::strPdfAutoImportFolder = watched.wstring() + L"/";
  HeadlessTarget target(*library);
  CPdfAutoImportTrigger::SetLibraryLister(
      [&] { return std::vector<CPdfAutoImportTrigger::ITargetLibrary*>{&target}; });
  const auto idleTurn = [] {
    gIdleTasks.ResetIdleTasks();
    while (gIdleTasks.DoIdleTasks()) {
    }
  };
  // The PDFs are read on the global queue; the main queue imports them after.
  const auto imported = [&] {
    return runtime.driver().runUntil([&] { return !library->Importer().AutoImportReading(); });
  };

  // A library opening is asked at once.
  CPdfAutoImportTrigger::OnOpenLibrary(&target);
  ASSERT_TRUE(CPdfAutoImportTrigger::Get());
  EXPECT_EQ(target.asked, 1);
  ASSERT_TRUE(imported());
  EXPECT_TRUE(fs::exists(watched / "Imported" / "first.pdf"));
  EXPECT_FALSE(fs::exists(watched / "first.pdf"));
  EXPECT_TRUE(fs::exists(watched / "broken.pdf")) << "a failed file stays where it is";
  EXPECT_EQ(references().size(), 1u);
  EXPECT_DOUBLE_EQ(CPdfAutoImportTrigger::Get()->TimerInterval(), 300);

  // A file dropped in: reported after the stream's 5 seconds, imported 10 seconds later.
  pdf(watched / "Imported" / "second.pdf", {"an older file of that name"});
  const double dropped = runtime.clock().monotonic();
  pdf(watched / "second.pdf", {"second"});
  runtime.driver().runFor(14.9);
  idleTurn();
  EXPECT_EQ(target.asked, 1);
  EXPECT_TRUE(fs::exists(watched / "second.pdf"));
  runtime.driver().runFor(0.2);
  idleTurn();
  EXPECT_EQ(target.asked, 2);
  EXPECT_NEAR(runtime.clock().monotonic() - dropped, 15.1, 0.01);
  ASSERT_TRUE(imported());
  EXPECT_FALSE(fs::exists(watched / "second.pdf"));
  EXPECT_TRUE(fs::exists(watched / "Imported" / "second_1.pdf")) << "nothing replaced";
  EXPECT_EQ(pf::test::readFile(watched / "Imported" / "second.pdf").empty(), false);
  EXPECT_EQ(references().size(), 2u);
  EXPECT_TRUE(fs::exists(watched / "broken.pdf"));
  // The file that cannot be read is told once, not at every run while it stays.
  EXPECT_EQ(std::count_if(library->alerts.begin(), library->alerts.end(),
                          [](const std::wstring& a) { return a.find(L"broken.pdf") != a.npos; }),
            1);
  ASSERT_TRUE(CPdfAutoImportTrigger::Get());
  EXPECT_TRUE(CPdfAutoImportTrigger::Get()->IsEnabled());

  // A file in a subfolder does not shorten the wait.
  pdf(watched / "Imported" / "late.pdf", {"late"});
  runtime.driver().runFor(60);
  idleTurn();
  EXPECT_EQ(target.asked, 2);

  // Only the folder's letter case changed: the same folder on a case-blind system, another
  // on this one: the trigger starts again.
  CPdfAutoImportTrigger* before = CPdfAutoImportTrigger::Get();
  Common::Preferences::strPdfAutoImportFolder = (dir / "INBOX").wstring();
  EXPECT_TRUE(before->FolderPrefHasChanged());
  Common::Preferences::strPdfAutoImportFolder = watched.wstring() + L"/";
  EXPECT_FALSE(before->FolderPrefHasChanged());
  CPdfAutoImportTrigger::OnPrefsChange();
  EXPECT_EQ(CPdfAutoImportTrigger::Get(), before);

  // Switched off: the trigger goes and its timer never fires.
  Common::Preferences::bPdfAutoImportEnabled = false;
  CPdfAutoImportTrigger::OnPrefsChange();
  EXPECT_FALSE(CPdfAutoImportTrigger::Get());
  runtime.driver().runFor(600);
  idleTurn();
  EXPECT_EQ(target.asked, 2);
}

// A large or hostile PDF is read off the main thread: the auto-import answers at once,
// and the main queue imports what was read once the reading is done.
TEST_F(PdfImportTest, TheWatchedFolderIsReadOnTheGlobalQueueAndPasswordsAreSaid) {
  const fs::path watched = dir / "Inbox";
  pdf(watched / "open.pdf", {"doi:10.1000/open.1"});
  ASSERT_TRUE(pf::pdf::test::encryptPdf(watched / "open.pdf", dir / "locked.pdf", "secret", "o"));
  fs::rename(dir / "locked.pdf", watched / "locked.pdf");
  Common::Preferences::bPdfAutoImportEnabled = true;
  Common::Preferences::strPdfAutoImportFolder = watched.wstring();

  EXPECT_EQ(library->PdfAutoImport(), 1);
  EXPECT_TRUE(library->Importer().AutoImportReading());
  EXPECT_EQ(library->PdfAutoImport(), 0) << "one reading at a time";
  EXPECT_TRUE(fs::exists(watched / "open.pdf"));
  EXPECT_TRUE(references().empty());
  ASSERT_TRUE(runtime.driver().runUntil([&] { return !library->Importer().AutoImportReading(); }));
  EXPECT_EQ(library->Importer().AutoImported(), 1);
  EXPECT_TRUE(fs::exists(watched / "Imported" / "open.pdf"));
  EXPECT_EQ(references().size(), 1u);
  // The locked file stays, and the user is told it is locked, not that it is no PDF.
  EXPECT_TRUE(fs::exists(watched / "locked.pdf"));
  ASSERT_EQ(library->alerts.size(), 1u) << said();
  EXPECT_NE(said().find("protected by a password"), std::string::npos) << said();
  EXPECT_NE(said().find("locked.pdf"), std::string::npos) << said();

  // The same file imported by hand.
  library->alerts.clear();
  ImportSpec one;
  one.importOption = Refloom::ImportType::kAnyFile;
  one.path = (watched / "locked.pdf").wstring();
  EXPECT_EQ(library->Import(one), 0);
  EXPECT_EQ(library->Importer().ProtectedFiles(), std::vector<fs::path>{watched / "locked.pdf"});
  EXPECT_EQ(said(), "These PDF files are protected by a password and were not imported:\n" +
                        (watched / "locked.pdf").string() + "\n");

  // A library closed while its PDFs are read: what was read is let go, nothing imported.
  pdf(watched / "late.pdf", {"late"});
  {
    pf::Ref<HeadlessLibrary> closing = pf::make<HeadlessLibrary>(db);
    EXPECT_EQ(closing->PdfAutoImport(), 1);
  }
  ASSERT_TRUE(runtime.driver().runUntil([] { return pf::Runtime::current().workInFlight() == 0; }));
  runtime.driver().runUntilIdle();
  EXPECT_TRUE(fs::exists(watched / "late.pdf"));
  EXPECT_EQ(references().size(), 1u);
}

// A PDF whose name is not UTF-8 cannot be handed to the importer: the user is told which
// (its name as it can be shown), once, and it stays; the others are imported.
TEST_F(PdfImportTest, APdfWhoseNameIsNotTextIsSaidOnceAndStays) {
  const fs::path watched = dir / "Inbox";
  const fs::path odd = watched / "Rapport \xe9t\xe9.pdf";  // Latin-1, as an old archive names it
  pdf(odd, {"doi:10.1000/odd.1"});
  pdf(watched / "plain.pdf", {"doi:10.1000/plain.1"});
  Common::Preferences::bPdfAutoImportEnabled = true;
  Common::Preferences::strPdfAutoImportFolder = watched.wstring();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    if (run == 1) pdf(watched / "later.pdf", {"doi:10.1000/later.1"});
    ASSERT_EQ(library->PdfAutoImport(), 1);
    ASSERT_TRUE(
        runtime.driver().runUntil([&] { return !library->Importer().AutoImportReading(); }));
    EXPECT_EQ(library->Importer().AutoImported(), 1);
    EXPECT_EQ(library->Importer().BadlyNamedFiles(), std::vector<fs::path>{odd});
    EXPECT_TRUE(fs::exists(odd));
  }
  EXPECT_EQ(references().size(), 2u);
  ASSERT_EQ(library->alerts.size(), 1u) << said();
  EXPECT_EQ(said(),
            "These files were not imported because their names are not valid UTF-8 text; rename "
            "them and they will be imported:\n" +
                (watched / "Rapport \xef\xbf\xbdt\xef\xbf\xbd.pdf").string() + "\n");
}

TEST_F(PdfImportTest, AMissingWatchedFolderIsSaidOnce) {
  Common::Preferences::bPdfAutoImportEnabled = true;
  Common::Preferences::strPdfAutoImportFolder = (dir / "nowhere").wstring();
  EXPECT_EQ(library->PdfAutoImport(), 0);
  EXPECT_EQ(library->PdfAutoImport(), 0);
  ASSERT_EQ(library->alerts.size(), 1u);
  EXPECT_NE(said().find("nowhere"), std::string::npos) << said();
}

TEST_F(PdfImportTest, MovesNeverReplaceAFile) {
  const fs::path sub = dir / "Imported";
  fs::create_directories(sub);
  std::ofstream(sub / "a.pdf") << "old";
  std::ofstream(sub / "a_1.pdf") << "old 1";
  std::ofstream(dir / "a.pdf") << "new";
  ASSERT_TRUE(Controller::CImportController::MoveImportedFile(dir / "a.pdf", sub));
  EXPECT_EQ(pf::test::readFile(sub / "a.pdf"), "old");
  EXPECT_EQ(pf::test::readFile(sub / "a_1.pdf"), "old 1");
  EXPECT_EQ(pf::test::readFile(sub / "a_2.pdf"), "new");
  EXPECT_FALSE(Controller::CImportController::MoveImportedFile(dir / "gone.pdf", sub));
  std::ofstream(dir / "b.pdf") << "b";
  EXPECT_FALSE(Controller::CImportController::MoveImportedFile(dir / "b.pdf", dir / "none"));
  EXPECT_TRUE(fs::exists(dir / "b.pdf"));
}

}  // namespace
