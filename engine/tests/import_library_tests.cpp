// The importer storing references in a library: duplicates options, the library that
// receives duplicates, and one transaction that a cancel or an error leaves untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "Refloom/IPrefsService.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/storage/WordIndex.h"
#include "engine/tests/engine_test_support.h"
#include "pf/test/TempDir.h"

namespace {

using F = HVServices::Fields;

namespace fs = std::filesystem;
namespace T = Refloom::ImportType;
using engine_test::CancellingProgress;
using Ovalith::CBasePtr;

// Runs imports in two steps: a file is first read into record XML, then its records are stored,
// either from that XML with ImportXML or straight from the last read with ImportRead. The fixture
// gives each test a new library in a temporary directory, and its helpers gather the results of a
// store into one Stored value. Checks compare returned counts with the library's record count, and
// go below the service to the storage layer to compare records field by field. ImportRead uses up
// what ImportFile read before it on the same importer, so tests that call it read the file again
// for each store.
const fs::path kImportData = fs::path(REFLOOM_TEST_DATA_DIR) / "import";

// The duplicate settings as the application answers them (extension 114).
class Prefs : public Ovalith::CBaseObject<Refloom::IPrefsService> {
 public:
  // Both getters answer with this one spec, so the default and the current settings cannot differ
  // within a test.
  explicit Prefs(Refloom::FindDuplicatesSpec spec) : spec_(spec) {}
  HVServices::HVResult raw_GetDefaultFindDuplicates(
      Refloom::FindDuplicatesSpec* s) noexcept override {
    *s = spec_;
    return 0;
  }
  HVServices::HVResult raw_GetFindDuplicates(Refloom::FindDuplicatesSpec* s) noexcept override {
    *s = spec_;
    return 0;
  }
  // Accepts new settings and drops them: the spec given at construction holds for the object's
  // whole life.
  HVServices::HVResult raw_SetFindDuplicates(const Refloom::FindDuplicatesSpec*) noexcept override {
    return 0;
  }

 private:
  Refloom::FindDuplicatesSpec spec_;
};

// The results of one store, copied into plain values so that they outlive the engine's strings and
// record list.
struct Stored {
  HVServices::HVResult code = 0;
  // Becomes -1 when the store returned no record list, so that a missing list is not taken for an
  // empty one.
  std::int64_t imported = 0;
  std::int64_t duplicates = 0;
  std::string duplicatesXml;
  std::string duplicatesLibrary;
};

// SetUp needs the base class's request before it can look up services, and TearDown runs the other
// way round: the library is let go first, then the base class finishes.
class ImportLibraryTest : public engine_test::EngineRequestTest {
 protected:
  void SetUp() override {
    EngineRequestTest::SetUp();
    importer = extensionOf<Refloom::IImporter>(HVServices::ExtensionID::kImporter);
    // The cast gives null if the service does not implement the interface, and the assertion below
    // then stops the test before any import is tried.
    translation = dynamic_cast<Refloom::IImportTranslation*>(
        request->GetService(HVServices::ServiceID::kImportTranslation));
    ASSERT_TRUE(importer && translation);
    ASSERT_EQ(service->CreateDatabase(libraryPath().c_str(), 0, db.Out()), 0)
        << ozcore::CEngineCall::LastMessage();
  }
  void TearDown() override {
    db = nullptr;
    EngineRequestTest::TearDown();
  }
  std::string libraryPath() const { return (dir / "Papers.ozk").string(); }

  // Reaches the storage object behind the service's database, so that tests can create records
  // without an import and look at the word index. It relies on db being the engine's own
  // CDatabase.
  OZ::Store::Library& library() {
    OZ::Store::Library* lib = nullptr;
    EXPECT_EQ(dynamic_cast<ozcore::CDatabase*>(db.get())->Store(lib), 0);
    return *lib;
  }
  // Creates a record straight in the record table, so what a library holds before an import does
  // not depend on the importer being tested.
  void add(const std::wstring& author, const std::wstring& year, const std::wstring& title,
           std::int32_t type = 17) {
    OZ::Store::RecordData r;
    r.refType = type;
    // Several authors travel in one value with a carriage return between the names, as the first
    // test passes them.
    r.setField(F::kAuthor, OZ::Store::StyledText(author));
    r.setField(F::kYear, OZ::Store::StyledText(year));
    r.setField(F::kTitle, OZ::Store::StyledText(title));
    ASSERT_TRUE(library().records().create(r).isOk());
  }

  // The first step: reads a file into record XML and stores nothing. After a failure the same
  // string holds the engine's message, which is why it is printed with the failed expectation.
  std::string fileXml(const fs::path& file, std::int32_t type,
                      HVServices::IProgress* progress = nullptr) {
    CBasePtr<HVServices::IString> result;
    const std::wstring path = file.wstring();
    EXPECT_EQ(importer->ImportFile(translation, type, path.c_str(), L"", L"No Translation", nullptr,
                                   db.get(), progress, result.Out()),
              0)
        << (result ? result->c_str() : "");
    return result ? result->c_str() : "";
  }

  // The second step: stores record XML. Option 0 stores each record, duplicate or not; 1 leaves
  // duplicates out and counts them; 2 also leaves them out, but hands back their XML and the path
  // of a library to put them in. A null target means the fixture's library.
  Stored store(const std::string& xml, std::int32_t option, HVServices::IDatabase* into = nullptr,
               HVServices::IProgress* progress = nullptr) {
    Stored out;
    CBasePtr<HVServices::IRecordList> imported;
    CBasePtr<HVServices::IString> dupXml, dupPath;
    out.code = importer->ImportXML(translation, T::kRecordXml, L"", xml.c_str(),
                                   into ? into : db.get(), option, progress, imported.Out(),
                                   dupXml.Out(), dupPath.Out(), &out.duplicates);
    out.imported = imported ? imported->GetCount() : -1;
    // A null string leaves the field empty, so an empty duplicatesXml stands both for no string
    // and for a string without text.
    if (dupXml) out.duplicatesXml = dupXml->c_str();
    if (dupPath) out.duplicatesLibrary = dupPath->c_str();
    return out;
  }

  // Members are destroyed in reverse order, so the directory outlives the database pointer
  // declared after it.
  pf::test::TempDir dir;
  CBasePtr<HVServices::IDatabase> db;
  // Plain pointers that the fixture does not release; each SetUp looks them up again.
  Refloom::IImporter* importer = nullptr;
  Refloom::IImportTranslation* translation = nullptr;
};

// The steps share one library and each count builds on the last: 1 record added by hand, 3 after
// option 0, still 3 after option 1, 4 with another added by hand, 6 after two new ones, and still
// 6 once both duplicates are set aside.
TEST_F(ImportLibraryTest, EachDuplicatesOptionOverALibraryThatHoldsSomeOfTheRecords) {
  // The first record of the file, written differently (case, punctuation, blanks).
  add(L"VAN DER BERG, Anna M\rKingsmere, Marvin Luther, Jr.\rSmith, John, Jr.", L"2019",
      L"Sleep and memory consolidation in young adults.");
  const std::string xml = fileXml(kImportData / "ris" / "crlf-bom.ris", T::kRIS);

  Stored keep = store(xml, 0);
  EXPECT_EQ(keep.code, 0);
  EXPECT_EQ(keep.imported, 2);
  // Option 0 counts no duplicates, even though the library already holds one of the two records in
  // another spelling.
  EXPECT_EQ(keep.duplicates, 0);
  EXPECT_EQ(db->GetRecordCount(), 3);

  Stored discard = store(xml, 1);
  EXPECT_EQ(discard.code, 0);
  EXPECT_EQ(discard.imported, 0);  // both are in the library now
  EXPECT_EQ(discard.duplicates, 2);
  EXPECT_EQ(discard.duplicatesXml, "");
  EXPECT_EQ(db->GetRecordCount(), 3);

  add(L"Other, Ann", L"1999", L"Something else");
  Stored aside = store(fileXml(kImportData / "ris" / "latin1-cut.ris", T::kRIS) + "", 2);
  // With nothing to set aside, option 2 stores records just as option 0 does.
  EXPECT_EQ(aside.imported, 2);
  EXPECT_EQ(aside.duplicates, 0);
  Stored sent = store(xml, 2);
  EXPECT_EQ(sent.code, 0);
  EXPECT_EQ(sent.imported, 0);
  EXPECT_EQ(sent.duplicates, 2);
  // The path is made from the target library's own: same folder, same name with " Duplicates"
  // before the extension.
  EXPECT_EQ(sent.duplicatesLibrary, (dir / "Papers Duplicates.ozk").string());
  ASSERT_TRUE(fs::exists(sent.duplicatesLibrary));
  EXPECT_NE(sent.duplicatesXml.find("Grundlagen der Café-Ökonomie"), std::string::npos);

  // The duplicates go into their own library, as the import controller puts them there.
  CBasePtr<HVServices::IDatabase> dupes;
  ASSERT_EQ(service->OpenDatabase(sent.duplicatesLibrary.c_str(), 1, dupes.Out()), 0);
  // Stored with option 0, so the records are not held back as duplicates a second time.
  Stored moved = store(sent.duplicatesXml, 0, dupes.get());
  EXPECT_EQ(moved.imported, 2);
  // Exactly the two just stored: the import had created this library empty and left filling it to
  // its caller.
  EXPECT_EQ(dupes->GetRecordCount(), 2);
  EXPECT_EQ(db->GetRecordCount(), 6);
}

// The records added here share no author or year with the file, so a duplicate can be found only
// if the registered settings, which look at the title alone, are the ones used.
TEST_F(ImportLibraryTest, TheDuplicateSettingsOfTheApplicationDecide) {
  // Title alone, compared exactly.
  Refloom::FindDuplicatesSpec spec;
  spec.match = false;
  spec.count = 1;
  spec.fields[0] = 3;
  CBasePtr<Prefs> prefs(new Prefs(spec));
  // Registered before the file is read or stored, so that this spec is the answer whenever the
  // importer asks for the settings.
  ASSERT_EQ(request->Register(HVServices::ExtensionID::kPrefs, prefs.get()), 0);
  add(L"Someone, Else", L"1900", L"Grundlagen der Café-Ökonomie");
  add(L"Someone, Else", L"1900", L"sleep and memory consolidation in young adults");
  Stored r = store(fileXml(kImportData / "ris" / "crlf-bom.ris", T::kRIS), 1);
  EXPECT_EQ(r.imported, 1);  // the other title differs in case
  EXPECT_EQ(r.duplicates, 1);
}

// Records stored straight from the file they were read from are the records their
// record XML would have stored, field by field and style by style.
TEST_F(ImportLibraryTest, RecordsStoredAsReadAreThoseTheirXmlStores) {
  // Text that record XML must escape or carry with care.
  const fs::path awkward =
      dir.write("awkward.ris",
                "TY  - JOUR\nAU  - O'Brien & Sons <Ltd>\nTI  - \"Quoted\" ]]> a\ttab \x01\x0B "
                "controls  two  blanks \xF0\x9F\x98\x80"
                " \xE2\x80\x94 dash\nAB  - First line\nsecond line\nKW  - a&b\nKW  - <c>\nPY  - "
                "2001///\nER  - \n\n"
                "TY  - BOOK\nAU  - \xC3\x89mile Varenne\nTI  - Trailing blank \nER  - \n");
  // Brings in a macro used by name, an accent command, nested braces, escaped signs, a styled word
  // and a page range, so that both ways of storing must agree on text the BibTeX reader had to
  // convert.
  const fs::path awkwardBib = dir.write(
      "awkward.bib",
      "@string{j = \"Journal of {T}ests\"}\n"
      "@article{k1, author = {M{\\\"u}ller, J. and von Tessel, Johan}, title = {{DNA} \\& <x> "
      "\\emph{styled}}, journal = j, year = 1999, pages = {1--2}, note = {a\\%b}}\n");
  const struct {
    fs::path file;
    std::int32_t type;
    const wchar_t* translation;
  } kSamples[] = {
      {kImportData / "ris" / "crlf-bom.ris", T::kRIS, L"No Translation"},
      {kImportData / "ris" / "latin1-cut.ris", T::kRIS, L"No Translation"},
      {kImportData / "ris" / "utf16-cr.ris", T::kRIS, L"No Translation"},
      {kImportData / "ris" / "macroman.ris", T::kRIS, L"Western (Mac OS Roman)"},
      {kImportData / "medline" / "pubmed.nbib", T::kMedline, L"No Translation"},
      {kImportData / "citation" / "savedrecs.txt", T::kCitationIndex, L"No Translation"},
      {kImportData / "refer" / "bib.refer", T::kRefer, L"No Translation"},
      {kImportData / "bibtex" / "refs.bib", T::kBibTeX, L"No Translation"},
      {awkward, T::kRIS, L"No Translation"},
      {awkwardBib, T::kBibTeX, L"No Translation"},
  };
  // Counts across samples and ways, so that no two libraries share a file name: ten samples stored
  // two ways give Compare0.ozk to Compare19.ozk.
  int round = 0;
  for (const auto& f : kSamples) {
    SCOPED_TRACE(f.file.filename().string());
    const std::wstring path = f.file.wstring();
    std::vector<CBasePtr<HVServices::IDatabase>> libraries(2);
    std::vector<std::vector<OZ::Store::RecordData>> stored(2);
    // Way 0 stores the records straight from the read, way 1 goes through their XML; the same
    // index picks the library and the records read back from it.
    for (int way = 0; way < 2; ++way) {
      const std::string name = (dir / ("Compare" + std::to_string(round++) + ".ozk")).string();
      ASSERT_EQ(service->CreateDatabase(name.c_str(), 0, libraries[way].Out()), 0);
      CBasePtr<HVServices::IString> xml;
      // The file is read anew for each way, because ImportRead takes the records out of the
      // importer.
      ASSERT_EQ(importer->ImportFile(translation, f.type, path.c_str(), L"", f.translation, nullptr,
                                     libraries[way].get(), nullptr, xml.Out()),
                0)
          << (xml ? xml->c_str() : "");
      CBasePtr<HVServices::IRecordList> imported;
      // Starts at -1 so that the check for 0 below also proves the importer wrote the count.
      std::int64_t duplicates = -1;
      if (way == 0) {
        ASSERT_EQ(importer->ImportRead(translation, libraries[way].get(), 0, nullptr,
                                       imported.Out(), nullptr, nullptr, &duplicates),
                  0)
            << ozcore::CEngineCall::LastMessage();
        // Handed over: there is nothing left to store, and no text to make.
        EXPECT_NE(importer->ImportRead(translation, libraries[way].get(), 0, nullptr, nullptr,
                                       nullptr, nullptr, nullptr),
                  0);
        // The string handed out by ImportFile stays tied to the records in the importer: once they
        // are stored without their text being asked for, it reads as empty.
        EXPECT_STREQ(xml->c_str(), "");
      } else {
        const std::string text = xml->c_str();  // a copy: read as any XML is
        ASSERT_EQ(
            importer->ImportXML(translation, T::kRecordXml, L"", text.c_str(), libraries[way].get(),
                                0, nullptr, imported.Out(), nullptr, nullptr, &duplicates),
            0);
      }
      EXPECT_EQ(duplicates, 0);
      OZ::Store::Library* lib = nullptr;
      ASSERT_EQ(dynamic_cast<ozcore::CDatabase*>(libraries[way].get())->Store(lib), 0);
      std::vector<OZ::Store::RecNo> recnos;
      ASSERT_TRUE(lib->records().list(OZ::Store::RecordScope::Library, recnos).isOk());
      // The library was new, so the number of records in it must equal the number the import
      // reports.
      ASSERT_EQ(static_cast<std::int64_t>(recnos.size()), imported->GetCount());
      for (OZ::Store::RecNo recno : recnos) {
        OZ::Store::RecordData record;
        ASSERT_TRUE(lib->records().read(recno, record).isOk());
        stored[way].push_back(std::move(record));
      }
    }
    ASSERT_EQ(stored[0].size(), stored[1].size());
    // Without this, two imports that both stored nothing would pass as equal.
    ASSERT_FALSE(stored[0].empty());
    for (std::size_t i = 0; i < stored[0].size(); ++i) {
      // Records are paired by position, which relies on both libraries listing them in the same
      // order.
      const OZ::Store::RecordData &direct = stored[0][i], &throughXml = stored[1][i];
      EXPECT_EQ(direct.refType, throughXml.refType) << "record " << i;
      EXPECT_EQ(direct.foreignKey, throughXml.foreignKey) << "record " << i;
      // Equal field counts, together with each direct field being found on the other side, rule
      // out a field that only one way stored.
      ASSERT_EQ(direct.fields.size(), throughXml.fields.size()) << "record " << i;
      for (const auto& [id, value] : direct.fields) {
        const OZ::Store::StyledText* other = throughXml.field(id);
        ASSERT_NE(other, nullptr) << "record " << i << " field " << id;
        EXPECT_EQ(OZ::Store::TextCodec::toUtf8(value.text()),
                  OZ::Store::TextCodec::toUtf8(other->text()))
            << "record " << i << " field " << id;
        // Styles are compared apart from the text, since a lost style would leave the characters
        // equal.
        EXPECT_TRUE(value.runs() == other->runs()) << "record " << i << " field " << id;
      }
    }
  }
}

// The records read stored straight: the duplicates options and a cancel as with
// their text.
TEST_F(ImportLibraryTest, RecordsStoredAsReadKeepTheDuplicatesOptionsAndTheCancel) {
  const fs::path file = kImportData / "ris" / "crlf-bom.ris";
  const std::wstring path = file.wstring();
  // Reads the file again on each call, since a store uses up what was read. The progress goes to
  // the store alone, so a cancel falls there and not in the reading.
  auto readAndStore = [&](std::int32_t option, HVServices::IProgress* progress = nullptr) {
    CBasePtr<HVServices::IString> xml;
    EXPECT_EQ(importer->ImportFile(translation, T::kRIS, path.c_str(), L"", L"No Translation",
                                   nullptr, db.get(), nullptr, xml.Out()),
              0);
    Stored out;
    CBasePtr<HVServices::IRecordList> imported;
    CBasePtr<HVServices::IString> dupXml, dupPath;
    out.code = importer->ImportRead(translation, db.get(), option, progress, imported.Out(),
                                    dupXml.Out(), dupPath.Out(), &out.duplicates);
    out.imported = imported ? imported->GetCount() : -1;
    if (dupXml) out.duplicatesXml = dupXml->c_str();
    if (dupPath) out.duplicatesLibrary = dupPath->c_str();
    return out;
  };
  CBasePtr<CancellingProgress> cancel(new CancellingProgress(0));
  EXPECT_EQ(readAndStore(0, cancel.get()).code, HVServices::kErrCancelled);
  EXPECT_EQ(db->GetRecordCount(), 0);
  // The same importer works on after a cancel: a new read followed by a store brings in both
  // records.
  EXPECT_EQ(readAndStore(0).imported, 2);
  const Stored left = readAndStore(1);
  EXPECT_EQ(left.imported, 0);
  EXPECT_EQ(left.duplicates, 2);
  const Stored aside = readAndStore(2);
  EXPECT_EQ(aside.imported, 0);
  EXPECT_EQ(aside.duplicates, 2);
  EXPECT_EQ(aside.duplicatesLibrary, (dir / "Papers Duplicates.ozk").string());
  EXPECT_NE(aside.duplicatesXml.find("Grundlagen der Café-Ökonomie"), std::string::npos);
  // Options 1 and 2 added nothing to the two records stored by option 0.
  EXPECT_EQ(db->GetRecordCount(), 2);
}

TEST_F(ImportLibraryTest, ACancelledImportOfTenThousandRecordsLeavesTheLibraryUnchanged) {
  // One record is there beforehand, so an untouched library counts 1; a count of 0 would show that
  // the cancel took away more than the import had added.
  add(L"Present, Already", L"2000", L"Here before the import");
  std::string ris;
  for (int i = 0; i < 10000; ++i)
    ris += "TY  - JOUR\nAU  - Author" + std::to_string(i) + ", A.\nTI  - Title number " +
           std::to_string(i) + "\nPY  - 2001\nER  - \n\n";
  const fs::path file = dir.write("big.ris", ris);
  const std::string xml = fileXml(file, T::kRIS);
  ASSERT_FALSE(xml.empty());

  // The number sets how late the cancel comes: 30 stops this store, 0 stops the reading further
  // down, and the million used last is not reached.
  CBasePtr<CancellingProgress> progress(new CancellingProgress(30));
  Stored cancelled = store(xml, 0, nullptr, progress.get());
  EXPECT_EQ(cancelled.code, HVServices::kErrCancelled);
  // Each progress that was begun must also be ended when the import breaks off, or the caller's
  // display would be left open.
  EXPECT_EQ(progress->ended, progress->begun);
  EXPECT_EQ(db->GetRecordCount(), 1);
  std::int64_t pending = -1;
  // Words queued for the index must go together with the records they came from; any left pending
  // would point to records that were never kept.
  ASSERT_TRUE(library().wordIndex().pendingCount(pending).isOk());
  EXPECT_EQ(pending, 0);

  // Cancelled while reading the file: nothing is read, nothing stored.
  CBasePtr<CancellingProgress> early(new CancellingProgress(0));
  CBasePtr<HVServices::IString> result;
  const std::wstring path = file.wstring();
  EXPECT_EQ(importer->ImportFile(translation, T::kRIS, path.c_str(), L"", L"No Translation",
                                 nullptr, db.get(), early.get(), result.Out()),
            HVServices::kErrCancelled);

  // Not cancelled: every record, in one go.
  CBasePtr<CancellingProgress> patient(new CancellingProgress(1000000));
  Stored done = store(xml, 0, nullptr, patient.get());
  EXPECT_EQ(done.code, 0);
  EXPECT_EQ(done.imported, 10000);
  // The record from before plus 10,000: nothing of the cancelled attempt was left to be counted
  // twice.
  EXPECT_EQ(db->GetRecordCount(), 10001);
}

TEST_F(ImportLibraryTest, TextThatIsNoRecordXmlStoresNothing) {
  add(L"Present, Already", L"2000", L"Here before the import");
  const std::string good = fileXml(kImportData / "ris" / "crlf-bom.ris", T::kRIS);
  // Cut in the middle of the second record: the first must not be stored alone.
  const std::string cut = good.substr(0, good.rfind("<record>") + 20);
  // The cut keeps the last opening record tag, 8 characters, and 12 characters after it, so the
  // reader meets one whole record before the text breaks off.
  EXPECT_NE(store(cut, 0).code, 0);
  EXPECT_EQ(db->GetRecordCount(), 1);
  // The whole text then goes into the same library, so the failed attempt left nothing in its way.
  EXPECT_EQ(store(good, 0).imported, 2);
  EXPECT_EQ(db->GetRecordCount(), 3);
}

}  // namespace
