// PDF files in the engine: the DOIs a PDF names, attaching files (stored copies
// renamed after their reference's fields), and the text of attached PDFs that
// searches read once idle turns have read the files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IIdleExtension.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/IWideStringImp.h"
#include "HVServices/IWideStringList.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IAttachmentSrcDataSink.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IPdfCollection.h"
#include "Refloom/IPdfFileService.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/IRenameSink.h"
#include "engine/src/attachments/AttachmentNames.h"
#include "engine/src/attachments/PdfDois.h"
#include "engine/src/services/attachments/CWideTextList.h"
#include "engine/src/storage/Library.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/query_fixture.h"
#include "pf/pdf/test/PdfMaker.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;
using ozcore::AttachmentNames;

namespace {

using F = HVServices::Fields;

// Each field passes through the same steps. Its first line is taken, refused and control
// characters turn into spaces, runs of spaces close up, and outer spaces and dots go. What is left
// is joined with underscores, and a field with nothing left adds no underscore. So "Smith\nJones",
// "" and "A/B: C*D?" give "Smith", nothing and "A B C D", joined as "Smith_A B C D.pdf".
TEST(AttachmentNames, NamesFromFieldsAreSafeSingleComponents) {
  // The limit counts bytes of the whole name, extension included. GetLongestNewName reports the
  // same 255 further down.
  const std::size_t limit = 255;
  const struct {
    std::vector<std::wstring> fields;
    const wchar_t* name;
  } cases[] = {
      {{L"Smith, J.", L"2020", L"On Things"}, L"Smith, J_2020_On Things.pdf"},
      {{L"Smith\nJones", L"", L"A/B: C*D?"}, L"Smith_A B C D.pdf"},  // first line; refused
      {{L"../../etc", L"passwd"}, L"etc_passwd.pdf"},                // no way out
      {{L"...hidden", L"x"}, L"hidden_x.pdf"},                       // no leading dot
      {{L"a\x01\x1f"
        L"b",
        L"\t tab \r"},
       L"a b_tab.pdf"},                                                        // control characters
      {{L"Müller", L"Ωmega", L"東京の研究"}, L"Müller_Ωmega_東京の研究.pdf"},  // non-Latin kept
      {{L"", L"  ", L"///"}, L""},                                             // nothing left
  };
  // When no field leaves anything the result is empty, not a bare ".pdf", so a caller has to be
  // ready for an empty name.
  for (const auto& c : cases)
    EXPECT_EQ(AttachmentNames::FromFields(c.fields, L".pdf", limit), c.name);

  // Long names are cut at a character boundary to fit the limit in bytes.
  const std::wstring longTitle(300, L'a');
  // The extension keeps its 4 bytes, so 255 - 4 = 251 letters of the 300 remain.
  const std::wstring cut = AttachmentNames::FromFields({longTitle}, L".pdf", limit);
  EXPECT_EQ(cut, std::wstring(251, L'a') + L".pdf");
  // Of the 251 bytes left for the stem, 125 letters fill 250. The odd byte stays unused because
  // half a letter would not be valid text, and the name ends up at 254 bytes.
  const std::wstring greek = AttachmentNames::FromFields({std::wstring(200, L'λ')}, L".pdf", 255);
  EXPECT_EQ(greek, std::wstring(125, L'λ') + L".pdf");  // two bytes each

  // Clashes with the names taken get _2, _3 ..., compared without case.
  EXPECT_EQ(AttachmentNames::Unique(L"Paper.pdf", {L"paper.PDF", L"Paper_2.pdf"}, limit),
            L"Paper_3.pdf");
  // The suffix has to fit inside the limit as well: the stem gives up two letters for "_2", and
  // 249 + 2 + 4 is 255 again.
  EXPECT_EQ(AttachmentNames::Unique(std::wstring(251, L'a') + L".pdf",
                                    {std::wstring(251, L'a') + L".pdf"}, limit),
            std::wstring(249, L'a') + L"_2.pdf");
  // A dot at the very start belongs to the name and begins no extension. With several dots, the
  // last one decides.
  EXPECT_EQ(AttachmentNames::Extension(L".bashrc"), L"");
  EXPECT_EQ(AttachmentNames::Extension(L"a.tar.gz"), L".gz");
}

// The second DOI repeats the first in another case, so the first spelling stands for both. Closing
// punctuation is dropped, but a bracket opened inside the DOI is kept: "(10.5555/x(1)2)" gives
// "10.5555/x(1)2". The refused ones have a digit before the "10.", too few digits after it, or
// nothing behind the slash, while a subdivided prefix such as 10.1234.5 is accepted.
TEST(PdfDois, FindsEachDoiOnceWithoutTheSentenceAroundIt) {
  std::vector<std::string> dois;
  ozcore::PdfDois::Find(
      "doi: 10.1000/ABC.123. See https://doi.org/10.1000/abc.123 and (10.5555/x(1)2)\n"
      "110.1234/notadoi 10.12/short 10.1234/ 10.1234.5/sub-div;",
      dois);
  EXPECT_EQ(dois,
            (std::vector<std::string>{"10.1000/ABC.123", "10.5555/x(1)2", "10.1234.5/sub-div"}));
}

// Record fields as the program's rename sink gives them.
class FieldsSink : public Refloom::IRenameSink {
 public:
  // Matched by id. If an id stands here twice, the later text wins, because the search loop runs
  // on to the end.
  std::vector<std::pair<HVServices::FieldID, std::wstring>> fields;
  // The ids in the order they were requested, over all calls, so that a test can see what the
  // engine asked for.
  std::vector<HVServices::FieldID> asked;
  // The answer lines up with the request by position: a field without text still gets an empty
  // entry, so the list has as many items as there were ids.
  HVServices::HVResult GetFields(const HVServices::FieldID* ids, std::int32_t count,
                                 HVServices::IWideStringList** texts) noexcept override {
    auto* list = ozcore::CWideTextList::Create();
    for (std::int32_t i = 0; i < count; ++i) {
      asked.push_back(ids[i]);
      std::wstring text;
      for (const auto& [id, t] : fields)
        if (id == ids[i]) text = t;
      list->push_back(text.c_str());
    }
    // This reference goes to the caller together with the pointer; nothing here releases it.
    list->AddRef();
    *texts = list;
    return 0;
  }
};

// An attachment that is a file on disk. It proposes no name, so a stored copy's name has to come
// from elsewhere, in these tests from the fields of the rename sink.
class FileSource : public Refloom::IAttachmentSrcDataSink {
 public:
  explicit FileSource(std::wstring path) : m_path(std::move(path)) {}
  const wchar_t* ProposedName() noexcept override { return nullptr; }
  bool SrcIsFile() noexcept override { return true; }
  // The pointer is into m_path, which does not change after construction, so it holds for as long
  // as this object lives.
  const wchar_t* GetFilepath() noexcept override { return m_path.c_str(); }
  // SrcIsFile sends readers to the path, so the buffer is reported as empty, and still with
  // success.
  HVServices::HVResult GetBuffer(const void** data, std::int64_t* length) noexcept override {
    *data = nullptr;
    *length = 0;
    return 0;
  }

 private:
  std::wstring m_path;
};

// Joins the pieces of a PDF search: pdf() writes a file into the temporary folder, add() saves a
// record that links to it, idleTurns() and idleUntil() let the engine read it, and found() counts
// the records a query then matches.
class PdfFilesTest : public engine_test::EngineLibraryTest {
 protected:
  void SetUp() override {
    EngineLibraryTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so without this check the lines
    // below would go on with a library that may not be open.
    if (HasFatalFailure()) return;
    pdfs = extensionOf<Refloom::IPdfFileService>(HVServices::ExtensionID::kPdfFile);
    parser = extensionOf<Refloom::IRecordParser>(HVServices::ExtensionID::kRecordParser);
    idle = extensionOf<HVServices::IIdleExtension>(HVServices::ExtensionID::kIdle);
    ASSERT_TRUE(pdfs && parser && idle);
    ASSERT_EQ(extension->GetPdfCollection(db.get(), files.Out()), 0);
    CBasePtr<HVServices::IString> folder;
    ASSERT_EQ(db->GetFolderPath(0, folder.Out()), 0);
    // Stored copies are looked for under "PDF" in this folder.
    data = folder->c_str();
  }
  // The collection is let go before its library closes, and the base class cleans up last. The
  // library can be null here when setting up or reopening it failed.
  void TearDown() override {
    files = nullptr;
    if (db) (void)db->Close();
    EngineLibraryTest::TearDown();
  }
  // Takes one string for each page; the subject goes into the document information. A second call
  // with the same name is how a test changes a file that is already attached. The check is an
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  fs::path pdf(const std::string& name, const std::vector<std::string>& pages,
               const std::string& subject = {}) {
    pf::pdf::test::PdfContent content;
    content.pages = pages;
    content.subject = subject;
    const fs::path p = dir / name;
    EXPECT_TRUE(pf::pdf::test::writePdf(p, content));
    return p;
  }
  // Saves a record with a title (field 3) and links (field 34) and returns its key, or an empty
  // string if saving gave none.
  std::string add(const std::wstring& title, const std::wstring& links) {
    CBasePtr<Refloom::IParsedRecord> record;
    EXPECT_EQ(parser->NewRecord(db.get(), record.Out()), 0);
    // Fields are written one at a time, each begun, filled and ended before the next. An empty
    // links text goes through the same three calls.
    for (auto [field, text] : {std::pair{3, title}, {34, links}}) {
      EXPECT_EQ(record->BeginField(field), 0);
      EXPECT_EQ(record->AddFieldText(field, text.c_str(), {}), 0);
      EXPECT_EQ(record->EndField(field), 0);
    }
    CBasePtr<HVServices::IString> key;
    EXPECT_EQ(record->Save(0, key.Out()), 0) << ozcore::CEngineCall::LastMessage();
    return key ? key->c_str() : "";
  }
  // Searches the whole library, as no list is given to search within. With no list returned the
  // count is -1, so a failed search cannot pass for one that found nothing.
  std::int64_t found(const std::string& flat) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(db->Search(OZ::Query::test::query(flat).c_str(), nullptr, list.Out()), 0)
        << ozcore::CEngineCall::LastMessage();
    return list ? list->GetCount() : -1;
  }
  // The turns follow each other without a pause, so they alone don't promise that a file has been
  // read. Tests that need its text go on with idleUntil().
  void idleTurns(int n) {
    for (int i = 0; i < n; ++i)
      (void)idle->OnIdle();
  }
  // Idle turns until `done` holds: files are read on a thread of their own between them.
  bool idleUntil(const std::function<bool()>& done) {
    // A steady clock keeps the limit at 30 seconds even if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tried before the first turn and before the deadline, so one that already
    // holds costs no idle turn.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      (void)idle->OnIdle();
      // Gives the reading thread time to get on between two turns.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // These three are plain pointers that the fixture does not release, unlike the collection, which
  // is held by a counted reference.
  Refloom::IPdfFileService* pdfs = nullptr;
  Refloom::IRecordParser* parser = nullptr;
  HVServices::IIdleExtension* idle = nullptr;
  CBasePtr<Refloom::IPdfCollection> files;
  fs::path data;
};

TEST_F(PdfFilesTest, DoisComeFromTheInformationAndTheFirstPages) {
  const fs::path paper = pdf("paper.pdf",
                             {"A study\nhttps://doi.org/10.1000/Own.1", "cites doi:10.2000/cited.2",
                              "References\n10.3000/late.3"},
                             "doi:10.9999/meta.9");
  CBasePtr<HVServices::IStringList> dois;
  ASSERT_EQ(pdfs->GetDOIs(paper.c_str(), dois.Out()), 0);
  std::vector<std::string> got;
  for (std::uint32_t i = 0; i < dois->size(); ++i)
    got.emplace_back(dois->item(static_cast<std::int32_t>(i)));
  // The information comes first, then the pages in order. The DOI on the third page is left out.
  EXPECT_EQ(got, (std::vector<std::string>{"10.9999/meta.9", "10.1000/Own.1", "10.2000/cited.2"}));

  // Encrypted with an empty user password: read all the same.
  ASSERT_TRUE(pf::pdf::test::encryptPdf(paper, dir / "locked.pdf", "", "owner"));
  // The same holder is used for call after call; each success puts a new list in it.
  ASSERT_EQ(pdfs->GetDOIs((dir / "locked.pdf").c_str(), dois.Out()), 0);
  EXPECT_EQ(dois->size(), 3u);
  // With a user password it is not read, and the failure says why.
  ASSERT_TRUE(pf::pdf::test::encryptPdf(paper, dir / "secret.pdf", "secret", "owner"));
  // A password, damage and a missing file have separate codes (23016, 23019 and 23049), so a
  // caller can tell them apart.
  EXPECT_EQ(pdfs->GetDOIs((dir / "secret.pdf").c_str(), dois.Out()), 23016);
  EXPECT_NE(ozcore::CEngineCall::LastMessage().find("is protected by a password"),
            std::string::npos)
      << ozcore::CEngineCall::LastMessage();

  // A damaged file and a missing one are errors, not crashes.
  ASSERT_TRUE(pf::pdf::test::writeDamagedPdf(dir / "damaged.pdf"));
  EXPECT_EQ(pdfs->GetDOIs((dir / "damaged.pdf").c_str(), dois.Out()), 23019);
  EXPECT_EQ(pdfs->GetDOIs((dir / "missing.pdf").c_str(), dois.Out()), 23049);

  CBasePtr<Refloom::IPdfDocument> document;
  ASSERT_EQ(pdfs->OpenPdf(paper.c_str(), document.Out()), 0);
  std::int32_t pages = 0;
  ASSERT_EQ(document->GetPageCount(&pages), 0);
  EXPECT_EQ(pages, 3);
  CBasePtr<HVServices::IWideStringList> texts;
  // Page texts cover the whole document: the third page is there, with the DOI that GetDOIs passed
  // over.
  ASSERT_EQ(document->GetStrings(Refloom::PdfStrings::kPageTexts, texts.Out()), 0);
  ASSERT_EQ(texts->size(), 3u);
  EXPECT_NE(std::wstring(texts->item(2)).find(L"10.3000/late.3"), std::wstring::npos);
}

TEST_F(PdfFilesTest, StoredCopiesAreRenamedAfterTheFieldsInsideTheDataFolder) {
  const fs::path paper = pdf("scan 0001.pdf", {"text"});
  FileSource source(paper.wstring());
  FieldsSink fields;
  // Two authors on two lines, of which the first goes into the name, and a title that tries to
  // climb out of the folder and ends up as "Escape a b".
  fields.fields = {{F::kAuthor, L"Ørsted, H.\nSecond, A."},
                   {F::kYear, L"1820"},
                   {F::kTitle, L"../../Escape: a/b"}};
  // The field ids are a list separated by spaces, in the order the name is built: author, year,
  // title. The fourth id, 99, is not even asked for.
  HVServices::IRecordAttachments::RenameOptions options{5, L"4 41 3 99 "};
  CBasePtr<HVServices::IWideString> value(HVServices::IWideStringImp::CreateInstance(L""));
  CBasePtr<HVServices::IWideString> name(HVServices::IWideStringImp::CreateInstance());
  bool added = false;
  ASSERT_EQ(files->AddLink(&source, true, &options, &fields, value.get(), &added, name.get()), 0)
      << ozcore::CEngineCall::LastMessage();
  EXPECT_TRUE(added);
  EXPECT_EQ(fields.asked, (std::vector<HVServices::FieldID>{4, 41, 3}));  // at most three
  EXPECT_EQ(std::wstring(name->c_str()), L"Ørsted, H_1820_Escape a b.pdf");
  // The number after "ozdata:" is the folder under "PDF" that holds the copy, as the check on the
  // disk below shows.
  EXPECT_EQ(std::wstring(value->c_str()), L"ozdata:1/Ørsted, H_1820_Escape a b.pdf");
  EXPECT_TRUE(fs::exists(data / "PDF/1" / "Ørsted, H_1820_Escape a b.pdf"));
  EXPECT_TRUE(fs::exists(paper)) << "the source stays where it was";

  // The same name again in the same value: a name of its own.
  ASSERT_EQ(files->AddLink(&source, true, &options, &fields, value.get(), &added, name.get()), 0);
  // The second copy has folder 2 to itself and would not clash on disk. It still gets "_2",
  // because names are kept apart within one value, where links are separated by a carriage return.
  EXPECT_EQ(std::wstring(name->c_str()), L"Ørsted, H_1820_Escape a b_2.pdf");
  EXPECT_EQ(std::wstring(value->c_str()),
            L"ozdata:1/Ørsted, H_1820_Escape a b.pdf\rozdata:2/Ørsted, H_1820_Escape a b_2.pdf");

  bool can = false;
  // A stored file that is not there is answered with false, not with an error.
  ASSERT_EQ(files->CanRenameRelative(L"ozdata:2/Ørsted, H_1820_Escape a b_2.pdf", &can), 0);
  EXPECT_TRUE(can);
  ASSERT_EQ(files->CanRenameRelative(L"ozdata:9/none.pdf", &can), 0);
  EXPECT_FALSE(can);
  std::int32_t longest = 0;
  ASSERT_EQ(files->GetLongestNewName(&longest), 0);
  EXPECT_EQ(longest, 255);

  // Linked where it lies: a file URL, nothing copied.
  CBasePtr<HVServices::IWideString> linked(HVServices::IWideStringImp::CreateInstance(L""));
  ASSERT_EQ(files->AddLink(&source, false, nullptr, nullptr, linked.get(), &added, nullptr), 0);
  EXPECT_EQ(std::wstring(linked->c_str()), L"file://" + paper.wstring());

  // A full value takes no more.
  std::int32_t limit = 0;
  ASSERT_EQ(files->GetLinkLimit(&limit), 0);
  std::wstring full;
  // Builds exactly as many links as the limit allows, with separators only between them, so that
  // one more is one too many.
  for (int i = 0; i < limit; ++i)
    full += (i ? L"\r" : L"") + std::wstring(L"https://example.org/") + std::to_wstring(i);
  CBasePtr<HVServices::IWideString> crowded(
      HVServices::IWideStringImp::CreateInstance(full.c_str()));
  // The refusal leaves the value as it was, letter for letter.
  EXPECT_EQ(files->AddLink(&source, true, nullptr, nullptr, crowded.get(), &added, nullptr), 23051);
  EXPECT_FALSE(added);
  EXPECT_EQ(std::wstring(crowded->c_str()), full);
}

TEST_F(PdfFilesTest, SearchesFindWordsInsideAttachedPdfsOnceIdleTurnsReadThem) {
  const fs::path paper = pdf("paper.pdf", {"Nothing here", "the quokka appears on page two"});
  const std::string key = add(L"A plain title", L"file://" + paper.wstring());
  add(L"Another", L"");
  EXPECT_EQ(found("('Any Field' CONTAINS [quokka])"), 0);
  EXPECT_EQ(found("('Any Field + PDF' CONTAINS [quokka])"), 0) << "not read yet";
  idleTurns(10);
  EXPECT_TRUE(idleUntil([&] { return found("('Any Field + PDF' CONTAINS [quokka])") == 1; }));
  // The three searches differ in reach: "Any Field" reads the record's fields, "PDF Text" the
  // attached files, and "Any Field + PDF" both.
  EXPECT_EQ(found("('PDF Text' CONTAINS [quokka])"), 1);
  EXPECT_EQ(found("('Any Field' CONTAINS [quokka])"), 0) << "plain any-field stays the fields";
  EXPECT_EQ(found("('Any Field + PDF' CONTAINS [plain])"), 1);
  EXPECT_EQ(found("('PDF Text' CONTAINS [plain])"), 0);

  // A file that changes is read again; a link that goes takes its text with it.
  pdf("paper.pdf", {"now about wombats"});
  // The file is rewritten soon after its first reading, so its time is moved on by five seconds to
  // make the change show even where file times are coarse.
  fs::last_write_time(paper, fs::last_write_time(paper) + std::chrono::seconds(5));
  CBasePtr<HVServices::IRecordList> one;
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(
      db->Search(OZ::Query::test::query("('Title' CONTAINS [plain])").c_str(), nullptr, one.Out()),
      0);
  ASSERT_EQ(extension->PrepareTextCache(db.get(), one.get()), 0);
  // Reads the files of the listed records within the call: the searches below see the new text
  // without an idle turn.
  ASSERT_EQ(extension->UpdatePDFTextCache(db.get(), one.get(), true), 0);
  EXPECT_EQ(found("('PDF Text' CONTAINS [wombats])"), 1);
  EXPECT_EQ(found("('PDF Text' CONTAINS [quokka])"), 0);

  CBasePtr<Refloom::IParsedRecord> record;
  ASSERT_EQ(parser->OpenRecord(db.get(), key.c_str(), record.Out()), 0);
  // Beginning and ending a field without adding text empties it, which removes the link.
  ASSERT_EQ(record->BeginField(34), 0);
  ASSERT_EQ(record->EndField(34), 0);
  CBasePtr<HVServices::IString> saved;
  ASSERT_EQ(record->Save(0, saved.Out()), 0);
  idleTurns(5);
  EXPECT_EQ(found("('PDF Text' CONTAINS [wombats])"), 0);
}

// Whatever the engine keeps in a library, at idle or on an extension's first use,
// belongs to the schema that the next opening checks: the library opens again.
TEST_F(PdfFilesTest, ALibraryOpensAgainAfterIdleWorkAndEveryExtensionsFirstUse) {
  const fs::path paper = pdf("paper.pdf", {"the quokka appears", "doi:10.1000/abc.1"});
  add(L"With a file", L"file://" + paper.wstring());
  add(L"Plain", L"");
  add(L"Trashed", L"");
  // Goes through a range of ids without asking which exist. The results don't matter, only that
  // each extension had its first use in this library.
  for (std::int32_t id = 0; id < 160; ++id)
    (void)request->GetExtension(id);

  EXPECT_EQ(found("('Any Field + PDF' CONTAINS [quokka])"), 0);
  CBasePtr<HVServices::IGroups> groups;
  ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  CBasePtr<HVServices::IGroup> group;
  // The group takes in all three records, so the deletion below also has to deal with a record
  // that is a member of a group.
  ASSERT_EQ(groups->CreateGroup("Kept", 0, all.get(), group.Out()), 0);
  CBasePtr<HVServices::IRecordList> trashed;
  ASSERT_EQ(db->Search(OZ::Query::test::query("('Title' CONTAINS [Trashed])").c_str(), nullptr,
                       trashed.Out()),
            0);
  CBasePtr<HVServices::IRecordList> moved;
  ASSERT_EQ(db->MoveToTrash(trashed.get(), moved.Out(), false), 0);
  ASSERT_EQ(db->DeleteRecords(moved.get(), 0, false), 0);
  idleTurns(200);
  EXPECT_TRUE(idleUntil([&] { return found("('Any Field + PDF' CONTAINS [quokka])") == 1; }));
  // Let go before closing, in the same order as in TearDown.
  files = nullptr;
  ASSERT_EQ(db->Close(), 0);
  db = nullptr;

  std::unique_ptr<OZ::Store::Library> reopened;
  // Opened through the storage layer first, because its status carries the message that tells what
  // the schema check found.
  const OZ::Store::Status status = OZ::Store::Library::open(path(), {}, reopened);
  EXPECT_TRUE(status.isOk()) << status.message();
  // Closed again before the service opens the same path.
  if (reopened) reopened->close();
  // Refills db, so TearDown closes this second opening.
  ASSERT_EQ(service->OpenDatabase(path().c_str(), 0, db.Out()), 0)
      << ozcore::CEngineCall::LastMessage();
  // Three records were added and one was deleted for good.
  EXPECT_EQ(db->GetRecordCount(), 2);
}

}  // namespace
