// Find Reference Updates under a headless library, against catalogue targets on loopback:
// the connection files of the sources by name, the query made from the reference, the one
// record found merged into the reference by the update modes, and what leaves the reference
// as it was (nothing found, more than one record, a target that refuses, a cancel).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/RefTypeIds.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/IUIServicesExtension.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/LoadEngine.h"
#include "app/library/HeadlessLibrary.h"
#include "app/library/controllers/CRecordUpdateController.h"
#include "engine/testsupport/StubUIServices.h"
#include "engine/testsupport/Z3950TestTarget.h"
#include "pf/Ref.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace fs = std::filesystem;
using Controller::CRecordUpdateController;
using Controller::HeadlessLibrary;
using engine_test::Z3950TestTarget;
using F = HVServices::Fields;
using Ovalith::CBasePtr;

constexpr const wchar_t* kTitle = L"Tidal mixing in shallow estuaries";

// A journal article as a catalogue holds it: a DOI, pages and a note.
Z3950TestTarget::Record articleRecord(
    const std::string& title = "Tidal mixing in shallow estuaries", char level = 'b') {
  std::string leader = "     na  a22     Ka 4500";
  leader[7] = level;
  return {
      "1.2.840.10003.5.10",
      Z3950TestTarget::marc(leader, {{"100", "1 ", {{'a', "Okafor, Chidi"}}, ""},
                                     {"245", "10", {{'a', title}}, ""},
                                     {"300", "  ", {{'a', "45-67"}}, ""},
                                     {"024", "7 ", {{'a', "10.5555/tide.2019"}, {'2', "doi"}}, ""},
                                     {"500", "  ", {{'a', "Catalogue note"}}, ""}})};
}

// The progress window of a user who cancels at once.
class CancelledProgress : public Ovalith::CBaseObject<HVServices::IProgress> {
 public:
  void BeginProgress(std::int32_t, std::int32_t, const wchar_t*) noexcept override {}
  void BeginProgressNoCancel(std::int32_t, std::int32_t, const wchar_t*) noexcept override {}
  bool EndProgress() noexcept override { return false; }
  bool IncrementProgress() noexcept override { return false; }
  bool UpdateProgress(std::int32_t) noexcept override { return false; }
  bool CheckProgress() noexcept override { return false; }
};

class CancellingUI : public engine_test::StubUIServices {
 public:
  HVServices::IProgress* GetProgressDialog() noexcept override { return new CancelledProgress; }
};

class RecordUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("REFLOOM_RESOURCE_DIR", REFLOOM_BINARY_DIR "/Resources", 0);
    const auto result = Refloom::LoadEngine({});
    ASSERT_TRUE(result == Refloom::EngineLoadResult::kLoaded ||
                result == Refloom::EngineLoadResult::kAlreadyLoaded);
    ASSERT_EQ(
        GetDatabaseService()->CreateDatabase((dir / "Papers.ozk").string().c_str(), 0, db.Out()),
        0);
    fs::create_directories(dir / "Connections");
    ASSERT_EQ(GetConnectionService()->SetFolder((dir / "Connections").wstring().c_str()), 0);
    library = pf::make<HeadlessLibrary>(db);
  }
  void TearDown() override {
    library = nullptr;
    if (db) (void)db->Close();
  }

  // A source's connection file: the target and its search fields, each named as the
  // sources name them beside the bib-1 attributes the target is searched with.
  void connection(const std::wstring& name, std::uint16_t port,
                  const std::vector<std::pair<std::wstring, std::wstring>>& fields) {
    CBasePtr<Refloom::IFilter> made;
    ASSERT_EQ(GetConnectionService()->CreateNew(name.c_str(), made.Out()), 0);
    (void)made->SetParam(56, 0, L"127.0.0.1");
    (void)made->SetParam(58, 0, std::to_wstring(port).c_str());
    (void)made->SetParam(63, 0, L"USMARC");
    for (std::size_t row = 0; row < fields.size(); ++row) {
      (void)made->SetParam(67, static_cast<std::int32_t>(row), fields[row].first.c_str());
      (void)made->SetParam(55, static_cast<std::int32_t>(row), fields[row].second.c_str());
    }
    const fs::path path = dir / "Connections" / (name + L".ozz");
    ASSERT_EQ(GetConnectionService()->SaveFile(made.get(), path.wstring().c_str(), true), 0);
  }
  // The three sources the command searches, each on its target.
  void sources(std::uint16_t pubmed, std::uint16_t veltrix, std::uint16_t crossref) {
    connection(L"PubMed (NLM)", pubmed,
               {{L"UID", L"/1/UID"},
                {L"DOI", L"/1/AID"},
                {L"Author", L"/1/1AU/1/1003"},
                {L"Year", L"/1/PDAT/1/31"},
                {L"Title", L"/1/TITL/1/4"}});
    connection(
        L"Veltrix Core Collection (Strandwell)", veltrix,
        {{L"Author", L"/1/auth/1/1003"}, {L"Year", L"/1/year/1/31"}, {L"Title", L"/1/titl/1/4"}});
    connection(L"CrossRef", crossref, {{L"DOI", L"/1/id"}});
  }

  std::string add(const std::map<HVServices::FieldID, std::wstring>& fields,
                  HVServices::ReferenceTypeID type = HVServices::RefTypes::kJournalArticle) {
    CBasePtr<Refloom::IParsedRecord> record;
    CBasePtr<HVServices::IString> key;
    if (GetRecordParser()->NewRecord(db.get(), record.Out()) != 0 ||
        record->SetReferenceType(type) != 0)
      return {};
    for (const auto& [field, text] : fields)
      if (record->BeginField(field) != 0 || record->AddFieldText(field, text.c_str(), {}) != 0 ||
          record->EndField(field) != 0)
        return {};
    if (record->Save(0, key.Out()) != 0 || !key) return {};
    return key->c_str();
  }
  // A reference with no DOI and no pages, and a note of its own.
  std::string addArticle() {
    return add({{F::kAuthor, L"Okafor, Chidi"},
                {F::kYear, L"2019"},
                {F::kTitle, kTitle},
                {F::kNotes, L"My note"}});
  }
  std::wstring field(const std::string& key, HVServices::FieldID id) {
    CBasePtr<Refloom::IParsedRecord> record;
    CBasePtr<HVServices::IWideString> text;
    if (GetRecordParser()->OpenRecord(db.get(), key.c_str(), record.Out()) != 0 ||
        record->GetFieldText(id, text.Out()) != 0 || !text)
      return L"?";
    return text->c_str();
  }
  std::wstring said() const {
    std::wstring all;
    for (const std::wstring& text : library->alerts)
      all += text + L"\n";
    return all;
  }

  pf::test::TestRuntime runtime;
  pf::test::TempDir dir{"record-update"};
  CBasePtr<HVServices::IDatabase> db;
  pf::Ref<HeadlessLibrary> library;
};

TEST_F(RecordUpdateTest, TheFoundRecordIsMergedByEachUpdateMode) {
  // A source that cannot be reached does not stop the others.
  Z3950TestTarget target, refusing;
  target.setRecords({articleRecord()});
  refusing.setBehaviour(Z3950TestTarget::Behaviour::kRefuseInit);
  sources(refusing.port(), target.port(), target.port());
  // What a merge gives the second reference after the user's choice on the first: every
  // differing field, or only those the reference leaves empty. Asking each time and saving
  // leaves the merging to the dialog (its own test).
  struct Case {
    std::int64_t choice;
    const wchar_t* note;
    int reviews;
  };
  for (const Case& c : {Case{CRecordUpdateController::kUpdateAll, L"Catalogue note", 1},
                        Case{CRecordUpdateController::kUpdateEmpty, L"My note", 1},
                        Case{CRecordUpdateController::kSaved, L"My note", 2}}) {
    SCOPED_TRACE(c.choice);
    const std::string first = addArticle(), second = addArticle();
    library->selection = {first, second};
    library->notices.clear();
    ASSERT_TRUE(library->CanFindReferenceUpdates());
    std::vector<std::int64_t> places;
    std::vector<HVServices::FieldID> differing;
    library->reviewUpdate = [&](HVServices::IRecordList* pair,
                                const std::vector<HVServices::FieldID>& fields,
                                std::int64_t current, std::int64_t total) {
      places.push_back(current * 10 + total);
      differing = fields;
      EXPECT_EQ(pair->GetCount(), 2);
      return c.choice;
    };
    library->FindReferenceUpdates();
    ASSERT_EQ(static_cast<int>(places.size()), c.reviews) << said();
    EXPECT_EQ(places.front(), 12) << "reference 1 of 2";
    for (HVServices::FieldID id : {F::kPages, F::kDoi, F::kNotes})
      EXPECT_NE(std::find(differing.begin(), differing.end(), id), differing.end()) << id;
    // The first reference is the dialog's to change; the second, merged here, is read back.
    EXPECT_EQ(field(first, F::kDoi), L"");
    const bool merged = c.choice != CRecordUpdateController::kSaved;
    EXPECT_EQ(field(second, F::kDoi), merged ? L"10.5555/tide.2019" : L"");
    EXPECT_EQ(field(second, F::kPages), merged ? L"45-67" : L"");
    EXPECT_EQ(field(second, F::kNotes), c.note);
    EXPECT_EQ(field(second, F::kTitle), kTitle);
    EXPECT_EQ(library->notices,
              std::vector<std::int32_t>{CRecordUpdateController::kUpToDateNotice});
    EXPECT_EQ(library->Updater().UpdateMode(),
              merged ? c.choice : CRecordUpdateController::kAskEach);
    EXPECT_TRUE(library->alerts.empty()) << said();
  }
  // The catalogue was searched by the first author, the year and the title.
  const std::vector<std::string> terms = target.lastTerms();
  ASSERT_EQ(terms.size(), 3u);
  EXPECT_EQ(terms[0].rfind("Okafor", 0), 0u) << terms[0];
  EXPECT_EQ(terms[1], "2019");
  EXPECT_EQ(terms[2], "Tidal mixing in shallow estuaries");
}

TEST_F(RecordUpdateTest, NoSingleMatchLeavesTheReferenceAsItWas) {
  Z3950TestTarget none, two, other, refusing;
  two.setRecords({articleRecord(), articleRecord()});
  other.setRecords({articleRecord("Tidal mixing in shallow estuaries", 'm')});  // a book
  refusing.setBehaviour(Z3950TestTarget::Behaviour::kRefuseInit);
  const std::wstring connectError = library->Updater().load_string(134);
  ASSERT_FALSE(connectError.empty());
  struct Case {
    const char* what;
    Z3950TestTarget* target;
    std::vector<std::wstring> alerts;
  };
  for (const Case& c : {Case{"nothing found", &none, {}}, Case{"two found", &two, {}},
                        Case{"another reference type", &other, {}},
                        Case{"the target refuses", &refusing, {connectError}}}) {
    SCOPED_TRACE(c.what);
    sources(c.target->port(), c.target->port(), c.target->port());
    const std::string key = addArticle();
    library->selection = {key};
    library->alerts.clear();
    library->notices.clear();
    int reviews = 0;
    library->reviewUpdate = [&](HVServices::IRecordList*, const std::vector<HVServices::FieldID>&,
                                std::int64_t, std::int64_t) {
      ++reviews;
      return CRecordUpdateController::kUpdateAll;
    };
    library->FindReferenceUpdates();
    EXPECT_EQ(reviews, 0);
    EXPECT_EQ(field(key, F::kDoi), L"");
    EXPECT_EQ(field(key, F::kNotes), L"My note");
    EXPECT_EQ(library->alerts, c.alerts) << said();
    // The run still ends with its notice: nothing was cancelled.
    EXPECT_EQ(library->notices,
              std::vector<std::int32_t>{CRecordUpdateController::kUpToDateNotice});
  }
}

TEST_F(RecordUpdateTest, ACancelEndsTheRunWithoutTheNotice) {
  Z3950TestTarget target;
  target.setRecords({articleRecord()});
  sources(target.port(), target.port(), target.port());
  const std::string key = addArticle();
  library->selection = {key};
  int reviews = 0;
  library->reviewUpdate = [&](HVServices::IRecordList*, const std::vector<HVServices::FieldID>&,
                              std::int64_t, std::int64_t) {
    ++reviews;
    return CRecordUpdateController::kUpdateAll;
  };
  CBasePtr<CancellingUI> ui(new CancellingUI);
  ASSERT_EQ(GetUIServiceExtension()->SetUIServicesCallback(ui.get()), 0);
  library->FindReferenceUpdates();
  (void)GetUIServiceExtension()->SetUIServicesCallback(nullptr);
  EXPECT_EQ(reviews, 0);
  EXPECT_EQ(target.connections(), 0) << "no catalogue asked after the cancel";
  EXPECT_EQ(field(key, F::kDoi), L"");
  EXPECT_TRUE(library->notices.empty());
  EXPECT_TRUE(library->alerts.empty()) << said();
}

TEST_F(RecordUpdateTest, TheCommandWantsAReferenceAndAWritableLibrary) {
  EXPECT_FALSE(library->CanFindReferenceUpdates());
  const std::string key = addArticle();
  library->selection = {key};
  EXPECT_TRUE(library->CanFindReferenceUpdates());
  library->selection = {key, addArticle()};
  EXPECT_TRUE(library->CanFindReferenceUpdates());
  // An empty id is a reference in the trash.
  library->selection = {""};
  EXPECT_FALSE(library->CanFindReferenceUpdates());
}

}  // namespace
