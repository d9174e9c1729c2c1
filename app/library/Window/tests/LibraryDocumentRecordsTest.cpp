// The library document as the owner of its shared editable records, and as the reader
// that tells a user why a library does not open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/FieldIds.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Records/OZRecord.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/references/SharedRecords/LibraryRecord.h"
#include "app/references/SharedRecords/LibraryRecordDelegateProtocol.h"
#include "app/references/SharedRecords/LibraryRecordManager.h"
#include "app/references/SharedRecords/LibraryRecordProxy.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "engine/testsupport/ConversionSupport.h"
#include "pf/Bundle.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"

namespace {

using HVServices::Fields;
namespace fs = std::filesystem;

const fs::path kLegacyGenerator = REFLOOM_LEGACY_LIBRARY_GENERATOR;

// A reference panel showing one record: what it is told, in order.
class RecordView : public pf::Object, public LibraryRecordDelegateProtocol {
 public:
  void notifyLibraryRecordChanged(pf::Object*) override { heard.push_back("changed"); }
  void notifyLibraryRecordCommitChanges(pf::Object*) override { heard.push_back("commit"); }
  void notifyLibraryRecordReverted(pf::Object*) override { heard.push_back("reverted"); }
  std::vector<std::string> heard;
};

class LibraryDocumentRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    path = home.path() / "Papers.ozk";
    ASSERT_TRUE(apptest::MakeLibrary(path));
    ASSERT_TRUE(document->readFromFile_ofType(pf::String::literal(path.string()),
                                              LibraryDocument::kTypeName))
        << document->lastError();
    database = document->getDatabase();
    ASSERT_TRUE(database);
    ASSERT_TRUE(document->libraryRecordManager());
  }
  void TearDown() override {
    database = nullptr;
    document->close();
  }

  // A record written straight to the library, as a sync or another window would.
  std::string store(const std::string& id, HVServices::FieldID field, const wchar_t* text) {
    OZRecord r;
    if (!id.empty()) LoadXML(database.get(), id.c_str(), r);
    r.SetField(field, text);
    return StoreXML(database.get(), id.c_str(), r, false);
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  fs::path path;
  pf::Ref<LibraryDocument> document = pf::make<LibraryDocument>();
  Ovalith::CBasePtr<HVServices::IDatabase> database;
};

TEST_F(LibraryDocumentRecords, AnOpenRecordFollowsAChangeMadeElsewhereKeepingTheUsersEdits) {
  const std::string id = store("", Fields::kTitle, L"Old title");
  store(id, Fields::kYear, L"2001");
  auto view = pf::make<RecordView>();
  LibraryRecordManager& manager = *document->libraryRecordManager();
  pf::Ref<LibraryRecordProxy> proxy = manager.libraryRecordProxy_delegate(id.c_str(), view.get());
  ASSERT_TRUE(proxy);
  LibraryRecord& record = *proxy->libraryRecord();
  // The user retitles the reference and has not saved yet.
  record.ozRecord()->SetField(Fields::kTitle, L"My title");
  record.setRecordEdited(true);

  // Another path changes the year and the authors in the library.
  OZRecord changed;
  LoadXML(database.get(), id.c_str(), changed);
  changed.SetField(Fields::kYear, L"2024");
  changed.SetField(Fields::kAuthor, L"Roe, Rick");
  StoreXML(database.get(), id.c_str(), changed, false);

  EXPECT_EQ(record.ozRecord()->GetField(Fields::kTitle).text, L"My title");
  EXPECT_EQ(record.ozRecord()->GetField(Fields::kYear).text, L"2024");
  EXPECT_EQ(record.ozRecord()->GetField(Fields::kAuthor).text, L"Roe, Rick");
  EXPECT_EQ(record.ozRecordRevertFrame()->GetField(Fields::kTitle).text, L"Old title");
  EXPECT_EQ(record.ozRecordRevertFrame()->GetField(Fields::kYear).text, L"2024");
  EXPECT_TRUE(record.recordEdited());
  EXPECT_EQ(view->heard, (std::vector<std::string>{"commit", "changed"}));
  EXPECT_EQ(manager.viewCount(id.c_str()), 1) << "the refresh's own proxy is gone";

  // A change to a record no view has open makes no shared record of it.
  const std::string other = store("", Fields::kTitle, L"Another");
  store(other, Fields::kYear, L"1999");
  EXPECT_EQ(manager.libraryRecords().size(), 1u);
  EXPECT_EQ(manager.viewCount(other.c_str()), 0);
}

TEST(LibraryDocumentOpening, AnOlderLibraryOpenedDirectlyIsReportedAsAVersionToConvert) {
  ASSERT_TRUE(apptest::LoadRealEngine());
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  conversion_test::LegacySpec spec;
  spec.path = home.path() / "Old.ozk";
  spec.generation = 5;
  spec.libraryId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  ASSERT_TRUE(conversion_test::writeLegacyLibrary(kLegacyGenerator, spec));

  auto& reporter = FailureReporter::shared();
  reporter.clearAllErrors();
  // The conversion check comes before the engine is asked to open it: the library is
  // never opened, and the user is told at once that it must be converted.
  const std::string expected =
      pf::Bundle::mainBundle()->localizedString("IDS_DB_CONVERSION_FAILED");
  EXPECT_NE(expected, "IDS_DB_CONVERSION_FAILED") << "the string table has the text";
  agent.expect(pf::test::Ask::alert().title("Refloom").message(expected)).click("OK");
  auto document = pf::make<LibraryDocument>();
  EXPECT_FALSE(document->readFromFile_ofType(pf::String::literal(spec.path.string()),
                                             LibraryDocument::kTypeName));
  EXPECT_TRUE(reporter.reportedErrors().empty());
  EXPECT_EQ(document->lastError(), expected);
  EXPECT_FALSE(document->getDatabase());
  reporter.clearAllErrors();
}

}  // namespace
