// Compressed libraries made and expanded again through the real engine, and
// archives of other origins (the zip tool, an older generation) expanded.

#include <algorithm>
#include <set>
#include <sstream>

#include "HVServices/FieldIds.h"
#include "app/library/tests/CompressedLibraryTestSupport.h"
#include "engine/testsupport/ConversionSupport.h"

namespace {

using F = HVServices::Fields;

using namespace compressed_test;
using zip_test::quoted;
using zip_test::run;

// The engine's generator of older libraries (the test data folder itself may
// not exist, so the way there is worked out without it).
const fs::path kLegacyGenerator = REFLOOM_LEGACY_LIBRARY_GENERATOR;

// Returns the names in the order zipinfo prints them, which is their order in the archive; the
// check that folders precede their contents relies on it. A failed run is recorded as a test
// failure but does not stop the caller, which then gets whatever lines the output held.
std::vector<std::string> entriesOf(const fs::path& archive) {
  const auto listing = run("zipinfo -1 " + quoted(archive.string()));
  EXPECT_EQ(listing.status, 0) << listing.output;
  std::vector<std::string> entries;
  std::istringstream in(listing.output);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) entries.push_back(line);
  return entries;
}

// Holds one sample library for the packing tests. makeSample has to run first in such a test:
// until then lib is null and data, outside and keys are empty. The older-generation test builds
// its own library and leaves these members alone.
class CompressedRoundTrip : public CompressedLibraryFixture {
 protected:
  // A library with attachments stored in its data folder, a figure, a file
  // linked where it lies, a reference in the trash and a group.
  void makeSample() {
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "elsewhere");
    outside = dir.write("elsewhere/linked.pdf", "linked where it lies");
    lib = create(dir / "src" / "Papers.ozk");
    data = dataFolder(lib.get());
    // Positions in keys follow the order of these calls, and the trash and group steps below pick
    // records by position: 0 is Alpha, 1 the quoted title, 2 Gamma, 3 Binned. A record inserted
    // between them would shift those choices.
    keys.push_back(add(lib.get(), {{F::kTitle, L"Alpha"},
                                   {F::kAuthor, L"Smith, J.\rDoe, A."},
                                   {F::kYear, L"2001"},
                                   {F::kFileAttachments, L"ozdata:1/a.pdf"}}));
    keys.push_back(add(
        lib.get(), {{F::kTitle, L"B\u00e9ta \u2013 \u201Cquoted\u201D"},
                    {F::kFileAttachments,
                     L"ozdata:2/b.pdf\rozdata:3/c d.pdf\rfile://" + CPath(outside.string()).str()},
                    {F::kFigure, L"Figures/4/figure.png"}}));
    keys.push_back(add(lib.get(), {{F::kTitle, L"Gamma"}, {F::kAbstract, L"Line one\rLine two"}}));
    keys.push_back(
        add(lib.get(), {{F::kTitle, L"Binned"}, {F::kFileAttachments, L"ozdata:5/old.pdf"}}));
    // The files are put in place by hand, so the record's "ozdata:1/a.pdf" and the file
    // PDF/1/a.pdf are two separate things that have to agree. dir.write gets paths relative to the
    // temporary folder, hence the conversion from the full path in data.
    dir.write(fs::relative(data / "PDF/1/a.pdf", dir.path()), "first file");
    dir.write(fs::relative(data / "PDF/2/b.pdf", dir.path()), "second file");
    dir.write(fs::relative(data / "PDF/3/c d.pdf", dir.path()), "third file");
    dir.write(fs::relative(data / "PDF/5/old.pdf", dir.path()), "in the trash");
    dir.write(fs::relative(data / "Figures/4/figure.png", dir.path()), "PNG bytes");
    // filesOf leaves folders out, so an empty one would go missing unnoticed; the packing test
    // therefore looks for it by name, in the archive and again after expansion.
    fs::create_directories(data / "Empty/Inner");
    moveToTrash(lib.get(), {keys[3]});
    makeGroup(lib.get(), "Reading", {keys[0], keys[1]});
  }

  CBasePtr<HVServices::IDatabase> lib;
  fs::path data, outside;
  std::vector<std::string> keys;
};

TEST_F(CompressedRoundTrip, ALibraryPackedAndExpandedAgainIsTheSameLibrary) {
  makeSample();
  // Taken before packing, so the expanded copy is compared with the library as it was beforehand.
  // The two counts guard against comparing empty with empty.
  const LibraryText records = textOf(lib.get());
  const LibraryText trashed = trashTextOf(lib.get());
  const auto files = filesOf(data);
  ASSERT_EQ(records.size(), 3u);
  ASSERT_EQ(trashed.size(), 1u);

  fs::create_directories(dir / "out");
  const fs::path destination = dir / "out" / "Papers Archive.ozkx";
  // Without a queued answer the scripted panel would cancel. The chosen name differs from the
  // proposed "Papers.ozkx", so later checks can tell the name of the archive from that of the
  // library.
  ui.saveAnswers.push_back(destination);
  CPath chosen;
  ASSERT_EQ(SaveAsCompressedLibrary(lib.get(), nullptr, chosen, 0, false, "", false), 0);
  EXPECT_EQ(fspath(chosen), destination);
  EXPECT_TRUE(ui.alerts.empty()) << ui.alerts.front().message;
  // The save panel proposed the library's name in the Documents folder.
  ASSERT_EQ(ui.savePrompts.size(), 1u);
  EXPECT_EQ(ui.savePrompts[0].name, "Papers.ozkx");
  EXPECT_EQ(ui.savePrompts[0].folder.filename(), "Documents");
  // No working file is left behind.
  EXPECT_TRUE(fs::is_empty(tempItems()));

  // The archive is a ZIP archive of the data folder's contents, folders first.
  const auto test = run("unzip -t " + quoted(destination.string()));
  EXPECT_EQ(test.status, 0) << test.output;
  const auto entries = entriesOf(destination);
  for (const char* expected :
       {"PDF/", "PDF/1/", "PDF/1/a.pdf", "PDF/3/c d.pdf", "Figures/4/figure.png", "Empty/Inner/"})
    EXPECT_NE(std::find(entries.begin(), entries.end(), expected), entries.end()) << expected;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Entry names begin inside the data folder; a leading "Papers.Data/" would be caught here.
    EXPECT_EQ(entries[i].find("Papers"), std::string::npos) << entries[i];
    // Starting two characters from the end steps over a folder's own trailing slash. "PDF/1/" has
    // 6 characters, so the search starts at index 4, finds the slash at 3 and gives the parent
    // "PDF/"; "PDF/" itself finds none and is skipped as a top-level entry.
    const auto slash = entries[i].find_last_of('/', entries[i].size() - 2);
    if (slash == std::string::npos) continue;
    const std::string parent = entries[i].substr(0, slash + 1);
    const auto at = std::find(entries.begin(), entries.end(), parent);
    // A parent that has no entry gives the end position, which is never below i, so a missing
    // folder fails just as a late one does.
    EXPECT_LT(at - entries.begin(), static_cast<long>(i)) << parent << " after " << entries[i];
  }
  const auto details = run("zipinfo " + quoted(destination.string()));
  EXPECT_EQ(details.status, 0) << details.output;
  // defN is zipinfo's mark for normal deflate; finding it shows that at least one entry was
  // compressed and not merely stored.
  EXPECT_NE(details.output.find("defN"), std::string::npos) << details.output;

  // Expanded somewhere else, it is the same library.
  fs::create_directories(dir / "restored");
  // The archive is copied alone into a new folder, so whatever else turns up there came from the
  // expansion.
  const fs::path archive = dir / "restored" / "Papers Archive.ozkx";
  fs::copy_file(destination, archive);
  CPath expanded;
  ASSERT_TRUE(ExpandCompressedLibrary(cpath(archive), true, expanded));
  EXPECT_TRUE(ui.alerts.empty()) << ui.alerts.front().message;
  EXPECT_EQ(fspath(expanded), dir / "restored" / "Papers Archive.ozk");
  // Nothing was extracted anywhere else.
  EXPECT_EQ(
      zip_test::namesIn(dir / "restored"),
      (std::set<std::string>{"Papers Archive.ozkx", "Papers Archive.ozk", "Papers Archive.Data"}));
  CBasePtr<HVServices::IDatabase> copy = open(fspath(expanded));
  // The map is keyed by record number, so equality also demands that the numbers survive, not just
  // the field text.
  EXPECT_EQ(textOf(copy.get()), records);
  EXPECT_EQ(trashTextOf(copy.get()), trashed);
  EXPECT_EQ(filesOf(dataFolder(copy.get())), files);
  EXPECT_TRUE(fs::is_directory(dataFolder(copy.get()) / "Empty/Inner"));
  EXPECT_EQ(groupNames(copy.get()), std::vector<std::string>{"Reading"});
}

TEST_F(CompressedRoundTrip, AnArchiveMadeByTheZipToolFromADataFolderExpands) {
  makeSample();
  ASSERT_EQ(lib->Flush(), 0);  // the data folder then carries the library too
  const LibraryText records = textOf(lib.get());
  fs::create_directories(dir / "made");
  const fs::path archive = dir / "made" / "From Zip.ozkx";
  // Changing into the data folder and zipping "." keeps the entry names relative to that folder.
  // The archive itself lies outside it and so cannot end up among its own entries.
  const auto zipped =
      run("cd " + quoted(data.string()) + " && zip -q -r " + quoted(archive.string()) + " .");
  ASSERT_EQ(zipped.status, 0) << zipped.output;

  CPath expanded;
  ASSERT_TRUE(ExpandCompressedLibrary(cpath(archive), true, expanded));
  CBasePtr<HVServices::IDatabase> copy = open(fspath(expanded));
  EXPECT_EQ(textOf(copy.get()), records);
  EXPECT_EQ(filesOf(dataFolder(copy.get())), filesOf(data));
}

TEST_F(CompressedRoundTrip, ALibraryOfAnOlderGenerationInAnArchiveIsConvertedOnExpansion) {
  conversion_test::LegacySpec spec;
  fs::create_directories(dir / "gen");
  spec.path = dir / "gen" / "Old Papers.ozk";
  spec.generation = 5;
  spec.libraryId = "5f0e1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b";
  // The record numbers 2 and 5 leave a gap, so a conversion that renumbered from 1 would fail the
  // lookups by number at the end of the test.
  conversion_test::LegacyRecord a;
  a.id = 2;
  // The attachment is written in the older form; after conversion the test expects the same file
  // as "ozdata:1/a.pdf".
  a.fields = {{F::kTitle, "Caf\u00e9 culture"}, {F::kFileAttachments, "internal-pdf://1/a.pdf"}};
  conversion_test::LegacyRecord b;
  b.id = 5;
  b.type = 13;
  b.fields = {{F::kTitle, "Second"}, {F::kYear, "1999"}};
  spec.records = {a, b};
  spec.files = {{"PDF/1/a.pdf", "first file"}};
  ASSERT_TRUE(conversion_test::writeLegacyLibrary(kLegacyGenerator, spec));
  // An older release's archive: the data folder, carrying its library.
  const fs::path oldData = dir / "gen" / "Old Papers.Data";
  fs::create_directories(oldData / "Snapshot");
  // Moves the library to the place inside the data folder where the archive is to carry it, so no
  // library remains beside the folder.
  fs::rename(spec.path, oldData / "Snapshot" / "Library.ozk");
  fs::create_directories(dir / "arch");
  const fs::path archive = dir / "arch" / "Old Papers.ozkx";
  ASSERT_EQ(
      run("cd " + quoted(oldData.string()) + " && zip -q -r " + quoted(archive.string()) + " .")
          .status,
      0);

  // A conversion that cannot be done (the carried library lost a table) says so
  // and leaves nothing of its own.
  fs::create_directories(dir / "broken" / "Snapshot");
  // Works on a copy, so dropping the table leaves the library for the good archive intact.
  fs::copy_file(oldData / "Snapshot" / "Library.ozk", dir / "broken" / "Snapshot" / "Library.ozk");
  const auto dropped = zip_test::python(dir,
                                        "import sqlite3, sys\n"
                                        "db = sqlite3.connect(sys.argv[1])\n"
                                        "db.execute('DROP TABLE ref_fields')\n"
                                        "db.commit()\n",
                                        {(dir / "broken" / "Snapshot" / "Library.ozk").string()});
  ASSERT_EQ(dropped.status, 0) << dropped.output;
  const fs::path broken = dir / "arch" / "Broken Papers.ozkx";
  ASSERT_EQ(run("cd " + quoted((dir / "broken").string()) + " && zip -q -r " +
                quoted(broken.string()) + " .")
                .status,
            0);
  CPath failed;
  EXPECT_FALSE(ExpandCompressedLibrary(cpath(broken), true, failed));
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].message,
            "The library could not be converted. The original library has not been changed.");
  EXPECT_EQ(zip_test::namesIn(dir / "arch"),
            (std::set<std::string>{"Old Papers.ozkx", "Broken Papers.ozkx"}));
  // The alert from the failed attempt has to go, or the check below that the good archive raises
  // none would fail.
  ui.alerts.clear();

  // A file of a name an in-place conversion once used is someone's own: left as it is.
  dir.write("arch/Old Papers-converted.ozk", "somebody's file");
  CPath expanded;
  ASSERT_TRUE(ExpandCompressedLibrary(cpath(archive), true, expanded));
  EXPECT_TRUE(ui.alerts.empty()) << ui.alerts.front().message;
  EXPECT_EQ(fspath(expanded), dir / "arch" / "Old Papers.ozk");
  // Converted before it took its place: no working, backup or converted files remain.
  EXPECT_EQ(zip_test::namesIn(dir / "arch"),
            (std::set<std::string>{"Old Papers.ozkx", "Broken Papers.ozkx", "Old Papers.ozk",
                                   "Old Papers.Data", "Old Papers-converted.ozk"}));
  EXPECT_EQ(pf::test::readFile(dir / "arch" / "Old Papers-converted.ozk"), "somebody's file");

  // Preset to values that fail the checks below, or at least the first of them, should the call
  // leave them unset.
  bool classified = false;
  std::int32_t generation = 0;
  ASSERT_EQ(
      GetDatabaseExtension()->GetLibraryState(fspath(expanded).c_str(), &classified, &generation),
      0);
  EXPECT_TRUE(classified);
  EXPECT_NE(generation, 5);
  CBasePtr<HVServices::IDatabase> copy = open(fspath(expanded));
  const LibraryText records = textOf(copy.get());
  ASSERT_EQ(records.size(), 2u);
  // The outer key is the record number, the inner one the field: 3 title, 34 attachments, 41 year.
  // A missing record or field makes at() throw, which fails the test.
  EXPECT_EQ(records.at("2").at(3), "Caf\u00e9 culture");
  EXPECT_EQ(records.at("2").at(34), "ozdata:1/a.pdf");
  EXPECT_EQ(records.at("5").at(41), "1999");
  EXPECT_EQ(pf::test::readFile(dataFolder(copy.get()) / "PDF/1/a.pdf"), "first file");
  // The carried library was only the means of transport: after expansion it is the .ozk beside the
  // data folder, and its Snapshot folder must be gone.
  EXPECT_FALSE(fs::exists(dataFolder(copy.get()) / "Snapshot"));
}

}  // namespace
