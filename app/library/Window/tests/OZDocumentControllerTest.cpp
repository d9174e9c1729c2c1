// Every kind of file reaching the application, routed by the document controller.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/library/OpenedFileKind.h"
#include "app/library/Window/Document/PackageDocument.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "foundation/Common/Preferences.h"
#include "pf/FileInfo.h"
#include "pf/FourCC.h"
#include "pf/UserDefaults.h"
#include "pf/ae/Constants.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Manager.h"

namespace {

using namespace documenttest;
using pf::test::Ask;

// Packs four characters with the first in the highest byte, so "OZDB" gives 0x4F5A4442. The array
// of five takes a literal of exactly four characters plus its terminator. Each character goes
// through uint8_t first, so that one above 0x7F is not sign-extended over its neighbours.
constexpr std::uint32_t fourcc(const char (&c)[5]) {
  return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
         (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

// What happened to one file.
enum class Route {
  Library,
  Team,
  Package,
  // A plain document was returned for the file, but the controller does not keep it.
  Placeholder,
  Nothing,
  StyleEditor,
  FilterEditor,
  ConnectionEditor,
  // The file went into the library in front and no document of its own was made.
  Imported
};

// What expanding a file that is no compressed library says.
constexpr const char* kNotCompressed =
    "Refloom cannot open this file.  The file is not a valid compressed library.";

std::string lastPathComponentOf(pf::Document* d) {
  return fs::path(d->fileName().displayUtf8()).filename().string();
}

// The tests compare these names so that a failure prints words and not numbers. EXPECT_EQ compares
// the pointers of two const char* values, which works here because each route has a single return
// statement and so yields the same literal every time.
const char* name(Route r) {
  switch (r) {
    case Route::Library:
      return "library";
    case Route::Team:
      return "team library";
    case Route::Package:
      return "package";
    case Route::Placeholder:
      return "placeholder";
    case Route::Nothing:
      return "nothing";
    case Route::StyleEditor:
      return "style editor";
    case Route::FilterEditor:
      return "filter editor";
    case Route::ConnectionEditor:
      return "connection editor";
    case Route::Imported:
      return "imported";
  }
  // The switch has no default, so a compiler that checks enum switches can point out a route added
  // without a name. This line answers for values outside the enumeration.
  return "?";
}

// The fixture watches for the edit notifications that the controller posts for styles, filters and
// connections. Together with the imports recorded by the front document and the controller's list
// of documents, they let route() tell where a file went.
class Routing : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    // The observer has no behaviour of its own; it is the identity under which the callbacks are
    // added and later removed.
    observer = pf::make<pf::Object>();
    for (const char* n :
         {OZDocumentController::kEditSelectedStyle, OZDocumentController::kEditSelectedFilter,
          OZDocumentController::kEditSelectedConnection})
      pf::NotificationCenter::defaultCenter().addObserver(
          observer.get(), n, pf::Value(), [this](const pf::Notification& note) {
            // The name comes first and the file's path after it. route() relies on this order: it
            // tests the start of the string for the kind of editor and searches the rest for the
            // path.
            edits.push_back(note.name() + " " + note.object().stringValue());
          });
  }
  void TearDown() override {
    // The callbacks hold a pointer to this fixture, so they have to be gone before it is
    // destroyed.
    pf::NotificationCenter::defaultCenter().removeObserver(observer.get());
    DocumentControllerTest::TearDown();
  }

  // One row of the table: a label for failure messages, a file that exists on disk, and the route
  // expected once launch is done.
  struct File {
    std::string label;
    fs::path path;
    Route route;
  };

  // The table of files: by extension in any case, by type code, and neither.
  std::vector<File> files() {
    // The order of the rows matters. The deferred test expects the documents to open in this
    // order, so a library added or moved here changes the list expected there.
    std::vector<File> out;
    // Writes a file whose name does not tell its kind and gives it a type code. ADD_FAILURE is
    // used because the fatal assertions cannot leave a function that returns a value; the path is
    // returned even when the code could not be set.
    auto typed = [&](const std::string& file, const char(&code)[5]) {
      const fs::path p = home.write(file, "contents");
      if (!pf::FileInfo::setTypeCode(p.string(), fourcc(code)))
        ADD_FAILURE() << "this file system keeps no type codes";
      return p;
    };
    out.push_back({"library", makeLibrary("Refs.ozk"), Route::Library});
    out.push_back({"library, upper-case extension", makeLibrary("LOUD.OZK"), Route::Library});
    {
      // A real library under a name that says nothing, so only the type code set below can
      // identify it.
      const fs::path p = makeLibrary("typed.bin");
      EXPECT_TRUE(pf::FileInfo::setTypeCode(p.string(), fourcc("OZDB")));
      out.push_back({"library by type code", p, Route::Library});
    }
    // Only the last extension counts, so this is a text file in spite of the ".ozk" in its name.
    out.push_back(
        {"library name with another extension", home.write("MyLib.ozk.txt", "x"), Route::Imported});
    // The two team libraries are made in the same way. Whether the user may open one depends on
    // what each test puts in the delegate's sharedLibraries.
    out.push_back({"team library the user may open", makeLibrary("Team.oztk"), Route::Team});
    out.push_back(
        {"team library the user may not open", makeLibrary("Secret.oztk"), Route::Placeholder});
    {
      // The package is a folder holding a library with the same base name.
      fs::create_directories(home.path() / "Pack.ozkp");
      EXPECT_TRUE(apptest::MakeLibrary(home.path() / "Pack.ozkp/Pack.ozk"));
      out.push_back({"library package", home.path() / "Pack.ozkp", Route::Package});
    }
    fs::create_directories(home.path() / "Notes.rtfd");
    out.push_back({"another package", home.path() / "Notes.rtfd", Route::Nothing});
    // The two letters are no valid archive, so expanding the file fails with the kNotCompressed
    // message and no document results.
    out.push_back({"compressed library", home.write("Packed.ozkx", "PK"), Route::Nothing});
    out.push_back({"compressed library by type code", typed("packed.bin", "OZKX"), Route::Nothing});
    out.push_back({"style", home.write("APA.ozs", "s"), Route::StyleEditor});
    out.push_back({"style by type code", typed("apa.dat", "OZFT"), Route::StyleEditor});
    out.push_back({"filter", home.write("PubMed.OZF", "f"), Route::FilterEditor});
    out.push_back({"filter by type code", typed("filter", "OL2s"), Route::FilterEditor});
    out.push_back({"connection", home.write("Library.ozz", "c"), Route::ConnectionEditor});
    out.push_back({"connection by type code", typed("conn.txt", "OZZ3"), Route::ConnectionEditor});
    out.push_back({"text file", home.write("notes.txt", "x"), Route::Imported});
    return out;
  }

  // Opens a file and says where it went.
  Route route(const File& f, pf::Document* front) {
    // The counts are taken before the open, and the route is read from what grew. Edits are
    // checked first, since an editor file returns no document and would otherwise look like
    // Nothing. Imports come next, since they return the front document, which is a library itself.
    const std::size_t editsBefore = edits.size();
    auto* recording = dynamic_cast<RecordingLibraryDocument*>(front);
    const std::size_t importsBefore = recording ? recording->imports.size() : 0;
    const std::size_t documentsBefore = dc->documents().size();
    pf::Ref<pf::Document> doc = open(f.path);
    if (edits.size() > editsBefore) {
      EXPECT_FALSE(doc) << f.label;
      EXPECT_NE(edits.back().find(f.path.string()), std::string::npos) << edits.back();
      const std::string& e = edits.back();
      // rfind with position 0 can match at the start only, so this asks whether the string begins
      // with the notification name.
      if (e.rfind(OZDocumentController::kEditSelectedStyle, 0) == 0) return Route::StyleEditor;
      if (e.rfind(OZDocumentController::kEditSelectedFilter, 0) == 0) return Route::FilterEditor;
      // Three notifications are observed, so what is neither a style nor a filter is a connection.
      return Route::ConnectionEditor;
    }
    if (recording && recording->imports.size() > importsBefore) {
      // An import answers with the library that received the file.
      EXPECT_EQ(doc.get(), front) << f.label;
      const Controller::ImportSpec& spec = recording->imports.back();
      // A first import carries option 8, the filters folder and no translation. The import
      // repeated with a picked filter is told apart by its option 9, in a later test.
      EXPECT_EQ(spec.importOption, 8);
      EXPECT_EQ(spec.path, f.path.wstring());
      EXPECT_EQ(spec.filter,
                std::wstring(static_cast<const wchar_t*>(Common::Preferences::strFiltersFolder)));
      EXPECT_EQ(spec.textTranslation, L"No Translation");
      return Route::Imported;
    }
    if (!doc) return Route::Nothing;
    // A file that was already open would leave the count unchanged too, so route() must be given
    // each file only once.
    if (dc->documents().size() == documentsBefore) {
      // Not kept: only a placeholder stands for a file that was not opened.
      const pf::Document& placeholder = *doc;
      // typeid compares the exact dynamic class, so a document of any derived class fails here
      // where a dynamic_cast would let it pass.
      EXPECT_EQ(typeid(placeholder), typeid(pf::Document)) << f.label;
      return Route::Placeholder;
    }
    if (dynamic_cast<PackageDocument*>(doc.get())) return Route::Package;
    // The team type is asked for before the cast to LibraryDocument, because a team library that
    // passes that cast would otherwise be reported as an ordinary library.
    if (doc->fileType() == OZDocumentController::kTeamType) return Route::Team;
    if (dynamic_cast<LibraryDocument*>(doc.get())) return Route::Library;
    return Route::Nothing;
  }

  pf::Ref<pf::Object> observer;
  std::vector<std::string> edits;
};

TEST_F(Routing, EachKindOfFileGoesWhereItBelongsOnceLaunchIsDone) {
  // These entries answer the access question for Team.oztk and Secret.oztk. The question is asked
  // once for each, which gives the count of two checked below.
  delegate->sharedLibraries = {{L"Team", L"Our Team"}, {L"Secret", L""}};
  // A library in front receives the imports.
  pf::Ref<pf::Document> front = open(makeLibrary("Front.ozk"));
  // route() sees imports only through a RecordingLibraryDocument; with any other class in front,
  // the imported rows could not be recognised.
  ASSERT_TRUE(dynamic_cast<RecordingLibraryDocument*>(front.get()));
  agent.allowAlways(Ask::alert().message("You don't have access to this shared library."));
  // Two rows bring up this message, one compressed by extension and one by type code, so it is
  // allowed repeatedly and not expected once.
  agent.allowAlways(Ask::alert().message(kNotCompressed));

  for (const File& f : files()) {
    SCOPED_TRACE(f.label);
    // The library in front stays in front.
    front->showWindows();
    EXPECT_EQ(name(route(f, front.get())), name(f.route));
  }
  // The access question went to the application controller, never opening the file.
  EXPECT_EQ(std::count(delegate->codes.begin(), delegate->codes.end(),
                       Controller::BusMsg::kSharedLibraryOwner),
            2);
  EXPECT_EQ(dc->documentForFileName(S(home.path() / "Secret.oztk")), nullptr);
  EXPECT_GE(delegate->setupWindowClosed, 1);
  // The recent list holds libraries and packages only.
  std::vector<std::string> recent;
  for (const pf::Url& u : dc->recentDocumentURLs())
    recent.push_back(fs::path(*u.filePath()).filename().string());
  // Sorting makes the check independent of the order in the recent list. Upper case sorts before
  // lower case, which puts "typed.bin" last. Team.oztk was opened as well but is not listed.
  std::sort(recent.begin(), recent.end());
  EXPECT_EQ(recent, (std::vector<std::string>{"Front.ozk", "LOUD.OZK", "Pack.ozkp", "Refs.ozk",
                                              "typed.bin"}));
}

TEST_F(Routing, BeforeLaunchEveryFileIsDeferredAndRoutedAfterwardsInOrder) {
  // The flag is global and stays false until the test sets it again below; while it is false,
  // open() only notes the path.
  gLaunchIsDone = false;
  delegate->sharedLibraries = {{L"Team", L"Our Team"}};
  // The table is built once and kept, since the same files are compared with the deferred list
  // afterwards.
  const std::vector<File> table = files();
  for (const File& f : table) {
    pf::Ref<pf::Document> doc = open(f.path);
    ASSERT_TRUE(doc) << f.label;
    const pf::Document& placeholder = *doc;
    EXPECT_EQ(typeid(placeholder), typeid(pf::Document)) << f.label;
    // A placeholder is never kept and never becomes a new library.
    dc->addDocument(doc);
  }
  EXPECT_TRUE(dc->documents().empty());
  EXPECT_TRUE(edits.empty());
  EXPECT_TRUE(agent.asked().empty());
  EXPECT_FALSE(dc->shouldCreateUI());
  // Every row is deferred, even those that will be refused or go to an editor: sorting by kind
  // waits until launch is done.
  ASSERT_EQ(dc->deferredPaths().size(), table.size());
  EXPECT_EQ(dc->deferredPaths().front(), S(table.front().path));

  // The flag has to be set before openDeferredDocuments() is called, as the files would otherwise
  // still count as arriving before launch.
  gLaunchIsDone = true;
  // No library is open when the deferred files arrive: the text files ask for one, and the
  // one imported asks for a filter that reads it (none is chosen).
  ExpectContentPick(agent, "Choose a Filter", nullptr);
  agent.allowAlways(Ask::alert().message("You don't have access to this shared library."));
  agent.allowAlways(Ask::alert().message(kNotCompressed));
  // The answers are allowed any number of times because the test is about the resulting documents
  // and edits, not about how often each panel appears.
  agent.allowAlways(Ask::openPanel());
  // The library that opens first imports the text files: the engine cannot tell their kind.
  for (const char* file : {"MyLib.ozk.txt", "notes.txt"})
    agent.allowAlways(Ask::alert().message(
        std::string("The file ") + file +
        " cannot be imported. The kind of the file cannot be told from its text; choose the "
        "filter that reads it."));
  dc->openDeferredDocuments();
  std::vector<std::string> opened;
  for (const auto& d : dc->documents())
    opened.push_back(lastPathComponentOf(d.get()));
  // Five rows become documents, in table order. Secret.oztk is refused, the compressed files
  // cannot be expanded, and the text files and editor files make no document of their own.
  EXPECT_EQ(opened, (std::vector<std::string>{"Refs.ozk", "LOUD.OZK", "typed.bin", "Team.oztk",
                                              "Pack.ozkp"}));
  // Styles, filters and connections each have one row by extension and one by type code: 3 times 2
  // edits.
  EXPECT_EQ(edits.size(), 6u);
}

TEST_F(Routing, KindTestsAndTypeNames) {
  using K = OpenedFileKind;
  struct Case {
    const char16_t* path;
    OpenedFileKind kind;
  };
  // None of these paths exists, so the kind comes from the name alone. In "/x.ozk/a" the extension
  // belongs to the folder and does not count for the file.
  for (const Case& c : std::vector<Case>{
           {u"/x/a.ozk", K::kLibrary},
           {u"/x/a.OzK", K::kLibrary},
           {u"/x/a.oztk", K::kTeamLibrary},
           {u"/x/a.OZKX", K::kCompressedLibrary},
           {u"/x/a.ozs", K::kStyle},
           {u"/x/a.ozf", K::kFilter},
           {u"/x/a.ozz", K::kConnection},
           {u"/x/Name.12.qs1", K::kSpotlightRecord},
           {u"/x.ozk/a", K::kOther},
           {u"", K::kOther},
       }) {
    const pf::String p(c.path);
    SCOPED_TRACE(p.displayUtf8());
    EXPECT_EQ(KindOfOpenedFile(p), c.kind);
  }
  // A folder named like a package is one only when it is a folder.
  EXPECT_EQ(KindOfOpenedFile(S(home.write("File.ozkp", "x"))), K::kOther);
  fs::create_directories(home.path() / "Real.OZKP");
  EXPECT_EQ(KindOfOpenedFile(S(home.path() / "Real.OZKP")), K::kLibraryPackage);
  fs::create_directories(home.path() / "Tool.app");
  EXPECT_EQ(KindOfOpenedFile(S(home.path() / "Tool.app")), K::kPackage);
  // A folder with no package extension is of no special kind.
  EXPECT_EQ(KindOfOpenedFile(S(home.path())), K::kOther);
  // A PDF by its name or its type code, never a folder; a type code that names another
  // kind is that kind, whatever the name says.
  EXPECT_EQ(KindOfOpenedFile(S(home.write("Paper.PDF", "%PDF-1.4"))), K::kPdf);
  fs::create_directories(home.path() / "Papers.pdf");
  EXPECT_EQ(KindOfOpenedFile(S(home.path() / "Papers.pdf")), K::kOther);
  const fs::path typed = home.write("Typed.bin", "x");
  // Where the file system keeps no type codes the check is skipped, unlike in files(), which
  // reports a failure.
  if (pf::FileInfo::setTypeCode(typed.string(), pf::fourcc("PDF "))) {
    EXPECT_EQ(KindOfOpenedFile(S(typed)), K::kPdf);
  }
  const fs::path styled = home.write("Styled.ozk", "x");
  // The name says library and the code says style; the code wins.
  if (pf::FileInfo::setTypeCode(styled.string(), pf::fourcc("OZFT"))) {
    EXPECT_EQ(KindOfOpenedFile(S(styled)), K::kStyle);
  }
  // Library files by their names alone: the entries of a package.
  EXPECT_TRUE(IsLibraryFileName(pf::String(u"Inside.OZK")));
  EXPECT_FALSE(IsLibraryFileName(pf::String(u"Inside.ozk.bak")));
  EXPECT_FALSE(IsLibraryFileName(pf::String()));

  // The editor types are matched exactly; others go to the base table.
  EXPECT_EQ(dc->typeFromFileExtension("ozs"), "Style");
  // Type codes go through the same lookup as extensions, so "ozs" and "OZFT" give the same type.
  EXPECT_EQ(dc->typeFromFileExtension("OZFT"), "Style");
  EXPECT_EQ(dc->typeFromFileExtension("OL2s"), "Filter");
  EXPECT_EQ(dc->typeFromFileExtension("OZZ3"), "Connection");
  EXPECT_EQ(dc->typeFromFileExtension("qs1"), "Spotlight");
  EXPECT_EQ(dc->typeFromFileExtension("OZK"), LibraryDocument::kTypeName);
  // The way back from a type gives the extension only, without the type codes that also lead to
  // it.
  EXPECT_EQ(dc->fileExtensionsFromType("Filter"), (std::vector<std::string>{"ozf"}));
  EXPECT_EQ(dc->fileExtensionsFromType("Spotlight"), (std::vector<std::string>{"qs1"}));
  EXPECT_EQ(dc->fileExtensionsFromType(OZDocumentController::kTeamType),
            (std::vector<std::string>{"oztk"}));
}

TEST_F(Routing, ASpotlightRecordFileOpensItsRecordInItsLibrary) {
  const fs::path library = makeLibrary("Spot.ozk");
  // AddRecord returns the number of the new record. The file name below uses the 2 of the second
  // one, so opening the first record by mistake would be noticed.
  ASSERT_EQ(AddRecord(library, L"First"), 1);
  ASSERT_EQ(AddRecord(library, L"Second"), 2);
  // The path leads to the record: the folder Spot.Data lies beside Spot.ozk, and the number
  // between the dots in "Spot.2.qs1" names the record.
  const fs::path record = home.write("Spot.Data/SpotLight/Spot.2.qs1", "");
  pf::Ref<pf::Document> doc = open(record);
  auto* recording = dynamic_cast<RecordingLibraryDocument*>(doc.get());
  ASSERT_TRUE(recording);
  EXPECT_EQ(doc->fileName(), S(library));
  // Opened for the record, not shown by itself.
  EXPECT_FALSE(doc->windowForSheet() && doc->windowForSheet()->isVisible());
  ASSERT_EQ(recording->edited.size(), 1u);
  Ovalith::CBasePtr<HVServices::IString> key;
  // The document is asked to edit by record key, not by number, so the key of record 2 is read
  // from the database for the comparison.
  ASSERT_EQ(recording->getDatabase()->GetRecordKey(2, key.Out()), 0);
  EXPECT_EQ(recording->edited[0], key->c_str());

  // Once open, the same library answers; a record it lacks, or a name without a number,
  // gives nothing and no message.
  const std::size_t documents = dc->documents().size();
  // Another record of the same library gives back the document already open, and the number of
  // documents stays the same.
  EXPECT_EQ(open(home.write("Spot.Data/SpotLight/Spot.1.qs1", "")).get(), doc.get());
  EXPECT_EQ(dc->documents().size(), documents);
  EXPECT_FALSE(open(home.write("Spot.Data/SpotLight/Spot.99.qs1", "")));
  EXPECT_FALSE(open(home.write("Spot.Data/SpotLight/Spot.qs1", "")));
  EXPECT_TRUE(agent.asked().empty());
}

TEST_F(Routing, AFileToImportWithNoLibraryOpenAsksForOneAndCancellingImportsNothing) {
  agent.expect(Ask::openPanel()).cancel();
  EXPECT_FALSE(open(home.write("paper.ris", "TY  - JOUR")));
  // The controller still remembers the file after the cancel, but has no document to import it
  // into.
  EXPECT_EQ(dc->importFile(), S(home.path() / "paper.ris"));
  EXPECT_EQ(dc->importDocument(), nullptr);
  ASSERT_EQ(agent.asked().size(), 1u);
  // The entries in single quotes are type codes, the others are extensions. Team libraries are not
  // offered.
  EXPECT_EQ(agent.asked()[0].allowedTypes,
            (std::vector<std::string>{"ozk", "'OZDB'", "ozkx", "'OZKX'", "ozkp"}));

  // Choosing a library opens it and imports the file there.
  const fs::path library = makeLibrary("Chosen.ozk");
  agent.expect(Ask::openPanel()).choose(library);
  pf::Ref<pf::Document> doc = open(home.path() / "paper.ris");
  auto* recording = dynamic_cast<RecordingLibraryDocument*>(doc.get());
  ASSERT_TRUE(recording);
  // The document returned is the chosen library, not one for the imported file.
  EXPECT_EQ(doc->fileName(), S(library));
  ASSERT_EQ(recording->imports.size(), 1u);
  EXPECT_EQ(recording->imports[0].path, (home.path() / "paper.ris").wstring());
}

TEST_F(Routing, AFilterPickedAfterAnImportThatNeededOneImportsThroughIt) {
  pf::Ref<pf::Document> doc = open(makeLibrary("Target.ozk"));
  auto* recording = dynamic_cast<RecordingLibraryDocument*>(doc.get());
  ASSERT_TRUE(recording);
  recording->importAnswer = 0;  // nothing imported: the user is to pick a filter
  // The lookup turns a filter's name into the path of its file; no value means that the name is
  // unknown. The controller keeps this function, which reaches home through the fixture.
  dc->filterLookup = [&](const std::wstring& name) -> std::optional<std::wstring> {
    if (name == L"PubMed (NLM)") return (home.path() / "Filters/PubMed (NLM).ozf").wstring();
    return std::nullopt;
  };
  // The filter picker opens at once; cancelled, nothing more is imported.
  ExpectContentPick(agent, "Choose a Filter", nullptr);
  ASSERT_EQ(open(home.write("export.txt", "records")).get(), doc.get());
  ASSERT_EQ(recording->imports.size(), 1u);
  // The notification is handed straight to the controller's handler, without going through the
  // notification center.
  auto pick = [&](pf::Value object) {
    dc->doFilterSelectionChanged(*pf::Notification::make("FilterSelectionChanged", object));
  };
  // The lookup knows no such filter, so the waiting file is not imported again.
  pick(pf::Value("Unknown filter"));
  EXPECT_EQ(recording->imports.size(), 1u);
  // Handed again, the filter chosen in the picker reads it.
  recording->imports.clear();
  ExpectContentPick(agent, "Choose a Filter", "PubMed (NLM)");
  ASSERT_EQ(open(home.path() / "export.txt").get(), doc.get());
  // The file is handed over twice: first without a chosen filter, which again imports nothing,
  // then with the picked one. The second spec is the one that carries option 9 and the path found
  // by the lookup.
  ASSERT_EQ(recording->imports.size(), 2u);
  EXPECT_EQ(recording->imports[1].importOption, 9);
  EXPECT_EQ(recording->imports[1].path, (home.path() / "export.txt").wstring());
  EXPECT_EQ(recording->imports[1].filter, (home.path() / "Filters/PubMed (NLM).ozf").wstring());
}

TEST_F(Routing, EditorAndSpotlightDocumentsStayOutOfTheRecentList) {
  // The list is emptied first so that the count of one below speaks for the loop alone.
  dc->clearRecentDocuments();
  for (const char* type : {"Style", "Connection", "Filter", "Spotlight", "TeamDocumentType",
                           "RemoteDocumentType", LibraryDocument::kTypeName}) {
    // These are plain documents that differ in type and name only, so it is the type string that
    // decides who is listed. The type is also part of the file name, which shows which one got in.
    auto doc = pf::make<pf::Document>();
    doc->setFileName(S(home.path() / (std::string(type) + ".file")));
    doc->setFileType(type);
    dc->noteNewRecentDocument(*doc);
  }
  ASSERT_EQ(dc->recentDocumentURLs().size(), 1u);
  EXPECT_EQ(fs::path(*dc->recentDocumentURLs()[0].filePath()).filename(),
            std::string(LibraryDocument::kTypeName) + ".file");
}

TEST_F(Routing, TheControllerAnswersSpotlightRequestsWhileItLives) {
  // The handler table is shared by the whole process, so the controller made by the fixture has
  // already entered its handlers here.
  pf::ae::HandlerTable& handlers = pf::ae::Manager::shared().handlers();
  const pf::FourCC requests = pf::fourcc("OZsp");
  ASSERT_NE(handlers.find(requests, pf::fourcc("SPOT")), nullptr);
  pf::ae::Event reply;
  // A data request names its record file; without one it is refused (the served requests are
  // app/program/tests/DesktopSearchTest.cpp's).
  EXPECT_EQ(
      handlers.dispatch(pf::ae::Event(requests, pf::fourcc("SPOT"), pf::ae::Descriptor()), reply),
      pf::ae::kErrDescNotFound);
  // An INFO request is answered without a record file, so the same empty descriptor succeeds here.
  EXPECT_EQ(
      handlers.dispatch(pf::ae::Event(requests, pf::fourcc("INFO"), pf::ae::Descriptor()), reply),
      0);
  { auto second = pf::make<OZDocumentController>(); }
  // The table is looked up by event codes, not by controller. When the second controller goes, the
  // entry is gone, although the fixture's own controller still exists.
  EXPECT_EQ(handlers.find(requests, pf::fourcc("SPOT")), nullptr);
}

}  // namespace
