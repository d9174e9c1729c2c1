// The attachment field's helper over a real library's attachment collection, with a
// collection in front of it that counts what the helper asks and can refuse an addition.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IPdfCollection.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/LoadEngine.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "foundation/Common/CStyledString.h"
#include "pf/test/Ask.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;
using pf::test::Ask;

namespace {

// Passes every call on to the library's collection; counts additions and answers a given
// code instead of adding at the calls named.
class CountingCollection : public Refloom::IPdfCollection {
 public:
  explicit CountingCollection(Refloom::IPdfCollection* wrapped) : real(wrapped) {}
  HVServices::HVResult AddLink(Refloom::IAttachmentSrcDataSink* source, bool copy,
                               const HVServices::IRecordAttachments::RenameOptions* options,
                               Refloom::IRenameSink* fields, HVServices::IWideString* value,
                               bool* added, HVServices::IWideString* newName) noexcept override {
    // Counted before the refusals are looked up, so calls are numbered from 1 and a refused call
    // uses up its number.
    ++adds;
    for (const auto& [call, code] : refuse)
      if (call == adds) return code;
    // Reached only when no code is set for this call; a refused one never gets to the library, so
    // it stores no file.
    return real->AddLink(source, copy, options, fields, value, added, newName);
  }
  HVServices::HVResult RemoveLink(std::int64_t index,
                                  HVServices::IWideString* value) noexcept override {
    return real->RemoveLink(index, value);
  }
  HVServices::HVResult DeleteUnreferenced(const wchar_t* links, const wchar_t* value,
                                          bool anyOnScrap) noexcept override {
    return real->DeleteUnreferenced(links, value, anyOnScrap);
  }
  HVServices::HVResult CanMakeRelative(const wchar_t* value, bool* can) noexcept override {
    return real->CanMakeRelative(value, can);
  }
  HVServices::HVResult MakeRelative(std::int32_t flags, Refloom::IRenameSink* fields,
                                    HVServices::IWideString* value,
                                    HVServices::IWideString* addedLinks, std::int64_t* converted,
                                    std::int64_t* unconverted) noexcept override {
    ++conversions;
    return real->MakeRelative(flags, fields, value, addedLinks, converted, unconverted);
  }
  HVServices::HVResult CanRenameRelative(const wchar_t* link, bool* can) noexcept override {
    return real->CanRenameRelative(link, can);
  }
  HVServices::HVResult ListLinks(const wchar_t* value, IGetLinkInfoSink* sink,
                                 std::int32_t flag) noexcept override {
    return real->ListLinks(value, sink, flag);
  }
  HVServices::HVResult GetLinkLimit(std::int32_t* limit) noexcept override {
    return real->GetLinkLimit(limit);
  }
  HVServices::HVResult WouldExceedLinkLimit(const wchar_t* value, std::int64_t count,
                                            bool* exceeds) noexcept override {
    return real->WouldExceedLinkLimit(value, count, exceeds);
  }
  HVServices::HVResult GetLongestNewName(std::int32_t* length) noexcept override {
    return real->GetLongestNewName(length);
  }

  CBasePtr<Refloom::IPdfCollection> real;
  int adds = 0;
  int conversions = 0;
  // Pairs of call number and the code to answer with. The numbers refer to adds, so a test that
  // sets new pairs midway has to reset adds as well.
  std::vector<std::pair<int, HVServices::HVResult>> refuse;
};

// Each test gets a fresh library in a temporary folder, with the counting collection placed
// between the helper and the library's own. Tests can therefore check both what the helper asked
// for and which files really ended up on disk.
class PdfFieldHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Files.ozk", db));
    CBasePtr<HVServices::IString> folder;
    ASSERT_EQ(db->GetFolderPath(0, folder.Out()), 0);
    // The library's data folder, below which stored() looks for attached files.
    data = folder->c_str();
    CBasePtr<Refloom::IPdfCollection> real;
    ASSERT_EQ(GetDatabaseExtension()->GetPdfCollection(db.get(), real.Out()), 0);
    // Tests must hand this wrapper to the helper, not the real collection, or the counts stay at
    // 0.
    files =
        CBasePtr<Refloom::IPdfCollection>(new Ovalith::CBaseObject<CountingCollection>(real.get()));
    record.SetReferenceType(17);
    record.SetField(HVServices::Fields::kTitle, CStyledString(L"Tide tables"));
  }
  void TearDown() override {
    // The collection is let go before its library is closed. The check on db is needed because
    // TearDown also runs when an assertion in SetUp has failed.
    files = nullptr;
    if (db) (void)db->Close();
  }
  // The cast holds because SetUp puts nothing but a CountingCollection into files.
  CountingCollection& counting() { return static_cast<CountingCollection&>(*files.get()); }
  fs::path file(const char* name) {
    const fs::path p = dir.path() / "in" / name;
    fs::create_directories(p.parent_path());
    // The name is part of the content, so a copy can be traced to its source.
    std::ofstream(p) << "%PDF-1.4 " << name;
    return p;
  }
  std::vector<fs::path> stored() {
    std::vector<fs::path> out;
    // With an error code, a PDF folder that does not exist yet gives an empty list instead of an
    // exception.
    std::error_code e;
    for (const auto& entry : fs::recursive_directory_iterator(data / "PDF", e))
      if (entry.is_regular_file()) out.push_back(entry.path());
    return out;
  }

  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::test::TempDir dir{"pdf-field-helper"};
  // Declared after dir, so the library and its collection are released before the temporary folder
  // is destroyed.
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<Refloom::IPdfCollection> files;
  fs::path data;
  OZRecord record;
};

TEST_F(PdfFieldHelperTest, AValueAtTheLimitIsRefusedBeforeTheEngineIsAskedToAdd) {
  std::int32_t limit = 0;
  ASSERT_EQ(files->GetLinkLimit(&limit), 0);
  std::wstring full;
  // Fills the value with exactly as many web links as the limit permits, one per line and with no
  // leading separator. One more link would exceed it.
  for (int i = 0; i < limit; ++i)
    full +=
        (full.empty() ? L"" : L"\r") + std::wstring(L"https://example.org/") + std::to_wstring(i);
  CPdfFieldHelper helper(files.get(), full, nullptr);
  CStyledString value(full.c_str());
  agent.expect(Ask::alert());  // the exact limit; no second alert from the path overload
  EXPECT_FALSE(helper.AppendLink(value, &record, file("one.pdf").wstring(), 1, false, false));
  // The helper refuses by itself: the engine is not asked, and the value stays as it was.
  EXPECT_EQ(counting().adds, 0);
  EXPECT_EQ(value.text, full);
  agent.verify();
}

TEST_F(PdfFieldHelperTest, APasteboardsFilesStopAtTheFirstUnreportedFailureAndReportedOnesGoOn) {
  const std::vector<std::wstring> three = {file("a.pdf").wstring(), file("b.pdf").wstring(),
                                           file("c.pdf").wstring()};
  {
    // The helper lives in its own block because its end matters: copies that were not committed
    // are deleted then.
    CPdfFieldHelper helper(files.get(), L"", nullptr);
    CStyledString value;
    counting().refuse = {{2, HVServices::kErrGeneric}};
    agent.expect(Ask::alert());  // not every file could be attached
    // True although a file failed, because a.pdf was attached. The failure of b.pdf ends the loop.
    // The closing true commits what was added.
    EXPECT_TRUE(helper.AppendLinks(value, &record, three, true));
    EXPECT_EQ(counting().adds, 2) << "the third is not tried";
    EXPECT_EQ(stored().size(), 1u);
    agent.verify();
  }
  EXPECT_EQ(stored().size(), 1u) << "committed, so it stays when the helper goes";
  {
    // The first block left the counter at 2; without the reset the refusals for calls 1 and 2
    // would never match.
    counting().adds = 0;
    // Neither a cancelled addition nor the link limit stops the loop, so the third file is still
    // tried and added.
    counting().refuse = {{1, HVServices::kErrCancelled}, {2, HVServices::kErrAttachmentLinkLimit}};
    CPdfFieldHelper helper(files.get(), L"", nullptr);
    CStyledString value;
    // Only the link limit brings up an alert; the cancelled file passes silently.
    agent.expect(Ask::alert());  // the engine's link limit, told once
    EXPECT_TRUE(helper.AppendLinks(value, &record, three, false));
    EXPECT_EQ(counting().adds, 3);
    // The committed a.pdf from the first block and the new copy of c.pdf.
    EXPECT_EQ(stored().size(), 2u);
    agent.verify();
  }
  EXPECT_EQ(stored().size(), 1u) << "not committed: the helper's end deletes the copy";
}

TEST_F(PdfFieldHelperTest, BuffersNeedANameAndBytesAndAreStoredUnderTheName) {
  CPdfFieldHelper helper(files.get(), L"", nullptr);
  CStyledString value;
  // Starts as true so that the two refused calls can be seen not to touch it, while the successful
  // one sets it to false.
  bool reported = true;
  std::wstring name = L"old";
  // An empty name is refused, and the output name is cleared on the way.
  EXPECT_FALSE(helper.AppendLink(value, &record, L"", "x", 1, &reported, nullptr, &name));
  // Null bytes are refused even with a valid name and a length of 1.
  EXPECT_FALSE(helper.AppendLink(value, &record, L"note.txt", nullptr, 1, &reported));
  EXPECT_TRUE(reported) << "left as the caller set it";
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(counting().adds, 0);
  // Four bytes go in, and the name they were stored under comes back.
  ASSERT_TRUE(helper.AppendLink(value, &record, L"note.txt", "tide", 4, &reported, nullptr, &name));
  EXPECT_FALSE(reported);
  EXPECT_EQ(name, L"note.txt");
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0].filename(), "note.txt");
  // Nothing was committed, so reverting deletes the stored file again.
  helper.RevertChanges();
  EXPECT_TRUE(stored().empty());
}

TEST_F(PdfFieldHelperTest, MakingLinksRelativeGoesThroughTheEngineAndRevertsWithTheEdit) {
  const fs::path linked = file("linked.pdf");
  // Two links on two lines: a web address, which cannot be made relative, and a file outside the
  // library.
  const std::wstring value0 = L"https://example.org/x\rfile://" + linked.wstring();
  CPdfFieldHelper helper(files.get(), value0, nullptr);
  EXPECT_TRUE(helper.CanMakeRelative(value0));
  CStyledString value(value0.c_str());
  // Start at -1 so that a count left unwritten would show.
  long converted = -1, unconverted = -1;
  ASSERT_TRUE(helper.MakeRelative(value, &record, converted, unconverted, false));
  EXPECT_EQ(counting().conversions, 1);
  // Only the file link counts as converted. The web link is not reported as unconverted either,
  // hence the 0 that follows.
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(unconverted, 0);
  EXPECT_NE(value.text.find(L"\rozdata:"), std::wstring::npos) << fs::path(value.text);
  // The file link is relative by now and the web link never qualifies, so nothing is left to
  // convert.
  EXPECT_FALSE(helper.CanMakeRelative(value.text));
  EXPECT_TRUE(helper.CanRenameRelativePdfs(value.text, nullptr));
  // Limits the question to index 0, the web link. With a null list, as in the call before, all
  // links are considered and the relative one gives true.
  const std::vector<long> webOnly{0};
  EXPECT_FALSE(helper.CanRenameRelativePdfs(value.text, &webOnly));
  EXPECT_GT(helper.MaxNewFilenameLength(), 0);
  EXPECT_EQ(stored().size(), 1u);
  helper.RevertChanges();
  // Reverting removes the copy made by the conversion, while the file it was copied from stays
  // where it was.
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(fs::exists(linked));
}

TEST_F(PdfFieldHelperTest, LinksOpenAndCopyByIndex) {
  const fs::path linked = file("linked.pdf");
  // The blanks around the web address test that a link is trimmed before it is returned.
  const std::wstring value = L"  https://example.org/x \rfile://" + linked.wstring();
  CPdfFieldHelper helper(files.get(), value, nullptr);
  EXPECT_EQ(helper.GetNthLink(value, 0), std::optional<std::string>("https://example.org/x"));
  // An index below zero or past the last link gives no value; with two links, 2 is the first one
  // out of range.
  EXPECT_EQ(helper.GetNthLink(value, -1), std::nullopt);
  EXPECT_EQ(helper.GetNthLink(value, 2), std::nullopt);
  ASSERT_TRUE(helper.GetNthLink(value, 1));
  // Searching backwards from position 0 can only match at the very start, so this checks the
  // prefix.
  EXPECT_EQ(helper.GetNthLink(value, 1)->rfind("file://", 0), 0u);

  // Only a link to a file can be saved as a copy, so the web link at index 0 is turned down.
  EXPECT_FALSE(helper.CanSavePdfAs(value, 0));
  EXPECT_TRUE(helper.CanSavePdfAs(value, 1));
  const fs::path out = dir.path() / "out.pdf";
  // The target exists already, so the comparison below also shows that its old content is
  // replaced.
  std::ofstream(out) << "older";
  EXPECT_TRUE(helper.SavePdfAs(value, 1, out.wstring()));
  std::ifstream in(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "%PDF-1.4 linked.pdf");
  // Trying to save a web link anyway fails with a message to the user.
  agent.expect(Ask::alert());  // nothing to copy
  EXPECT_FALSE(helper.SavePdfAs(value, 0, (dir.path() / "web.pdf").wstring()));
  agent.verify();

  // The extension is compared without regard to case, and only the last one counts.
  EXPECT_TRUE(CPdfFieldHelper::IsPdfFile(L"/srv/Report.PDF"));
  EXPECT_FALSE(CPdfFieldHelper::IsPdfFile(L"/srv/report.pdf.txt"));
}

TEST_F(PdfFieldHelperTest, WithoutACollectionNothingIsAskedAndNothingIsTold) {
  // With a null collection each call has to return its empty answer: false, 0 or no value. No
  // alert is scripted for any of them.
  CPdfFieldHelper helper(nullptr, L"", nullptr);
  CStyledString value;
  long c = 0, u = 0;
  EXPECT_FALSE(helper.AppendLink(value, &record, file("a.pdf").wstring(), 1, true, false));
  EXPECT_FALSE(helper.MakeRelative(value, &record, c, u, false));
  EXPECT_FALSE(helper.CanMakeRelative(L"file:///srv/a.pdf"));
  EXPECT_EQ(helper.MaxNewFilenameLength(), 0);
  // Even a plain web address is not returned, although finding it would store nothing.
  EXPECT_EQ(helper.GetNthLink(L"https://example.org/x", 0), std::nullopt);
}

}  // namespace
