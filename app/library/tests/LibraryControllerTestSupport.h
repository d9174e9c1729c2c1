#pragma once

// A library window stand-in for the library controller tests: the window-side
// owner that answers the window messages, a group controller on the same bus,
// scripted alerts and recorded URLs, over a real library in a temporary folder.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringImp.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ControllerAlert.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/ControllerURL.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/core/StubController.h"
#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Value.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace libtest {

using Controller::ParameterVector;
using DatabasePtr = Ovalith::CBasePtr<HVServices::IDatabase>;
using ListPtr = Ovalith::CBasePtr<HVServices::IRecordList>;

inline std::int64_t addr(const void* p) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

// The library window: answers the window messages the controllers send.
class Window : public pf::Object {
 public:
  ListPtr shown;
  ListPtr selected;
  std::string singleSelectedKey;  // answered to SelectedRecordIdMsg when not empty
  DatabasePtr anotherLibrary;     // answered to RequestAnotherLibraryMsg
  std::vector<std::int64_t> dialogs;
  std::vector<std::int64_t> dialogOwners;  // the controller that asked for each dialog
  std::vector<std::int64_t> codes;
  struct Display {
    ListPtr shown, selection;
    bool sort = false;
  };
  std::vector<Display> displays;
  struct Attached {
    std::string key;
    std::wstring path;
    bool copy = false;
  };
  std::vector<Attached> attached;  // AppendAttachmentMsg
  // Runs a dialog in the test's place: its parameters as the window gets them; the answer.
  std::function<std::int64_t(Controller::ParameterVector&)> runDialog;
  // Hears every message as it comes, before the window answers it.
  std::function<void(std::int64_t, Controller::ParameterVector*)> heard;

  std::int64_t handleControllerMessage(const pf::Value& message) {
    using namespace Controller;
    const std::int64_t code = ControllerMessage::Code(message);
    ParameterVector* p = ControllerMessage::Parameters(message);
    codes.push_back(code);
    if (heard) heard(code, p);
    switch (code) {
      case WindowSelectedListMsg::kCode:
        if (!selected || !p) return 0;
        WindowSelectedListMsg::Answer(*p, selected);
        return 1;
      case WindowShowingListMsg::kCode:
        if (!shown || !p) return 0;
        WindowShowingListMsg::Answer(*p, shown);
        return 1;
      case WindowMsg::kSelectedCount:
        return selected ? selected->GetCount() : 0;
      case RequestAnotherLibraryMsg::kCode:
        if (!anotherLibrary || !p) return 0;
        RequestAnotherLibraryMsg::Answer(*p, anotherLibrary);
        return 1;
      case ShowDialogMsg::kCode: {
        auto request = ShowDialogMsg::Unpack(p);
        dialogs.push_back(request ? request->dialog : -1);
        dialogOwners.push_back(p && p->size() > 1 ? p->back() : 0);
        return runDialog && p ? runDialog(*p) : 1;
      }
      case SelectedRecordIdMsg::kCode: {
        if (singleSelectedKey.empty() || !p) return 0;
        Ovalith::CBasePtr<HVServices::IString> key(
            HVServices::IStringImp::CreateInstance(singleSelectedKey.c_str()));
        SelectedRecordIdMsg::Answer(*p, key);
        return 1;
      }
      case DisplayListMsg::kCode: {
        auto request = DisplayListMsg::Unpack(p);
        if (!request) return 0;
        displays.push_back({ListPtr(request->list), ListPtr(request->selection), request->sort});
        return 1;
      }
      case SaveModifiedRecordsMsg::kCode:
        return 1;
      case AppendAttachmentMsg::kCode: {
        auto request = AppendAttachmentMsg::Unpack(p);
        if (!request) return 0;
        attached.push_back({*request->recordId, *request->path, request->copyToPdfFolder});
        return 1;
      }
      default:
        return 0;
    }
  }

  const pf::MethodTable& methods() const override {
    static const auto table =
        pf::MethodTable::of<Window>(pf::Object::classMethods())
            .method(ControllerMessage::kHandleControllerMessage, &Window::handleControllerMessage);
    return table;
  }
};

// The group controller of the window, as far as the library controller asks it.
class GroupController : public TMacGeneralControllerImp<apptest::StubController<>> {
 public:
  explicit GroupController(pf::Object* owner) : TMacGeneralControllerImp(owner) {
    using namespace Controller;
    for (std::int64_t code :
         {DisplayedGroupMsg::kCode, PostAutoGroupMsg::kCode, RefreshPartsMsg::kCode,
          BusMsg::kIsReadOnlyActive, RecordsTrashedMsg::kCode, RecordsAddedMsg::kCode})
      Listen(code);
    onMessage = [this](std::int64_t code, ParameterVector* p) -> std::int64_t {
      if (code == DisplayedGroupMsg::kCode) {
        DisplayedGroupMsg::Answer(*p, setCode, groupId, addr(this));
        return 1;
      }
      if (code == PostAutoGroupMsg::kCode) {
        auto request = PostAutoGroupMsg::Unpack(p);
        autoGroups.push_back({*request->name, request->records->GetCount()});
        return 1;
      }
      if (code == BusMsg::kIsReadOnlyActive) return readOnlyGroup ? 1 : 0;
      return 1;
    };
  }
  std::int64_t setCode = 3;
  std::int64_t groupId = 100;
  bool readOnlyGroup = false;
  std::vector<std::pair<std::wstring, std::int64_t>> autoGroups;

  void ShowTrash() {
    setCode = Controller::GroupSetPart::kAutomatic;
    groupId = Controller::DisplayedGroupMsg::kTrashGroup;
  }
  void ShowOnline() {
    setCode = Controller::GroupSetPart::kOnlineSearch;
    groupId = 1;
  }
};

using LibraryBridge = TMacGeneralControllerImp<CLibraryController>;

// A library with a window, its library controller and group controller.
class LibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Library.ozk", db));
    window = pf::Ref<Window>(new Window);
    groups = std::make_unique<GroupController>(window.get());
    controller = std::make_unique<LibraryBridge>(window.get());
    controller->Initialize(db);
    Controller::SetAlertPresenter([this](const Controller::AlertContent& c) {
      alerts.push_back(c.messageText +
                       (c.informativeText.empty() ? L"" : L"\r\r" + c.informativeText));
      if (answers.empty()) return std::optional<std::int32_t>(1);
      const std::int32_t a = answers.front();
      answers.pop_front();
      return std::optional<std::int32_t>(a);
    });
    SetControllerURLLauncher([this](const std::wstring& url) { urls.push_back(url); });
  }
  void TearDown() override {
    Controller::SetAlertPresenter(nullptr);
    SetControllerURLLauncher(nullptr);
    controller.reset();
    groups.reset();
  }

  std::string Add(std::map<HVServices::FieldID, std::wstring> fields,
                  HVServices::ReferenceTypeID type = 0, HVServices::IDatabase* into = nullptr) {
    OZRecord r;
    if (type) r.SetReferenceType(type);
    for (auto& [id, text] : fields)
      r.SetField(id, CStyledString(text.c_str()));
    return StoreXML(into ? into : db.get(), "", r, false);
  }
  std::wstring Field(const std::string& key, HVServices::FieldID id) {
    OZRecord r;
    LoadXML(db.get(), key.c_str(), r);
    return r.GetField(id).text;
  }
  ListPtr List(const std::vector<std::string>& keys) {
    ListPtr list;
    EXPECT_EQ(Common::GetDatabaseService()->CreateRecordList(list.Out()), 0);
    for (auto& k : keys)
      EXPECT_EQ(list->AddRecordKey(k.c_str()), 0);
    return list;
  }
  ListPtr All(HVServices::IDatabase* d) {
    ListPtr list;
    EXPECT_EQ(d->GetAllRecords(list.Out()), 0);
    return list;
  }
  void Show(const std::vector<std::string>& keys) { window->shown = List(keys); }
  void Select(const std::vector<std::string>& keys) { window->selected = List(keys); }
  std::int64_t Broadcast(std::int64_t code, ParameterVector* p = nullptr) {
    return groups->Message(code, p, false);
  }
  std::int64_t RunMenu(std::int64_t id) {
    ParameterVector p = Controller::DoMenuItemMsg{id}.Pack();
    return Broadcast(Controller::DoMenuItemMsg::kCode, &p);
  }
  bool Enabled(std::int64_t id) {
    std::wstring title;
    std::int64_t code = -1;
    return controller->IsMenuEnabled(id, true, title, code);
  }

  pf::test::TestRuntime runtime;
  pf::test::TempDir dir{"library-controller"};
  DatabasePtr db;
  pf::Ref<Window> window;
  std::unique_ptr<GroupController> groups;
  std::unique_ptr<LibraryBridge> controller;
  std::deque<std::int32_t> answers;
  std::vector<std::wstring> alerts;
  std::vector<std::wstring> urls;
};

}  // namespace libtest
