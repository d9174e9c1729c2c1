#pragma once

// Two real libraries, each in a folder of its own with its own window, library controller,
// group controller and sync controller, that sync with one account of the loopback sync
// service: the fixture of the sync controller's tests and of the tests of its parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "HVServices/IGroup.h"
#include "HVServices/IGroupSet.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IGroups.h"
#include "HVServices/IStringList.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringImp.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IDatabaseSync.h"
#include "Refloom/IDbSyncActivity.h"
#include "Refloom/IImageCollection.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IPdfCollection.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Common/SetSearch/CBinaryOperatorTerm.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/IStringListImp.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Records/OZRecordCommentsHelper.h"
#include "app/library/controllers/CSyncController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/library/controllers/sync/ISyncSettingsImp.h"
#include "app/library/controllers/sync/SyncAccountState.h"
#include "app/library/controllers/sync/SyncConflicts.h"
#include "app/library/controllers/sync/SyncCycle.h"
#include "app/library/controllers/sync/SyncGroupRules.h"
#include "app/library/controllers/sync/SyncGroups.h"
#include "app/library/tests/LibraryControllerTestSupport.h"
#include "app/references/SrcFileSink.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "app/sync/SyncUsnContainer.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/Preferences.h"
#include "pf/AppPreferences.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/ScopedService.h"

namespace synclib {

using namespace libtest;
using HVServices::Fields;
using Sync = Refloom::IDatabaseSync;
using Calls = std::vector<std::string>;

inline constexpr char kUser[] = "quill@example.org";
inline constexpr char kPassword[] = "tidewater-42";

// One library with its window, library controller and sync controller.
struct Side {
  pf::test::TempDir dir{"sync-side"};
  DatabasePtr db;
  pf::Ref<Window> window;
  std::unique_ptr<GroupController> groups;
  std::unique_ptr<LibraryBridge> controller;
  CSyncController* sync = nullptr;

  void Open(const std::string& url, bool existing = false) {
    if (existing)
      ASSERT_EQ(Common::GetDatabaseService()->OpenDatabase(
                    (dir.path() / "Library.ozk").string().c_str(), 0, db.Out()),
                0);
    else
      ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Library.ozk", db));
    window = pf::Ref<Window>(new Window);
    groups = std::make_unique<GroupController>(window.get());
    controller = std::make_unique<LibraryBridge>(window.get());
    AnswerGroupSets();
    controller->Initialize(db);
    sync = controller->FindSubController<CSyncController>();
    ASSERT_NE(sync, nullptr);
    const std::string server = url + "?clientid=test-client";
    sync->Details()->SetInfo(Transfer::akServer, server.c_str());
    sync->Details()->SetInfo(Transfer::akFileAttachmentsXRPCServiceUrl, server.c_str());
  }
  void Close() {
    controller.reset();
    groups.reset();
    if (db) (void)db->Close();
    db = nullptr;
  }
  std::string Add(const std::wstring& title) {
    OZRecord r;
    r.SetField(Fields::kTitle, CStyledString(title.c_str()));
    return StoreXML(db.get(), "", r, false);
  }
  void SetTitle(const std::string& key, const std::wstring& title) {
    SetField(key, Fields::kTitle, title);
  }
  void SetField(const std::string& key, HVServices::FieldID field, const std::wstring& text) {
    OZRecord r;
    LoadXML(db.get(), key.c_str(), r);
    r.SetField(field, CStyledString(text.c_str()));
    StoreXML(db.get(), key.c_str(), r, false);
  }
  std::wstring Field(const std::string& key, HVServices::FieldID field) {
    OZRecord r;
    LoadXML(db.get(), key.c_str(), r);
    return r.GetField(field).text;
  }
  // The key of the reference with this title; empty when there is none.
  std::string KeyOf(const std::wstring& title) {
    ListPtr all;
    EXPECT_EQ(db->GetAllRecords(all.Out()), 0);
    for (std::int64_t i = 0; all && i < all->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IString> key;
      EXPECT_EQ(all->GetRecordKey(i, key.Out()), 0);
      if (Field(key->c_str(), Fields::kTitle) == title) return key->c_str();
    }
    return {};
  }
  std::uint32_t ConflictCount() {
    Ovalith::CBasePtr<Sync::ISyncItemCursor> conflicts;
    EXPECT_EQ(Tracking()->GetConflictItems(Sync::kItemAll, conflicts.Out()), 0);
    return conflicts ? conflicts->GetCount() : 0;
  }
  // The titles of the library's references, sorted.
  std::vector<std::wstring> Titles() {
    ListPtr all;
    EXPECT_EQ(db->GetAllRecords(all.Out()), 0);
    std::vector<std::wstring> out;
    for (std::int64_t i = 0; all && i < all->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IString> key;
      EXPECT_EQ(all->GetRecordKey(i, key.Out()), 0);
      OZRecord r;
      LoadXML(db.get(), key->c_str(), r);
      out.push_back(r.GetField(Fields::kTitle).text);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  Ovalith::CBasePtr<HVServices::IGroups> Groups() {
    Ovalith::CBasePtr<HVServices::IGroups> g;
    EXPECT_EQ(db->GetGroups(g.Out()), 0);
    return g;
  }
  // The custom groups by name, with the titles of their references.
  std::map<std::string, std::vector<std::wstring>> CustomGroups() {
    std::map<std::string, std::vector<std::wstring>> out;
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    EXPECT_EQ(Groups()->GetGroupIds(3, true, ids.Out()), 0);
    for (std::uint32_t i = 0; ids && i < ids->size(); ++i) {
      Ovalith::CBasePtr<HVServices::IGroup> group;
      EXPECT_EQ(Groups()->GetGroup(ids->item(static_cast<std::int32_t>(i)), group.Out()), 0);
      Ovalith::CBasePtr<HVServices::IString> name;
      EXPECT_EQ(group->GetName(name.Out()), 0);
      auto& titles = out[name->c_str()];
      for (std::int64_t r = 0; r < group->GetCount(); ++r) {
        Ovalith::CBasePtr<HVServices::IString> key;
        EXPECT_EQ(group->GetRecordKey(r, key.Out()), 0);
        OZRecord rec;
        LoadXML(db.get(), key->c_str(), rec);
        titles.push_back(rec.GetField(Fields::kTitle).text);
      }
      std::sort(titles.begin(), titles.end());
    }
    return out;
  }
  // Stores a copy of the file in the library's data folder and links it to the reference.
  void Attach(const std::string& key, const std::filesystem::path& file, bool copy = true) {
    Ovalith::CBasePtr<Refloom::IPdfCollection> files;
    ASSERT_EQ(::GetDatabaseExtension()->GetPdfCollection(db.get(), files.Out()), 0);
    OZRecord r;
    LoadXML(db.get(), key.c_str(), r);
    Ovalith::CBasePtr<HVServices::IWideStringImp> value(HVServices::IWideStringImp::CreateInstance(
        r.GetField(Fields::kFileAttachments).text.c_str()));
    Refloom::SrcFileSink source(file.wstring());
    bool added = false;
    ASSERT_EQ(files->AddLink(&source, copy, nullptr, nullptr, value.get(), &added, nullptr), 0);
    ASSERT_TRUE(added);
    r.SetField(Fields::kFileAttachments, CStyledString(value->str().c_str()));
    StoreXML(db.get(), key.c_str(), r, false);
  }
  void SetFigure(const std::string& key, const std::filesystem::path& image) {
    Ovalith::CBasePtr<Refloom::IImageCollection> figures;
    ASSERT_EQ(::GetDatabaseExtension()->GetImageCollection(db.get(), figures.Out()), 0);
    Ovalith::CBasePtr<HVServices::IWideStringImp> figure(
        HVServices::IWideStringImp::CreateInstance(L""));
    ASSERT_EQ(figures->CaptureImage(image.wstring().c_str(), figure.get(), false), 0);
    OZRecord r;
    LoadXML(db.get(), key.c_str(), r);
    r.SetField(Fields::kFigure, CStyledString(figure->str().c_str()));
    StoreXML(db.get(), key.c_str(), r, false);
  }
  void ClearFiles(const std::string& key) {
    OZRecord r;
    LoadXML(db.get(), key.c_str(), r);
    r.SetField(Fields::kFileAttachments, CStyledString(L""));
    r.SetField(Fields::kFigure, CStyledString(L""));
    StoreXML(db.get(), key.c_str(), r, false);
  }
  // The files a reference links (their paths), and its figure's path.
  struct Files {
    std::vector<std::filesystem::path> links;
    std::filesystem::path figure;
  };
  Files FilesOf(const std::string& key) {
    struct Lister : Refloom::IPdfCollection::IGetLinkInfoSink {
      std::vector<std::filesystem::path>* out = nullptr;
      bool WriteLinkInfo(const wchar_t*, const wchar_t*) noexcept override { return true; }
      bool WriteLinkInfoEx(const wchar_t*, const wchar_t* path, bool,
                           const wchar_t*) noexcept override {
        out->emplace_back(path);
        return true;
      }
    };
    Files result;
    OZRecord r;
    LoadXML(db.get(), key.c_str(), r);
    Ovalith::CBasePtr<Refloom::IPdfCollection> files;
    Ovalith::CBasePtr<Refloom::IImageCollection> figures;
    EXPECT_EQ(::GetDatabaseExtension()->GetPdfCollection(db.get(), files.Out()), 0);
    EXPECT_EQ(::GetDatabaseExtension()->GetImageCollection(db.get(), figures.Out()), 0);
    Lister lister;
    lister.out = &result.links;
    const std::wstring links = r.GetField(Fields::kFileAttachments).text;
    if (!links.empty()) {
      EXPECT_EQ(files->ListLinks(links.c_str(), &lister, 1), 0);
    }
    const std::wstring figure = r.GetField(Fields::kFigure).text;
    if (!figure.empty()) {
      Ovalith::CBasePtr<HVServices::IWideStringImp> path(
          HVServices::IWideStringImp::CreateInstance(L""));
      EXPECT_EQ(figures->KeyToPath(figure.c_str(), path.get()), 0);
      result.figure = path->str();
    }
    return result;
  }
  // The groups pane's answers about group sets, over the library's own set store.
  void AnswerGroupSets() {
    namespace BusMsg = Controller::BusMsg;
    using Controller::Wire::Pointer;
    for (std::int64_t code :
         {BusMsg::kGroupSetQuickList, BusMsg::kGroupSetName, BusMsg::kGroupSetMembers,
          BusMsg::kRenameGroupSet, BusMsg::kAddGroupSetMember, BusMsg::kRemoveGroupSetMember,
          BusMsg::kCreateGroupSet, BusMsg::kRemoveGroupSet})
      groups->Listen(code);
    auto other = groups->onMessage;
    groups->onMessage = [this, other](std::int64_t code, ParameterVector* p) -> std::int64_t {
      const std::string* id = nullptr;
      switch (code) {
        case BusMsg::kGroupSetQuickList:
          for (const std::string& set : SetIds())
            Pointer<std::vector<std::string>>(p->at(0))->push_back(set);
          return 0;
        case BusMsg::kGroupSetName:
        case BusMsg::kGroupSetMembers:
        case BusMsg::kRenameGroupSet:
        case BusMsg::kAddGroupSetMember:
        case BusMsg::kRemoveGroupSetMember: {
          id = Pointer<const std::string>(p->at(0));
          std::string name;
          std::vector<std::string> members;
          if (!ReadSet(*id, name, members)) return 1;
          if (code == BusMsg::kGroupSetName)
            *Pointer<std::wstring>(p->at(1)) = pf::utf8ToWideReplacing(name);
          else if (code == BusMsg::kGroupSetMembers)
            *Pointer<std::vector<std::string>>(p->at(1)) = members;
          else if (code == BusMsg::kRenameGroupSet)
            return WriteSet(*id, pf::wideToUtf8Replacing(*Pointer<const std::wstring>(p->at(1))),
                            members)
                           .empty()
                       ? 1
                       : 0;
          else if (code == BusMsg::kAddGroupSetMember)
            return MoveIntoSet(*id, Pointer<const char>(p->at(1))) ? 0 : 1;
          else
            return TakeOutOfSet(*id, Pointer<const char>(p->at(1))) ? 0 : 1;
          return 0;
        }
        case BusMsg::kCreateGroupSet: {
          std::string made =
              WriteSet("", pf::wideToUtf8Replacing(*Pointer<const std::wstring>(p->at(0))), {});
          *Pointer<std::string>(p->at(2)) = made;
          return made.empty() ? 1 : 0;
        }
        case BusMsg::kRemoveGroupSet:
          return Sets()->DeleteGroupSet(Pointer<const char>(p->at(0))) == 0 ? 0 : 1;
        default:
          return other ? other(code, p) : 1;
      }
    };
  }
  Ovalith::CBasePtr<HVServices::IGroupSets> Sets() {
    Ovalith::CBasePtr<HVServices::IGroupSets> sets;
    EXPECT_EQ(Groups()->GetGroupSets(sets.Out()), 0);
    return sets;
  }
  std::vector<std::string> SetIds() {
    std::vector<std::string> out;
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    EXPECT_EQ(Sets()->GetGroupSetIds(ids.Out()), 0);
    for (std::uint32_t i = 0; ids && i < ids->size(); ++i)
      out.emplace_back(ids->item(static_cast<std::int32_t>(i)));
    return out;
  }
  bool ReadSet(const std::string& id, std::string& name, std::vector<std::string>& members) {
    Ovalith::CBasePtr<HVServices::IGroupSet> set;
    Ovalith::CBasePtr<HVServices::IString> text;
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    if (Sets()->OpenGroupSet(id.c_str(), set.Out()) != 0 || !set || set->GetName(text.Out()) != 0 ||
        set->GetGroupIds(ids.Out()) != 0)
      return false;
    name = text->c_str();
    members.clear();
    for (std::uint32_t i = 0; ids && i < ids->size(); ++i)
      members.emplace_back(ids->item(static_cast<std::int32_t>(i)));
    return true;
  }
  // Writes a set (a new one for an empty id); its id, empty when the store refuses.
  std::string WriteSet(const std::string& id, const std::string& name,
                       const std::vector<std::string>& members) {
    Ovalith::CBasePtr<HVServices::IStringListImp> list(
        HVServices::IStringListImp::CreateInstance());
    for (const std::string& member : members)
      list->push_back(member.c_str());
    Ovalith::CBasePtr<HVServices::IString> written;
    if (Sets()->WriteGroupSet(id.empty() ? nullptr : id.c_str(), name.c_str(), list.get(),
                              written.Out()) != 0)
      return {};
    return id.empty() && written ? written->c_str() : id;
  }
  // As the pane does: a group leaves the set it was in and joins the end of another.
  bool MoveIntoSet(const std::string& target, const std::string& groupId) {
    for (const std::string& set : SetIds()) {
      std::string name;
      std::vector<std::string> members;
      if (!ReadSet(set, name, members)) return false;
      const auto was = std::find(members.begin(), members.end(), groupId);
      if (was == members.end()) continue;
      members.erase(was);
      if (WriteSet(set, name, members).empty()) return false;
    }
    std::string name;
    std::vector<std::string> members;
    if (!ReadSet(target, name, members)) return false;
    members.push_back(groupId);
    return !WriteSet(target, name, members).empty();
  }
  // As the pane does: the group leaves the set and stays in the library.
  bool TakeOutOfSet(const std::string& set, const std::string& groupId) {
    std::string name;
    std::vector<std::string> members;
    if (!ReadSet(set, name, members)) return false;
    const auto was = std::find(members.begin(), members.end(), groupId);
    if (was == members.end()) return false;
    members.erase(was);
    return !WriteSet(set, name, members).empty();
  }
  // The sets by name, with the names of their groups in order.
  std::map<std::string, std::vector<std::string>> SetsByName() {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& set : SetIds()) {
      std::string name;
      std::vector<std::string> members;
      EXPECT_TRUE(ReadSet(set, name, members));
      auto& names = out[name];
      for (const std::string& member : members)
        names.push_back(GroupName(member));
    }
    return out;
  }
  std::string MakeGroup(const char* name, std::int32_t kind, const char* rule = nullptr,
                        const std::string& text = {}) {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    EXPECT_EQ(Groups()->CreateGroup(name, kind, nullptr, group.Out()), 0);
    Ovalith::CBasePtr<HVServices::IString> id;
    EXPECT_EQ(group->GetID(id.Out()), 0);
    if (rule) {
      EXPECT_EQ(group->SetProperty(rule, text.c_str()), 0);
    }
    EXPECT_EQ(Groups()->StoreGroup(id->c_str()), 0);
    return id->c_str();
  }
  std::string GroupName(const std::string& id) {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    Ovalith::CBasePtr<HVServices::IString> name;
    if (Groups()->GetGroup(id.c_str(), group.Out()) != 0 || group->GetName(name.Out()) != 0)
      return {};
    return name->c_str();
  }
  // The id of the one group of that name; empty when there is none or more than one.
  std::string GroupId(const char* name) {
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    EXPECT_EQ(Groups()->GetGroupIdsByName(name, 0, ids.Out()), 0);
    return ids && ids->size() == 1 ? ids->item(0) : std::string();
  }
  // The group's kind and its rule property; kind 0 when there is no such group.
  std::pair<std::int32_t, std::string> Rule(const char* name, const char* rule) {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    const std::string id = GroupId(name);
    if (id.empty() || Groups()->GetGroup(id.c_str(), group.Out()) != 0) return {0, ""};
    std::int32_t kind = 0;
    EXPECT_EQ(group->GetType(&kind), 0);
    Ovalith::CBasePtr<HVServices::IString> value;
    if (group->GetProperty(rule, value.Out()) != 0 || !value) return {kind, "(none)"};
    return {kind, value->c_str()};
  }
  Ovalith::CBasePtr<Sync> Tracking() {
    Ovalith::CBasePtr<Sync> s;
    EXPECT_EQ(::GetDatabaseExtension()->GetDatabaseSync(db.get(), s.Out()), 0);
    return s;
  }
};

// Hears the end of one step of web calls in place of the run's cycle, so that a test can
// drive one part's call on its own.
struct StepEnd : ISyncSink {
  bool complete = false;
  std::optional<Transfer::error> error;
  void OnTaskComplete() override { complete = true; }
  bool OnTaskError(Transfer::error code) override {
    error = code;
    return true;
  }
};

class SyncControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"})
      env.set(name, nullptr);
    SyncTransportOptions transport;
    transport.downloadFolder = downloads.path();
    SyncTransportOptions::Install(transport);
    service.WithAccount([this](SyncTestService::SyncTestAccount& account) {
      if (!account.FindUser(kUser)) account.AddUser(kUser, kPassword, "uid-quill", "Quill Marsh");
      account.FindUser(kUser)->password = kPassword;
      libraryId = account.FindUser(kUser)->uid;
    });
    Common::Preferences::strSyncUserName = pf::utf8ToWideReplacing(kUser).c_str();
    Common::Preferences::strSyncPassword = pf::utf8ToWideReplacing(kPassword).c_str();
    Common::Preferences::bSyncAutomatically = false;
    Controller::SetAlertPresenter([this](const Controller::AlertContent& c) {
      alerts.push_back(c.messageText);
      if (answers.empty()) return std::optional<std::int32_t>(7);  // No: no backup
      const std::int32_t answer = answers.front();
      answers.pop_front();
      return std::optional<std::int32_t>(answer);
    });
  }
  void TearDown() override {
    a.Close();
    b.Close();
    Controller::SetAlertPresenter(nullptr);
    Common::Preferences::strSyncUserName = L"";
    Common::Preferences::strSyncPassword = L"";
    Common::Preferences::strSyncLibraryPath = L"";
    Common::Preferences::strSyncLibraryID = L"";
    Common::Preferences::strSyncLastError = L"";
  }

  // Runs Sync on one side (which becomes the account's library) until the run and the
  // runs it queued have ended; the calls it made, by wire name.
  Calls Run(Side& side) {
    Common::Preferences::strSyncLibraryPath = L"";
    service.ClearJournal();
    ParameterVector p = Controller::DoMenuItemMsg{Controller::MenuId::kSync}.Pack();
    (void)side.groups->Message(Controller::DoMenuItemMsg::kCode, &p, false);
    Settle(side);
    return Functions();
  }
  void Settle(Side& side) {
    // Idle turns, and the calls' answers as they arrive from the service's threads.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!side.sync->IsIdle() && std::chrono::steady_clock::now() < until) {
      (void)CIdleTaskManager::Instance().DoIdleTasks();
      runtime.driver().runFor(0.002);
    }
    EXPECT_TRUE(side.sync->IsIdle());
  }
  // Waits, off the main loop, until `done` holds (the service's threads answer meanwhile);
  // false if it does not within 20 s, a safety net only: what is waited for must come.
  static bool WaitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
      if (std::chrono::steady_clock::now() >= until)
        return false;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  // Runs one call of a part on the side's session (started by `start`, which answers whether
  // it started one) to its end; true when it ended well. The cycle hears nothing of it.
  bool Step(Side& side, const std::function<bool()>& start) {
    StepEnd end;
    CSyncTask& task = side.sync->Session().Task();
    task.Initialize(&end);
    const bool started = start();
    bool ended = started && runtime.driver().runUntil(
                                [&] { return end.complete || end.error.has_value(); }, 60);
    task.Initialize(&side.sync->Cycle());
    EXPECT_TRUE(!started || ended) << "the call did not end";
    return started && end.complete;
  }
  // The account's credentials in the side's bag, as a run puts them there.
  void Credentials(Side& side) {
    ASSERT_EQ(
        side.sync->Details()->SetInfo(Transfer::kUser, pf::utf8ToWideReplacing(kUser).c_str()), 0);
    ASSERT_EQ(side.sync->Details()->SetInfo(Transfer::kPassword,
                                            pf::utf8ToWideReplacing(kPassword).c_str()),
              0);
  }
  Calls Functions() {
    Calls out;
    for (const auto& entry : service.Journal())
      for (const std::string& f : entry.functions)
        out.push_back(f);
    return out;
  }
  std::vector<std::size_t> FunctionCounts(const std::string& name) {
    std::vector<std::size_t> out;
    for (const auto& entry : service.Journal())
      if (!entry.functions.empty() && entry.functions.front() == name)
        out.push_back(entry.functions.size());
    return out;
  }

  pf::test::TestRuntime runtime;
  pf::test::TempDir home{"sync-prefs"};
  pf::test::ScopedPreferences prefs{home.path() / "prefs"};
  pf::test::MemoryKeychain::Installed keychain;
  pf::test::ScopedEnv env;
  pf::test::TempDir downloads{"sync-downloads"};
  SyncTestService::Service service;
  Side a, b;
  std::string libraryId;  // the account's library on the service
  std::deque<std::int32_t> answers;
  std::vector<std::wstring> alerts;
};

}  // namespace synclib
