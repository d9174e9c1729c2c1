// A library's part in the desktop's search: the markers of its "SpotLight" folder, the
// step of opening that the "SupportSpotlightPref" default chooses, the record files kept
// current, and the metadata request the search's provider sends.
#include <fstream>

#include "HVServices/IDatabase.h"
#include "HVServices/IString.h"
#include "app/program/tests/ScriptingFixture.h"
#include "app/services/Spotlight/SpotlightSupport.h"
#include "formats/requests/ProgramLink.h"
#include "formats/requests/RequestCodes.h"
#include "pf/PlistCodec.h"
#include "pf/UserDefaults.h"
#include "pf/test/TempDir.h"

namespace scripttest {
namespace {

using pf::test::Ask;

fs::path DataFolder(LibraryDocument& lib) {
  Ovalith::CBasePtr<HVServices::IString> folder;
  EXPECT_EQ(lib.getUserDatabase()->GetFolderPath(0, folder.Out()), 0);
  return fs::path(folder->c_str());
}

std::vector<std::string> Listed() {
  std::vector<std::string> lines;
  std::ifstream in(Requests::SearchableLibrariesFile());
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

TEST(SpotlightMarkers, AreSetAndClearedAsTheLibraryHasItsFiles) {
  pf::test::TempDir dir("spotlight-markers");
  const fs::path data = dir.path() / "Thesis.Data";
  fs::create_directories(data);
  const std::wstring wide = data.wstring();
  // Asking does not make the folder; the update test does, and answers false.
  EXPECT_FALSE(DatabaseHasSpotlightSupport(wide));
  EXPECT_FALSE(fs::exists(data / "SpotLight"));
  EXPECT_FALSE(ShouldUpdateSpotlightSupport(wide));
  EXPECT_TRUE(fs::is_directory(data / "SpotLight"));
  EXPECT_TRUE(fs::is_empty(data / "SpotLight"));
  // Set twice: one empty file.
  setShouldUpdateSpotlightSupport(wide, true);
  setShouldUpdateSpotlightSupport(data.string(), true);
  EXPECT_EQ(fs::file_size(data / "SpotLight" / ".support_spotlight"), 0u);
  // Without the full-information marker, clearing leaves it.
  setShouldUpdateSpotlightSupport(wide, false);
  EXPECT_TRUE(fs::exists(data / "SpotLight" / ".support_spotlight"));
  EXPECT_FALSE(ShouldUpdateSpotlightSupport(wide));
  setShouldUpdateFullInfoSpotlight(wide, true);
  EXPECT_TRUE(DatabaseHasSpotlightSupport(data.string()));
  EXPECT_TRUE(ShouldUpdateSpotlightSupport(wide));
  EXPECT_FALSE(ShouldUpdateSpotlightSupportX(wide));
  setShouldUpdateSpotlightSupportX(wide, true);
  EXPECT_TRUE(ShouldUpdateSpotlightSupportX(wide));
  setShouldUpdateSpotlightSupport(wide, false);
  EXPECT_FALSE(fs::exists(data / "SpotLight" / ".support_spotlight"));
  // A data folder that does not exist: nothing is written anywhere.
  const fs::path missing = dir.path() / "Gone.Data";
  setShouldUpdateSpotlightSupport(missing.wstring(), true);
  setShouldUpdateFullInfoSpotlight(missing.string(), true);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(SpotlightFolderPath(missing.wstring()), L"");
}

class DesktopSearch : public ScriptingTest {
 protected:
  void choose(const char* value) {
    ASSERT_TRUE(pf::UserDefaults::standard().setObject("SupportSpotlightPref",
                                                       pf::Value(std::string(value))));
  }
};

TEST_F(DesktopSearch, AtOpeningTheDefaultChoosesAlwaysAskOrNever) {
  // Never, or no choice: nothing.
  for (const char* never : {"1", ""}) {
    choose(never);
    LibraryDocument& lib = openLibrary(std::string("Never") + never + ".ozk",
                                       {MakeRecord(L"Ames, R.", L"2001", L"One")});
    EXPECT_FALSE(fs::exists(DataFolder(lib) / "SpotLight" / ".full_info_spotlight"));
  }
  // Always: every record has its file, and the library is listed for the search.
  choose("0");
  LibraryDocument& always = openLibrary("Always.ozk", {});
  const fs::path data = DataFolder(always);
  EXPECT_TRUE(fs::exists(data / "SpotLight" / ".full_info_spotlight"));
  EXPECT_TRUE(fs::exists(data / "SpotLight" / ".support_spotlight"));
  EXPECT_EQ(Listed(), std::vector<std::string>{data.string()});
  // Records added, changed and deleted keep their files current.
  EXPECT_EQ(json("create-record", {"--in", "Always"}), "null");
  LibraryDocument& withOne =
      openLibrary("Kept.ozk", {MakeRecord(L"Quillfeather, A.", L"2019", L"Tidal flats")});
  const fs::path kept = DataFolder(withOne) / "SpotLight" / "Kept.1.qs1";
  ASSERT_TRUE(fs::exists(kept));
  std::optional<pf::Value> meta = pf::PlistCodec::decode(pf::test::readFile(kept));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->dictionaryValue().at("Title").stringValue(), "Tidal flats");
  EXPECT_EQ(json("set-field", {"Title", "--record-id", id("Kept.ozk", 0), "--contents", "Salt"}),
            "\"Salt\"");
  meta = pf::PlistCodec::decode(pf::test::readFile(kept));
  EXPECT_EQ(meta->dictionaryValue().at("Title").stringValue(), "Salt");
  EXPECT_EQ(json("delete", {id("Kept.ozk", 0)}), "null");
  EXPECT_FALSE(fs::exists(kept));

  // Ask: "Not Now" leaves it out; "Yes" takes it in and asks no more.
  choose("2");
  agent
      .expect(Ask::alert().message(
          "Would you like the desktop's search to find the references of this library?"))
      .click("Not Now");
  LibraryDocument& asked = openLibrary("Asked.ozk", {MakeRecord(L"Bell, O.", L"2002", L"Two")});
  EXPECT_FALSE(fs::exists(DataFolder(asked) / "SpotLight" / ".full_info_spotlight"));
  asked.close();
  agent
      .expect(Ask::alert().message(
          "Would you like the desktop's search to find the references of this library?"))
      .click("Yes");
  pf::Ref<pf::Document> again = dc().openDocumentWithContentsOfFile_display(
      pf::String::fromUtf8((home.path() / "Asked.ozk").string()).value(), true);
  ASSERT_TRUE(again);
  auto* yes = dynamic_cast<LibraryDocument*>(again.get());
  EXPECT_TRUE(fs::exists(DataFolder(*yes) / "SpotLight" / ".support_spotlightX"));
  EXPECT_TRUE(fs::exists(DataFolder(*yes) / "SpotLight" / "Asked.1.qs1"));
  agent.verify();
}

TEST_F(DesktopSearch, TheMetadataRequestOpensTheLibraryHiddenAndAnswersItsRecord) {
  choose("1");
  LibraryDocument& lib = openLibrary("Thesis.ozk", {MakeRecord(L"", L"", L"Untitled draft"),
                                                    MakeRecord(L"Vale, Ivo", L"2018", L"Fish")});
  const fs::path data = DataFolder(lib);
  std::int64_t number = 0;
  ASSERT_EQ(lib.getUserDatabase()->GetRecordNumber(id("Thesis.ozk", 0).c_str(), &number), 0);
  const fs::path recordFile = data / "SpotLight" / ("Thesis." + std::to_string(number) + ".qs1");
  lib.close();
  runtime.driver().runUntilIdle();

  auto ask = [](const fs::path& file, pf::ae::Status* status) {
    pf::ae::Event event(Requests::kSpotlightClass, Requests::Spotlight::kMetadata,
                        pf::ae::Descriptor());
    std::string path = file.string() + std::string(1, '\0');
    event.putParam(Requests::Spotlight::kKeyFile, pf::ae::Descriptor(pf::ae::kTypeText, path));
    pf::ae::Event reply = pf::ae::Event::replyTo(event);
    *status = pf::ae::Manager::shared().handlers().dispatch(event, reply);
    return reply;
  };
  // The closed library opens, hidden, and the record's metadata comes in the reply.
  pf::ae::Status status = -1;
  pf::ae::Event reply = ask(recordFile, &status);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(reply.param(Requests::Spotlight::kKeyPropertyList));
  std::optional<pf::Value> meta =
      pf::PlistCodec::decode(*reply.param(Requests::Spotlight::kKeyPropertyList)->toText());
  ASSERT_TRUE(meta);
  // Without authors and year, the display name starts with the colon.
  EXPECT_EQ(meta->dictionaryValue().at("DisplayName").stringValue(), ": \" Untitled draft\" ");
  const std::size_t libraries = dc().documents().size();
  // The same library open already, named in other letter case: nothing more opens.
  std::string upper = recordFile.string();
  upper.replace(upper.find("Thesis.Data"), 11, "THESIS.DATA");
  (void)ask(upper, &status);
  EXPECT_EQ(dc().documents().size(), libraries);
  // A record that is not there: the reply says so and names no file.
  reply = ask(data / "SpotLight" / "Thesis.999.qs1", &status);
  EXPECT_EQ(status, Requests::Services::kFileNotFound);
  EXPECT_FALSE(reply.hasParam(Requests::Spotlight::kKeyFile));
  // Another id is answered empty.
  pf::ae::Event other(Requests::kSpotlightClass, pf::fourcc("ELSE"), pf::ae::Descriptor());
  pf::ae::Event empty = pf::ae::Event::replyTo(other);
  EXPECT_EQ(pf::ae::Manager::shared().handlers().dispatch(other, empty), 0);
}

}  // namespace
}  // namespace scripttest
