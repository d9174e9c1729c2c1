// A record's files, the collections that list and delete them, the groups
// extension's rule registry and the library's window companion, through the
// interfaces the application calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IIdleExtension.h"
#include "HVServices/IRecordAttachments.h"
#include "HVServices/IRuleCallback.h"
#include "HVServices/IString.h"
#include "HVServices/IUIDatabase.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringImp.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IGroupsExtension.h"
#include "Refloom/IImageCollection.h"
#include "Refloom/ILibraryWindowCallback.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IPdfCollection.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/IUIServicesCallback.h"
#include "Refloom/IUIServicesExtension.h"
#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/tests/engine_test_support.h"
#include "engine/testsupport/StubUIServices.h"
#include "pf/test/TempDir.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;
using ozcore::AttachmentPaths;

namespace {

using F = HVServices::Fields;

// Creates the missing parent folders first, because opening a stream does not. The temporary
// stream closes at the end of the statement, so the file is complete when the function returns.
void touch(const fs::path& p, const std::string& content = "data") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << content;
}

TEST(AttachmentPaths, LinksNameTheirFiles) {
  // The folder need not exist: the links are turned into paths by their text, and no file is
  // created for them.
  const fs::path data = "/lib/Papers.Data";
  // An empty target means that the link names no usable file. A stored link is taken relative to
  // the "PDF" subfolder, and "..", as in "12/sub/../paper.pdf", is folded as long as the result
  // stays inside; a path that climbs out or is absolute gives nothing. In file links "%20" becomes
  // a space, the malformed "%zz" stays as written and "%00" refuses the whole link. A bare
  // absolute path is accepted, a bare relative one is not.
  const struct {
    const wchar_t* link;
    const char* target;
  } cases[] = {
      {L"ozdata:12/paper.pdf", "/lib/Papers.Data/PDF/12/paper.pdf"},
      {L"ozdata:12/sub/../paper.pdf", "/lib/Papers.Data/PDF/12/paper.pdf"},
      {L"ozdata:../../secret.txt", ""},
      {L"ozdata:/etc/passwd", ""},
      {L"ozdata:", ""},
      {L"file:///home/ann/My%20Paper.pdf", "/home/ann/My Paper.pdf"},
      {L"file://localhost/home/ann/a.pdf", "/home/ann/a.pdf"},
      {L"file:///home/ann/%zz.pdf", "/home/ann/%zz.pdf"},
      {L"file:///home/ann/a%00.pdf", ""},
      {L"file://relative.pdf", ""},
      {L"/srv/papers/../b.pdf", "/srv/b.pdf"},
      {L"https://example.org/paper.pdf", ""},
      {L"paper.pdf", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AttachmentPaths::LinkTarget(c.link, data), fs::path(c.target))
        << std::string(c.link, c.link + std::wcslen(c.link));
  // A figure key is relative to the data folder itself, so it carries its own "Figures/" part,
  // where a stored link gets "PDF" put in front.
  EXPECT_EQ(AttachmentPaths::FigureTarget(L"Figures/3/fig.png", data), data / "Figures/3/fig.png");
  EXPECT_TRUE(AttachmentPaths::FigureTarget(L"../fig.png", data).empty());
  EXPECT_TRUE(AttachmentPaths::FigureTarget(L"/etc/hosts", data).empty());
  // A carriage return separates the lines, and empty ones are dropped wherever they stand, so the
  // six separators around a and b leave just two entries.
  EXPECT_EQ(AttachmentPaths::Lines(L"\r\ra\r\rb\r"), (std::vector<std::wstring>{L"a", L"b"}));
}

TEST(AttachmentPaths, OnlyFilesInsideTheDataFolderAreRemoved) {
  pf::test::TempDir dir{"attachment-paths"};
  const fs::path data = dir.path() / "Papers.Data";
  const fs::path outside = dir.path() / "Elsewhere";
  touch(data / "PDF/1/keep.pdf");
  touch(data / "PDF/2/gone.pdf");
  touch(outside / "victim.pdf");
  touch(dir.path() / "neighbour.pdf");
  // A stored folder that leads out of the data folder.
  fs::create_directories(data / "PDF");
  // The path of a file below this link reads as if it lay in the data folder, while the file
  // itself is in Elsewhere. Comparing path text alone would accept it.
  fs::create_directory_symlink(outside, data / "PDF/3");
  // A stored file that is a link to a file outside.
  fs::create_directories(data / "PDF/4");
  fs::create_symlink(outside / "victim.pdf", data / "PDF/4/link.pdf");

  EXPECT_TRUE(AttachmentPaths::LiesInside(data / "PDF/1/keep.pdf", data));
  // The folder does not count as lying inside itself, so it can't be passed off as one of its own
  // files.
  EXPECT_FALSE(AttachmentPaths::LiesInside(data, data));
  EXPECT_FALSE(AttachmentPaths::LiesInside(data / "../neighbour.pdf", data));
  // "Papers.Data2" begins with the same characters as "Papers.Data", so the comparison has to go
  // by whole path components and not by a string prefix.
  EXPECT_FALSE(AttachmentPaths::LiesInside(dir.path() / "Papers.Data2/x.pdf", data));
  EXPECT_FALSE(AttachmentPaths::LiesInside(outside / "victim.pdf", data));
  EXPECT_FALSE(AttachmentPaths::LiesInside(data / "PDF/3/victim.pdf", data));
  EXPECT_FALSE(AttachmentPaths::LiesInside(data / "PDF/4/link.pdf", data));

  // Removal applies the same rule as LiesInside(): each path refused above is refused here too,
  // and the false result must mean that the file is still there, as the two checks after these
  // calls show.
  EXPECT_FALSE(AttachmentPaths::RemoveStoredFile(data / "../neighbour.pdf", data));
  EXPECT_FALSE(AttachmentPaths::RemoveStoredFile(outside / "victim.pdf", data));
  EXPECT_FALSE(AttachmentPaths::RemoveStoredFile(data / "PDF/3/victim.pdf", data));
  EXPECT_FALSE(AttachmentPaths::RemoveStoredFile(data / "PDF/4/link.pdf", data));
  EXPECT_TRUE(fs::exists(dir.path() / "neighbour.pdf"));
  EXPECT_TRUE(fs::exists(outside / "victim.pdf"));

  // PDF/2 held only this file, so it is removed with it. PDF itself still holds other entries, and
  // keep.pdf in its own folder is untouched.
  EXPECT_TRUE(AttachmentPaths::RemoveStoredFile(data / "PDF/2/gone.pdf", data));
  EXPECT_FALSE(fs::exists(data / "PDF/2")) << "the emptied folder of the file goes too";
  EXPECT_TRUE(fs::exists(data / "PDF")) << "the data folder's own subfolder stays";
  EXPECT_TRUE(fs::exists(data / "PDF/1/keep.pdf"));
}

// Collects the links of a value the way the application's helpers do.
class LinkSink : public Refloom::IPdfCollection::IGetLinkInfoSink {
 public:
  // Holds copies of the strings, so a link can be examined after the call that reported it,
  // however long the caller's pointers last.
  struct Link {
    std::wstring name, path, target;
    bool relative = false;
  };
  // One listing reports a link through both methods, so the same index in targets and links stands
  // for the same link.
  bool WriteLinkInfo(const wchar_t* name, const wchar_t* target) noexcept override {
    targets.emplace_back(target);
    return true;
  }
  bool WriteLinkInfoEx(const wchar_t* name, const wchar_t* path, bool relative,
                       const wchar_t*) noexcept override {
    links.push_back({name, path, {}, relative});
    return true;
  }
  std::vector<Link> links;
  std::vector<std::wstring> targets;
};

class CountingRule : public Ovalith::CBaseObject<HVServices::IRuleCallback> {
 public:
  // The count rises here and falls in the destructor, so it gives the number of rules alive at the
  // moment. The int is borrowed and must outlive every rule.
  explicit CountingRule(int* alive) : m_alive(alive) { ++*m_alive; }
  ~CountingRule() override { --*m_alive; }
  bool TriggerRule(HVServices::IDatabase*, HVServices::IGroup*) noexcept override { return true; }

 private:
  int* m_alive;
};

// Runs each test on a library opened by the base fixture and adds the record parser, the groups
// extension and the library's data folder. The helpers write a record and read its files back
// through the interfaces, so that a test can compare plain strings.
class AttachmentInterfaceTest : public engine_test::EngineLibraryTest {
 protected:
  void SetUp() override {
    EngineLibraryTest::SetUp();
    // A failed ASSERT in the base SetUp() returns only from that function. Without this check the
    // lines below would go on with a library that may not be open.
    if (HasFatalFailure()) return;
    parser = extensionOf<Refloom::IRecordParser>(HVServices::ExtensionID::kRecordParser);
    groups = extensionOf<Refloom::IGroupsExtension>(HVServices::ExtensionID::kGroups);
    ASSERT_TRUE(parser && groups);
    CBasePtr<HVServices::IString> folder;
    // The folder is asked from the library, and the expected paths in the tests are built on the
    // answer.
    ASSERT_EQ(db->GetFolderPath(0, folder.Out()), 0);
    data = folder->c_str();
  }
  void TearDown() override {
    // The library is closed while the base fixture is still set up. The pointer is empty if
    // SetUp() failed early, hence the test.
    if (db) (void)db->Close();
    EngineLibraryTest::TearDown();
  }
  // Writes one record with a fixed title and returns its key, or an empty string if saving gave
  // none. An empty links or figure argument leaves that field without text.
  std::string add(const std::wstring& links, const std::wstring& figure = L"") {
    CBasePtr<Refloom::IParsedRecord> record;
    EXPECT_EQ(parser->NewRecord(db.get(), record.Out()), 0);
    EXPECT_EQ(record->SetReferenceType(17), 0);
    const std::pair<int, std::wstring> fields[] = {
        {F::kTitle, L"A paper"}, {F::kFileAttachments, links}, {F::kFigure, figure}};
    HVServices::IFormatServiceCallback::TextAttributes look{};
    // Each id from 3 to 72 is begun and ended in rising order, also when it has no text. Only the
    // fields listed above with a non-empty value get text between the two calls.
    for (int id = 3; id <= 72; ++id) {
      EXPECT_EQ(record->BeginField(id), 0);
      for (const auto& [fid, text] : fields)
        if (fid == id && !text.empty()) {
          EXPECT_EQ(record->AddFieldText(id, text.c_str(), look), 0);
        }
      EXPECT_EQ(record->EndField(id), 0);
    }
    CBasePtr<HVServices::IString> key;
    EXPECT_EQ(record->Save(0, key.Out()), 0) << ozcore::CEngineCall::LastMessage();
    return key ? key->c_str() : std::string();
  }
  // The paths the attachment cursor walks, "-" for an entry without a file.
  std::vector<std::wstring> walk(const std::string& key) {
    std::vector<std::wstring> out;
    CBasePtr<HVServices::IRecordAttachments> attachments;
    EXPECT_EQ(db->GetRecordAttachments(key.c_str(), attachments.Out()), 0);
    CBasePtr<HVServices::IRecordAttachments::IAttachmentsCursor> cursor;
    EXPECT_EQ(attachments->GetAttachmentsCursor(cursor.Out()), 0);
    // The cursor already stands on the first entry, so the body runs before Next(). For a record
    // without files GetAttachment() fails at once and the list stays empty.
    do {
      CBasePtr<HVServices::IRecordAttachments::IAttachment> item;
      if (cursor->GetAttachment(item.Out()) != 0) break;
      CBasePtr<HVServices::IRecordAttachments::IFileObject> file;
      CBasePtr<HVServices::IWideString> p;
      // The order matters: file is used only if GetFileObject() succeeded. An entry without a path
      // still adds "-", which keeps the list in step with the record's links.
      if (cursor->GetFileObject(item.get(), file.Out()) != 0 || file->GetPath(0, p.Out()) != 0)
        out.emplace_back(L"-");
      else
        out.emplace_back(p->c_str());
    } while (cursor->Next());
    return out;
  }
  std::wstring figurePath(const std::string& key) {
    CBasePtr<HVServices::IRecordAttachments> attachments;
    EXPECT_EQ(db->GetRecordAttachments(key.c_str(), attachments.Out()), 0);
    CBasePtr<HVServices::IRecordAttachments::IRecordFigure> figure;
    EXPECT_EQ(attachments->GetFigure(figure.Out()), 0);
    CBasePtr<HVServices::IRecordAttachments::IAttachment> entry;
    if (figure->GetFileEntry(entry.Out()) != 0) return L"<none>";
    CBasePtr<HVServices::IRecordAttachments::IFileObject> file;
    CBasePtr<HVServices::IWideString> p;
    if (figure->GetFileObject(entry.get(), file.Out()) != 0 || file->GetPath(0, p.Out()) != 0)
      return L"-";
    return p->c_str();
  }
  // Widens byte by byte, which is right for ASCII paths; a character of several bytes would become
  // several wide characters.
  static std::wstring wide(const fs::path& p) {
    const std::string s = p.string();
    return std::wstring(s.begin(), s.end());
  }

  // Plain pointers that the fixture does not release; SetUp() fails unless both are found.
  Refloom::IRecordParser* parser = nullptr;
  Refloom::IGroupsExtension* groups = nullptr;
  fs::path data;
};

TEST_F(AttachmentInterfaceTest, RecordAttachmentsWalkTheLinksInOrderAndTheFigure) {
  const fs::path linked = dir.path() / "Linked/report.pdf";
  // Four links: a stored one, a web address, a file elsewhere and a stored one that climbs out.
  // The second and the fourth have no file and come back as "-" in their places. None of the files
  // is created, so a path is given whether or not the file exists.
  const std::string key = add(L"ozdata:1/paper.pdf\rhttps://example.org/x\rfile://" + wide(linked) +
                                  L"\rozdata:../../escape.pdf",
                              L"Figures/1/fig.png");
  EXPECT_EQ(walk(key),
            (std::vector<std::wstring>{wide(data / "PDF/1/paper.pdf"), L"-", wide(linked), L"-"}));
  EXPECT_EQ(figurePath(key), wide(data / "Figures/1/fig.png"));

  // A record without files: the cursor stands on nothing, the figure has no entry.
  const std::string bare = add(L"");
  EXPECT_TRUE(walk(bare).empty());
  EXPECT_EQ(figurePath(bare), L"<none>");

  CBasePtr<HVServices::IRecordAttachments> none;
  // A malformed key must fail and leave the output pointer empty.
  EXPECT_NE(db->GetRecordAttachments("not a key", none.Out()), 0);
  EXPECT_FALSE(none);
}

TEST_F(AttachmentInterfaceTest, CollectionsListRemoveAndDeleteStoredFilesOnlyInsideTheDataFolder) {
  CBasePtr<Refloom::IPdfCollection> files;
  ASSERT_EQ(extension->GetPdfCollection(db.get(), files.Out()), 0);
  const std::wstring value = L"ozdata:1/a.pdf\rfile:///srv/b.pdf\rhttps://example.org/c";
  LinkSink sink;
  // The three links arrive in the order of the value. Only the stored one counts as relative, and
  // the web link comes with its own text as path.
  ASSERT_EQ(files->ListLinks(value.c_str(), &sink, 1), 0);
  ASSERT_EQ(sink.links.size(), 3u);
  EXPECT_EQ(sink.links[0].name, L"ozdata:1/a.pdf");
  EXPECT_EQ(sink.links[0].path, wide(data / "PDF/1/a.pdf"));
  EXPECT_TRUE(sink.links[0].relative);
  EXPECT_EQ(sink.links[1].path, L"/srv/b.pdf");
  EXPECT_FALSE(sink.links[1].relative);
  EXPECT_EQ(sink.links[2].path, L"https://example.org/c") << "a web link is told apart by its text";
  EXPECT_EQ(sink.targets[2], L"https://example.org/c");

  CBasePtr<HVServices::IWideString> edited(
      HVServices::IWideStringImp::CreateInstance(value.c_str()));
  // Indexes start at 0, so 1 takes out the file link together with its separator and leaves two
  // entries. Index 2, valid before the edit, is now past the end and is refused.
  ASSERT_EQ(files->RemoveLink(1, edited.get()), 0);
  EXPECT_STREQ(edited->c_str(), L"ozdata:1/a.pdf\rhttps://example.org/c");
  EXPECT_EQ(files->RemoveLink(2, edited.get()), HVServices::kErrMemory);

  touch(data / "PDF/1/a.pdf");
  touch(data / "PDF/2/b.pdf");
  touch(dir.path() / "outside.pdf");
  touch(dir.path() / "Elsewhere/victim.pdf");
  fs::create_directory_symlink(dir.path() / "Elsewhere", data / "PDF/3");
  // The old value mixes two stored files with three ways out of the data folder: a climbing path,
  // a folder that is a symbolic link, and a plain file link.
  const std::wstring before =
      L"ozdata:1/a.pdf\rozdata:2/b.pdf\rozdata:../../outside.pdf\r"
      L"ozdata:3/victim.pdf\rfile://" +
      wide(dir.path() / "outside.pdf");
  // Records on the scrap keep every file.
  EXPECT_EQ(files->DeleteUnreferenced(before.c_str(), L"ozdata:1/a.pdf", true), 0);
  EXPECT_TRUE(fs::exists(data / "PDF/2/b.pdf"));
  // The same call with the last argument false. Of the five old links a.pdf is still in the new
  // value, b.pdf is not and is deleted, and the other three lead outside and are passed over. That
  // is no error, so the result is 0.
  EXPECT_EQ(files->DeleteUnreferenced(before.c_str(), L"ozdata:1/a.pdf", false), 0);
  EXPECT_TRUE(fs::exists(data / "PDF/1/a.pdf")) << "still linked";
  EXPECT_FALSE(fs::exists(data / "PDF/2/b.pdf")) << "no longer linked, stored in the data folder";
  EXPECT_TRUE(fs::exists(dir.path() / "outside.pdf")) << "\"../\" never leaves the data folder";
  EXPECT_TRUE(fs::exists(dir.path() / "Elsewhere/victim.pdf")) << "nor does a symbolic link";

  CBasePtr<Refloom::IImageCollection> figures;
  ASSERT_EQ(extension->GetImageCollection(db.get(), figures.Out()), 0);
  touch(data / "Figures/1/fig.png");
  // The caller supplies an empty string object and the call fills it, unlike the calls that create
  // an object and return it through Out().
  CBasePtr<HVServices::IWideString> where(HVServices::IWideStringImp::CreateInstance());
  ASSERT_EQ(figures->KeyToPath(L"Figures/1/fig.png", where.get()), 0);
  EXPECT_EQ(std::wstring(where->c_str()), wide(data / "Figures/1/fig.png"));
  const fs::path absolute = dir.path() / "outside.pdf";
  // A key must name a file inside the data folder. An absolute path, a climbing one and one
  // through the linked folder each fail, and the files they lead to stay.
  EXPECT_NE(figures->DeleteImage(wide(absolute).c_str(), false), 0);
  EXPECT_NE(figures->DeleteImage(L"../outside.pdf", false), 0);
  EXPECT_NE(figures->DeleteImage(L"PDF/3/victim.pdf", false), 0);
  EXPECT_TRUE(fs::exists(absolute));
  EXPECT_TRUE(fs::exists(dir.path() / "Elsewhere/victim.pdf"));
  EXPECT_EQ(figures->DeleteImage(L"Figures/1/fig.png", false), 0);
  EXPECT_FALSE(fs::exists(data / "Figures/1/fig.png"));

  // Capturing copies an image file into a folder of its own under "Figures/", named after
  // the file made safe as one name; a folder or no file is refused.
  touch(dir.path() / "in/sea\tshore.png");
  CBasePtr<HVServices::IWideString> key(HVServices::IWideStringImp::CreateInstance());
  ASSERT_EQ(figures->CaptureImage(wide(dir.path() / "in/sea\tshore.png").c_str(), key.get(), false),
            0);
  // Copied out because the same key object is passed to the refused calls at the end of the test.
  const std::wstring captured = key->c_str();
  // Searching backwards from position 0 can match only at the start, so this tests the prefix. The
  // tab in the file name has become a space.
  EXPECT_EQ(captured.rfind(L"Figures/", 0), 0u) << fs::path(captured);
  EXPECT_EQ(fs::path(captured).filename().wstring(), L"sea shore.png");
  ASSERT_EQ(figures->KeyToPath(captured.c_str(), where.get()), 0);
  EXPECT_TRUE(fs::is_regular_file(fs::path(where->c_str())));
  // The capture copies and does not move, so the source file is still there.
  EXPECT_TRUE(fs::exists(dir.path() / "in/sea\tshore.png"));
  EXPECT_NE(figures->CaptureImage(wide(dir.path() / "in").c_str(), key.get(), false), 0);
  EXPECT_NE(figures->CaptureImage(L"", key.get(), false), 0);
}

TEST_F(AttachmentInterfaceTest, LinksBecomeStoredCopiesAndTheLimitIsAskedAhead) {
  CBasePtr<Refloom::IPdfCollection> files;
  ASSERT_EQ(extension->GetPdfCollection(db.get(), files.Out()), 0);
  touch(dir.path() / "Linked/report.pdf");
  // One link for each case: already stored, a file that exists outside, a file that is missing,
  // and a web address.
  const std::wstring value = L"ozdata:1/a.pdf\rfile://" + wide(dir.path() / "Linked/report.pdf") +
                             L"\rfile://" + wide(dir.path() / "Linked/gone.pdf") +
                             L"\rhttps://example.org/c";
  bool can = false;
  ASSERT_EQ(files->CanMakeRelative(value.c_str(), &can), 0);
  EXPECT_TRUE(can);
  // The output still holds true from the call before, so this call must write false itself.
  ASSERT_EQ(files->CanMakeRelative(L"ozdata:1/a.pdf\rhttps://example.org/c", &can), 0);
  EXPECT_FALSE(can) << "nothing of this computer lies outside the data folder";

  CBasePtr<HVServices::IWideString> edited(
      HVServices::IWideStringImp::CreateInstance(value.c_str()));
  CBasePtr<HVServices::IWideString> added(HVServices::IWideStringImp::CreateInstance(L""));
  // Both start at -1, a value no count can have, so the call has to write them.
  std::int64_t converted = -1, unconverted = -1;
  ASSERT_EQ(files->MakeRelative(0, nullptr, edited.get(), added.get(), &converted, &unconverted), 0)
      << ozcore::CEngineCall::LastMessage();
  // Only report.pdf is converted and only gone.pdf is counted as not converted. The stored link
  // and the web link are in neither number, though all four keep their places.
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(unconverted, 1) << "the missing file";
  const std::vector<std::wstring> lines = ozcore::AttachmentPaths::Lines(edited->c_str());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], L"ozdata:1/a.pdf");
  EXPECT_TRUE(ozcore::AttachmentPaths::IsStoredLink(lines[1])) << fs::path(lines[1]);
  EXPECT_EQ(lines[3], L"https://example.org/c");
  EXPECT_EQ(std::wstring(added->c_str()), lines[1]) << "the copy goes again if the edit is dropped";
  EXPECT_TRUE(fs::is_regular_file(ozcore::AttachmentPaths::LinkTarget(lines[1], data)));
  EXPECT_TRUE(fs::exists(dir.path() / "Linked/report.pdf")) << "the user's file stays";
  // An empty new value keeps none of the links, so the copies listed in added are deleted. This is
  // how an edit that was dropped is undone.
  EXPECT_EQ(files->DeleteUnreferenced(added->c_str(), L"", false), 0);
  EXPECT_FALSE(fs::exists(ozcore::AttachmentPaths::LinkTarget(lines[1], data)));

  std::int32_t limit = 0;
  ASSERT_EQ(files->GetLinkLimit(&limit), 0);
  // Two below the limit, so that the cases can stand on both sides of it. The limit must be at
  // least 2, or the conversion to an unsigned size would give a huge number.
  std::vector<std::wstring> many(std::size_t(limit - 2), L"https://example.org/x");
  const std::wstring nearlyFull = ozcore::AttachmentPaths::Join(many);
  // The value holds limit - 2 links. Adding 2 reaches the limit exactly and is allowed, while 3
  // makes limit + 1 and exceeds it.
  const struct {
    std::int64_t count;
    bool exceeds;
  } cases[] = {{1, false}, {2, false}, {3, true}, {0, false}};
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so a call that wrote nothing would fail the
    // check.
    bool exceeds = !c.exceeds;
    ASSERT_EQ(files->WouldExceedLinkLimit(nearlyFull.c_str(), c.count, &exceeds), 0);
    EXPECT_EQ(exceeds, c.exceeds) << c.count;
  }
}

TEST_F(AttachmentInterfaceTest, RuleCallbacksAreKeptPerLibraryUntilItCloses) {
  int alive = 0;
  const char* key = "25d67315-aa1a-43af-807b-67385856be84";
  {
    // The test's own reference ends with the block. What is still alive after it is held by the
    // extension.
    CBasePtr<CountingRule> rule(new CountingRule(&alive));
    ASSERT_EQ(groups->RegisterRuleCallback(db.get(), key, rule.get()), 0);
  }
  EXPECT_EQ(alive, 1) << "the extension keeps its own reference";
  CBasePtr<HVServices::IRuleCallback> found;
  ASSERT_EQ(groups->GetRuleCallback(db.get(), key, found.Out()), 0);
  EXPECT_TRUE(found->TriggerRule(db.get(), nullptr));
  // Lets go of the looked-up rule, so that from here on the number alive reflects what the
  // extension keeps.
  found = nullptr;
  EXPECT_EQ(groups->GetRuleCallback(db.get(), "another", found.Out()), HVServices::kErrNoProperty);

  // Another library keeps its own rules under the same key.
  CBasePtr<HVServices::IDatabase> other;
  // A second library open at the same time shows that rules are found by library and key together,
  // not by key alone.
  ASSERT_EQ(service->CreateDatabase(path("Other").c_str(), 0, other.Out()), 0);
  EXPECT_EQ(groups->GetRuleCallback(other.get(), key, found.Out()), HVServices::kErrNoProperty);

  // Registering again replaces; a null callback removes.
  {
    CBasePtr<CountingRule> second(new CountingRule(&alive));
    // For a moment both rules are alive. Replacing drops the extension's reference to the first,
    // and the block's end drops the test's to the second, which leaves 1.
    ASSERT_EQ(groups->RegisterRuleCallback(db.get(), key, second.get()), 0);
  }
  EXPECT_EQ(alive, 1);
  ASSERT_EQ(groups->RegisterRuleCallback(db.get(), key, nullptr), 0);
  EXPECT_EQ(alive, 0);
  // A missing library or an empty key is refused even when the callback is null and the call would
  // only remove.
  EXPECT_EQ(groups->RegisterRuleCallback(nullptr, key, nullptr), HVServices::kErrNullParameter);
  EXPECT_EQ(groups->RegisterRuleCallback(db.get(), "", nullptr), HVServices::kErrNullParameter);

  // Closing a library lets its rules go at the next idle turn.
  {
    CBasePtr<CountingRule> rule(new CountingRule(&alive));
    // The rule belongs to the other library, so closing that one must free it while the fixture's
    // library stays open.
    ASSERT_EQ(groups->RegisterRuleCallback(other.get(), key, rule.get()), 0);
  }
  EXPECT_EQ(alive, 1);
  ASSERT_EQ(other->Close(), 0);
  // The test drops its reference as well, so the library is closed and no longer held here when
  // the idle turn clears up.
  other = nullptr;
  auto* idle = dynamic_cast<HVServices::IIdleExtension*>(
      request->GetExtension(HVServices::ExtensionID::kIdle));
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->OnIdle(), 0);
  EXPECT_EQ(alive, 0);
}

// A library window that records its refreshes.
class Window : public Ovalith::CBaseObject<Refloom::ILibraryWindowCallback> {
 public:
  using HVResult = HVServices::HVResult;
  // A closed window answers 0 as its type and an open one 1. Refresh() follows the same flag and
  // fails once the window is gone.
  std::int32_t GetType() noexcept override { return gone ? 0 : 1; }
  HVResult Display(HVServices::IRecordList*, HVServices::IRecordList*) noexcept override {
    return 0;
  }
  HVResult GetRecords(HVServices::IUIDatabase::RecordType,
                      HVServices::IRecordList**) noexcept override {
    return 23008;
  }
  HVResult GetDatabase(HVServices::IDatabase**) noexcept override { return 23008; }
  HVResult DisplayAsGroup(std::int64_t, const char*, HVServices::IRecordList*) noexcept override {
    return 0;
  }
  // Only a refresh of an open window is recorded, so the list proves both that the call arrived
  // and which kind it carried.
  HVResult Refresh(std::int32_t kind, HVServices::IRecordList*) noexcept override {
    if (gone) return 23008;
    refreshes.push_back(kind);
    return 0;
  }
  HVResult PostGroup(std::int64_t, const char*, bool, HVServices::IRecordList*, bool,
                     const char*) noexcept override {
    return 0;
  }
  HVResult PostSmartGroup(const char*, const char*, bool, HVServices::IRecordList*,
                          const char*) noexcept override {
    return 0;
  }
  HVResult PostAutoGroup(const char*, HVServices::IRecordList*, std::int64_t,
                         std::int64_t) noexcept override {
    return 0;
  }
  HVResult CloseDatabase() noexcept override { return 0; }
  HVResult DeleteAutoGroup(const char*) noexcept override { return 0; }
  std::int64_t GetGroupPanelSortOrder() noexcept override { return 0; }
  HVResult PostAutoGroupWithIconRule(const char*, HVServices::IRecordList*,
                                     const char*) noexcept override {
    return 0;
  }
  HVResult StartFindFullText(HVServices::IRecordList*) noexcept override { return 0; }
  HVResult StartFindFullTextSession(HVServices::IRecordList*, const char*, const char*, const char*,
                                    std::uint64_t, std::uint64_t,
                                    HVServices::IFindFullTextCallback*,
                                    std::uint64_t) noexcept override {
    return 0;
  }
  std::int64_t SendControllerNotification(std::int64_t, HVServices::ParameterVector*,
                                          bool) noexcept override {
    return 0;
  }

  // Set by a test to act as a window that the user has closed while others still hold a reference
  // to it.
  bool gone = false;
  std::vector<std::int32_t> refreshes;
};

// The application's UI services with one library window, matched by id and path.
class UIServices : public engine_test::StubUIServices {
 public:
  bool GetWindowCallback(std::int32_t type, std::int32_t where, Refloom::IWindowCallback** callback,
                         const char* databaseId, const char* path) noexcept override {
    // Noted before the checks below, so a question that gets no window is recorded too. A null
    // path is written as "(none)", and a null or empty id leaves out the " with id" ending.
    asked.push_back(std::to_string(type) + " " + std::to_string(where) + " " +
                    (path ? path : "(none)") + (databaseId && *databaseId ? " with id" : ""));
    if (!window || !callback) return false;
    // The caller receives a reference of its own and has to release it; without this its release
    // would take away the one that window holds.
    window->AddRef();
    *callback = window.get();
    return true;
  }

  // While this is empty the application has no window to offer and GetWindowCallback() returns
  // false.
  CBasePtr<Window> window;
  std::vector<std::string> asked;
};

TEST_F(AttachmentInterfaceTest, UIDatabaseRefreshReachesTheLibraryWindowWhenThereIsOne) {
  CBasePtr<HVServices::IUIDatabase> ui;
  ASSERT_EQ(db->GetUIDatabase(ui.Out()), 0);
  // No application window: nothing to refresh, and that is no failure.
  EXPECT_EQ(ui->Notify(HVServices::IUIDatabase::kNotifyRefresh, nullptr), 0);
  // An unknown notification is refused, even though there is no window that it could reach.
  EXPECT_EQ(ui->Notify(7, nullptr), HVServices::kErrNullParameter);

  CBasePtr<UIServices> app(new UIServices);
  app->window = new Window;
  auto* uiExtension = dynamic_cast<Refloom::IUIServicesExtension*>(
      request->GetExtension(HVServices::ExtensionID::kUIServices));
  // From here the engine asks app for its windows, through the same request that the library's
  // calls use.
  ASSERT_EQ(uiExtension->SetUIServicesCallback(app.get()), 0);
  EXPECT_EQ(ui->Notify(HVServices::IUIDatabase::kNotifyRefresh, nullptr), 0);
  // Exactly one refresh must arrive, and with kind 3; a second call would make the list longer and
  // fail the comparison.
  EXPECT_EQ(app->window->refreshes, std::vector<std::int32_t>{3});
  // Must stop the test when the list is empty, because back() on an empty vector is undefined.
  ASSERT_FALSE(app->asked.empty());
  // The path is brought to its canonical form because the temporary folder may itself be reached
  // through a symbolic link.
  EXPECT_EQ(app->asked.back(), "1 4 " + fs::weakly_canonical(path()).string() + " with id");
  // A window that closed meanwhile needs no refresh.
  app->window->gone = true;
  // The window now fails its refresh with 23008, but the notification still reports success.
  EXPECT_EQ(ui->Notify(HVServices::IUIDatabase::kNotifyRefresh, nullptr), 0);
  // The callback is withdrawn before app goes out of scope, since the request lives on until the
  // fixture is torn down.
  EXPECT_EQ(uiExtension->SetUIServicesCallback(nullptr), 0);
}

}  // namespace
