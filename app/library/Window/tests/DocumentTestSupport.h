#pragma once

// What the document controller's tests share: a library document that records the
// imports and edits asked of it, an application delegate that answers the shared-library
// question, a fixture with the real engine and a scripted user agent.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/content/Window/ContentManagerConntroller.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/core/Window/Services/LibraryDocumentRequests.h"
#include "app/library/ImportSpec.h"
#include "app/library/Window/Dialogs/NewLibraryPanel.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/OZDocumentController.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "engine/testsupport/ConversionSupport.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/TextConversion.h"
#include "pf/test/Ask.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/NibRegistry.h"

namespace documenttest {

namespace fs = std::filesystem;

inline pf::String S(const fs::path& p) {
  return pf::String::literal(p.string());
}

// The picker of content files that the next step opens (its title names the kind),
// answered as a user would: the row of that name chosen, or Cancel without a name.
// `meanwhile` runs while it is open.
inline void ExpectContentPick(pf::test::ScriptedUserAgent& agent, const char* title,
                              const char* name, std::function<void()> meanwhile = {}) {
  agent.expect(pf::test::Ask::modalWindow(ContentManagerConntroller::kNibName).title(title))
      .during([name, meanwhile] {
        pf::Window* w = pf::Application::shared().modalWindow();
        auto* picker =
            w ? dynamic_cast<ContentManagerConntroller*>(w->windowController()) : nullptr;
        ASSERT_TRUE(picker);
        if (meanwhile) meanwhile();
        if (name) picker->selectItems({pf::utf8ToWideReplacing(name)});
      })
      .click(name ? "Choose" : "Cancel");
}

inline const fs::path& kLegacyGenerator = conversion_test::kGenerator;

// A library document that records what the document controller asks of the window.
class RecordingLibraryDocument : public LibraryDocument {
 public:
  std::int64_t DoImport(Controller::ImportSpec* spec) override {
    imports.push_back(*spec);
    // Nothing imported stands for a file that could not be read as asked.
    spec->unreadable = importAnswer == 0;
    return importAnswer;
  }
  void editReferences(HVServices::IRecordList* records) override { edited = keysOf(records); }
  void editPenwiseReferences(HVServices::IRecordList* records) override {
    penwiseEdited = keysOf(records);
  }
  void displayRecordList_selectedRecordList(HVServices::IRecordList* records,
                                            HVServices::IRecordList* selected) override {
    displayed = keysOf(records);
    displayedSelection = keysOf(selected);
  }
  Ovalith::CBasePtr<HVServices::IRecordList> GetSelectedRecordList() override { return selection; }

  static std::vector<std::string> keysOf(HVServices::IRecordList* records) {
    std::vector<std::string> keys;
    for (std::int64_t i = 0; records && i < records->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IString> key;
      if (records->GetRecordKey(i, key.Out()) == 0) keys.push_back(key->c_str());
    }
    return keys;
  }

  std::vector<Controller::ImportSpec> imports;
  std::vector<std::string> edited, penwiseEdited, displayed, displayedSelection;
  Ovalith::CBasePtr<HVServices::IRecordList> selection;
  std::int64_t importAnswer = 1;
};

// The application delegate as far as the document controller asks it: the shared-library
// list (message BusMsg::kSharedLibraryOwner) and closing the set-up window.
class FakeAppDelegate : public pf::Object {
 public:
  std::int64_t handleControllerMessage(const pf::Value& message) {
    const std::int64_t code = ControllerMessage::Code(message);
    codes.push_back(code);
    Controller::ParameterVector* params = ControllerMessage::Parameters(message);
    if (code != Controller::SharedLibraryOwnerMsg::kCode) return 0;
    auto request = Controller::SharedLibraryOwnerMsg::Unpack(params);
    if (!request) return 0;
    auto it = sharedLibraries.find(*request->libraryId);
    if (it == sharedLibraries.end()) return 0;
    *request->owner = it->second;
    return 1;
  }
  void closeLibrarySetupWindow() { ++setupWindowClosed; }

  const pf::MethodTable& methods() const override { return classMethods(); }
  static const pf::MethodTable& classMethods() {
    static const auto t =
        pf::MethodTable::of<FakeAppDelegate>(pf::Object::classMethods())
            .action("closeLibrarySetupWindow", &FakeAppDelegate::closeLibrarySetupWindow)
            .method(ControllerMessage::kHandleControllerMessage,
                    &FakeAppDelegate::handleControllerMessage);
    return t;
  }

  std::map<std::wstring, std::wstring> sharedLibraries;
  std::vector<std::int64_t> codes;
  int setupWindowClosed = 0;
};

inline std::int32_t OpenLibraryCount() {
  Ovalith::CBasePtr<HVServices::IDatabaseList> list;
  if (GetDatabaseService()->GetDatabaseList(list.Out()) != 0 || !list) return -1;
  return list->GetCount();
}

// Adds a record with a title to a closed library; its record number, 0 on failure.
inline std::int64_t AddRecord(const fs::path& library, const std::wstring& title) {
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  if (GetDatabaseService()->OpenDatabase(library.c_str(), 0, db.Out()) != 0) return 0;
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  if (GetRecordParser()->NewRecord(db.get(), record.Out()) != 0) return 0;
  HVServices::IFormatServiceCallback::TextAttributes plain;
  (void)record->SetReferenceType(17);
  (void)record->BeginField(3);
  (void)record->AddFieldText(3, title.c_str(), plain);
  (void)record->EndField(3);
  Ovalith::CBasePtr<HVServices::IString> key;
  std::int64_t number = 0;
  if (record->Save(0, key.Out()) == 0 && key) (void)db->GetRecordNumber(key->c_str(), &number);
  record.reset();
  (void)db->Close();
  return number;
}

// The format generation of a library file as the engine tells it; -1 when it cannot.
inline std::int32_t Generation(const fs::path& library) {
  bool classified = false;
  std::int32_t generation = -1;
  if (GetDatabaseExtension()->GetLibraryState(library.c_str(), &classified, &generation) != 0 ||
      !classified)
    return -1;
  return generation;
}

// A library of an older generation with two records and an attachment.
inline bool MakeOldLibrary(const fs::path& path, int generation) {
  conversion_test::LegacySpec spec;
  spec.path = path;
  spec.generation = generation;
  conversion_test::LegacyRecord a;
  a.id = 1;
  a.fields = {{HVServices::Fields::kTitle, "First paper"},
              {HVServices::Fields::kFileAttachments,
               generation < 5 ? "internal-pdf://a.pdf" : "internal-pdf://1/a.pdf"}};
  conversion_test::LegacyRecord b;
  b.id = 2;
  b.fields = {{HVServices::Fields::kTitle, "Second paper"}};
  spec.records = {a, b};
  spec.files = {{generation < 5 ? "PDF/a.pdf" : "PDF/1/a.pdf", "attached"}};
  return conversion_test::writeLegacyLibrary(kLegacyGenerator, spec);
}

class DocumentControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    gLaunchIsDone = true;
    NewLibraryPanel::registerNibs(pf::NibRegistry::shared());
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<RecordingLibraryDocument>());
                              }});
    ASSERT_TRUE(pf::DocumentController::install(dc));
    pf::Application::shared().setDelegate(delegate.get());
  }
  void TearDown() override {
    for (auto& doc : std::vector<pf::Ref<pf::Document>>(dc->documents()))
      doc->close();
    gLaunchIsDone = false;
  }
  pf::Ref<pf::Document> open(const fs::path& path, bool display = true) {
    return dc->openDocumentWithContentsOfFile_display(S(path), display);
  }
  fs::path makeLibrary(const std::string& name) {
    const fs::path path = home.path() / name;
    EXPECT_TRUE(apptest::MakeLibrary(path)) << path;
    return path;
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::Ref<OZDocumentController> dc = pf::make<OZDocumentController>();
  pf::Ref<FakeAppDelegate> delegate = pf::make<FakeAppDelegate>();
};

// A journal article with its author, year and title.
inline OZRecord MakeRecord(const std::wstring& author, const std::wstring& year,
                           const std::wstring& title) {
  OZRecord record;
  record.SetReferenceType(17);
  record.SetField(HVServices::Fields::kAuthor, CStyledString(author.c_str()));
  record.SetField(HVServices::Fields::kYear, CStyledString(year.c_str()));
  record.SetField(HVServices::Fields::kTitle, CStyledString(title.c_str()));
  return record;
}

// Stores the records through the library document, as its windows do; their ids, in order.
inline std::vector<std::string> StoreRecords(LibraryDocument& library,
                                             std::vector<OZRecord> records) {
  std::vector<std::string> ids;
  for (OZRecord& record : records)
    ids.push_back(library.writeRecord_record_updateTerms_permitPdfIndexProgressDlg("", &record,
                                                                                   false, false));
  return ids;
}

}  // namespace documenttest
