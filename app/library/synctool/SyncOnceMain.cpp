// refloom-sync-once: one library's sync controller run from the command line against a
// sync service (the loopback test service), as its own process, for the kill test and the
// sync benchmark. It works on the library, then runs one Sync to its end.
//
//   refloom-sync-once --library PATH --home DIR [--server URL] [--ca FILE]
//                     [--conflicts desktop|web] COMMAND...
//     --ca FILE       the certificates that may sign the service's (an https server)
//     add N TAG       N references titled "[TAG-i]", all in a new custom group "G-TAG"
//     edit N TAG      the notes of the first N references (by title) become "edited TAG"
//     delete N        moves the last N references (by title) to the trash
//     attach N        a small PDF file in the library's data folder for each of the first
//                     N references (by title)
//     sync            one run of Sync, to its end; with --conflicts, the references it
//                     leaves in conflict are then settled as the conflict dialog's Keep All
//                     Desktop or Keep All Web would, and Sync runs again; without it they
//                     stay in conflict for the library window
//     dump            one line per custom group ("@group", name), then one per reference
//                     outside the trash: title, notes and its custom groups
//
// The sync preferences live in DIR. The account is "quill@example.org", whose password is
// given in REFLOOM_SYNC_PASSWORD (kept in an in-memory keychain).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IDatabaseSync.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/ControllerAlert.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/core/Idle/IdleHandler.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/LoadEngine.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/CSyncController.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "foundation/Common/Preferences.h"
#include "pf/AppPreferences.h"
#include "pf/Keychain.h"
#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/Value.h"

namespace {

using DatabasePtr = Ovalith::CBasePtr<HVServices::IDatabase>;
using ListPtr = Ovalith::CBasePtr<HVServices::IRecordList>;
using HVServices::Fields;

constexpr char kUser[] = "quill@example.org";

// The keychain of this process only: the password comes from the environment each run.
class ProcessKeychain : public pf::Keychain {
 public:
  Status findInternetPassword(const pf::InternetPasswordItem& item,
                              pf::SecretString* password) override {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_items.find(item.server + "\n" + item.account);
    if (it == m_items.end()) return kItemNotFound;
    if (password) *password = it->second;
    return kSuccess;
  }
  Status addInternetPassword(const pf::InternetPasswordItem& item,
                             const pf::SecretString& password) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_items.emplace(item.server + "\n" + item.account, password).second) return kDuplicateItem;
    return kSuccess;
  }
  Status updateInternetPassword(const pf::InternetPasswordItem& item,
                                const pf::SecretString& password) override {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_items.find(item.server + "\n" + item.account);
    if (it == m_items.end()) return kItemNotFound;
    it->second = password;
    return kSuccess;
  }
  Status deleteInternetPassword(const pf::InternetPasswordItem& item) override {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_items.erase(item.server + "\n" + item.account) ? kSuccess : kItemNotFound;
  }

 private:
  std::mutex m_lock;
  std::map<std::string, pf::SecretString> m_items;
};

enum class ConflictSide { kLeave, kDesktop, kWeb };

// The library window, as far as the controllers ask it during a sync. Its conflict dialog
// has no one to ask: it takes the side chosen on the command line for every reference.
class SyncWindow : public pf::Object {
 public:
  SyncWindow(HVServices::IDatabase* db, ConflictSide side) : m_db(db), m_side(side) {}
  std::int64_t handleControllerMessage(const pf::Value& message) {
    const std::int64_t code = ControllerMessage::Code(message);
    const Controller::ParameterVector* p = ControllerMessage::Parameters(message);
    if (code == Controller::WindowMsg::kShowDialog && p && p->size() >= 3 &&
        (*p)[0] == Controller::DialogId::kResolveSyncConflicts)
      return keepAll(Controller::Wire::Pointer<Controller::CBaseController>((*p)[1]),
                     Controller::Wire::Pointer<HVServices::IRecordList>((*p)[2]));
    return code == Controller::SaveModifiedRecordsMsg::kCode ? 1 : 0;
  }
  const pf::MethodTable& methods() const override {
    static const auto table = pf::MethodTable::of<SyncWindow>(pf::Object::classMethods())
                                  .method(ControllerMessage::kHandleControllerMessage,
                                          &SyncWindow::handleControllerMessage);
    return table;
  }

 private:
  // As the dialog's Keep All Desktop or Keep All Web: the same requests to the controller.
  std::int64_t keepAll(Controller::CBaseController* controller, HVServices::IRecordList* records) {
    Refloom::IRecordParser* parser = GetRecordParser();
    if (m_side == ConflictSide::kLeave || !controller || !records || !parser) return 0;
    for (std::int64_t i = 0; i < records->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IString> key;
      std::int64_t recnum = 0;
      if (records->GetRecordKey(i, key.Out()) != 0 || !key ||
          m_db->GetRecordNumber(key->c_str(), &recnum) != 0)
        continue;
      Controller::ParameterVector ask{recnum};
      if (controller->Message(Controller::BusMsg::kRequestConflictRecord, &ask, false) == 0 ||
          ask.size() < 3)
        continue;  // no web version: it stays in conflict
      Ovalith::CBasePtr<Refloom::IParsedRecord> web, desktop;
      web.Attach(Controller::Wire::Pointer<Refloom::IParsedRecord>(ask[2]));
      if (m_side == ConflictSide::kWeb) {
        Controller::ParameterVector post{recnum, Controller::Wire::Word(web.get())};
        (void)controller->Message(Controller::BusMsg::kPostConflictRecord, &post, false);
        Controller::ParameterVector update{Controller::Wire::Word(web.get())};
        (void)controller->Message(Controller::BusMsg::kUpdateConflictRecord, &update, false);
      } else if (parser->OpenRecord(m_db, key->c_str(), desktop.Out()) == 0 && desktop) {
        Controller::ParameterVector post{recnum, Controller::Wire::Word(desktop.get())};
        (void)controller->Message(Controller::BusMsg::kPostConflictRecord, &post, false);
      }
    }
    return 1;
  }

  HVServices::IDatabase* m_db;
  ConflictSide m_side;
};

using LibraryController = TMacGeneralControllerImp<CLibraryController>;

struct Reference {
  std::string key;
  std::wstring title;
  std::wstring notes;
};

// The references outside the trash, by title.
std::vector<Reference> references(HVServices::IDatabase* db) {
  std::vector<Reference> out;
  ListPtr all;
  if (db->GetAllRecords(all.Out()) != 0 || !all) return out;
  std::set<std::string> trashed;
  DatabasePtr trash;
  ListPtr inTrash;
  if (db->GetTrashDatabase(Common::GetDatabaseService(), trash.Out()) == 0 && trash &&
      trash->GetAllRecords(inTrash.Out()) == 0 && inTrash)
    for (std::int64_t i = 0; i < inTrash->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IString> key;
      if (inTrash->GetRecordKey(i, key.Out()) == 0 && key) trashed.insert(key->c_str());
    }
  for (std::int64_t i = 0; i < all->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (all->GetRecordKey(i, key.Out()) != 0 || !key || trashed.count(key->c_str())) continue;
    OZRecord r;
    LoadXML(db, key->c_str(), r);
    out.push_back({key->c_str(), r.GetField(Fields::kTitle).text, r.GetField(Fields::kNotes).text});
  }
  std::sort(out.begin(), out.end(),
            [](const Reference& a, const Reference& b) { return a.title < b.title; });
  return out;
}

// The custom groups' names of each reference (by record key).
std::map<std::string, std::vector<std::string>> groupsOfReferences(HVServices::IDatabase* db) {
  std::map<std::string, std::vector<std::string>> out;
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  if (db->GetGroups(groups.Out()) != 0 || groups->GetGroupIds(3, true, ids.Out()) != 0 || !ids)
    return out;
  for (std::uint32_t i = 0; i < ids->size(); ++i) {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    Ovalith::CBasePtr<HVServices::IString> name;
    if (groups->GetGroup(ids->item(static_cast<std::int32_t>(i)), group.Out()) != 0 ||
        group->GetName(name.Out()) != 0)
      continue;
    for (std::int64_t r = 0; r < group->GetCount(); ++r) {
      Ovalith::CBasePtr<HVServices::IString> key;
      if (group->GetRecordKey(r, key.Out()) == 0) out[key->c_str()].push_back(name->c_str());
    }
  }
  for (auto& [key, names] : out)
    std::sort(names.begin(), names.end());
  return out;
}

bool addReferences(HVServices::IDatabase* db, int count, const std::string& tag) {
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (db->GetGroups(groups.Out()) != 0 ||
      groups->CreateGroup(("G-" + tag).c_str(), 3, nullptr, group.Out()) != 0)
    return false;
  for (int i = 0; i < count; ++i) {
    OZRecord r;
    const std::string title = "[" + tag + "-" + std::to_string(i) + "]";
    r.SetField(Fields::kTitle, CStyledString(pf::utf8ToWideReplacing(title).c_str()));
    r.SetField(Fields::kYear, CStyledString(L"2024"));
    const std::string key = StoreXML(db, "", r, false);
    if (key.empty() || group->AddRecordKey(key.c_str()) != 0) return false;
  }
  Ovalith::CBasePtr<HVServices::IString> id;
  return group->GetID(id.Out()) == 0 && groups->StoreGroup(id->c_str()) == 0;
}

bool editReferences(HVServices::IDatabase* db, int count, const std::string& tag) {
  const std::wstring notes = L"edited " + pf::utf8ToWideReplacing(tag);
  for (const Reference& ref : references(db)) {
    if (count-- <= 0) break;
    OZRecord r;
    LoadXML(db, ref.key.c_str(), r);
    r.SetField(Fields::kNotes, CStyledString(notes.c_str()));
    if (StoreXML(db, ref.key.c_str(), r, false).empty()) return false;
  }
  return true;
}

bool attachFiles(HVServices::IDatabase* db, int count) {
  Ovalith::CBasePtr<HVServices::IString> folder;
  if (db->GetFolderPath(0, folder.Out()) != 0 || !folder) return false;
  const std::filesystem::path data(folder->c_str());
  int n = 0;
  for (const Reference& ref : references(db)) {
    if (n >= count) break;
    const std::string name = "paper-" + std::to_string(n) + ".pdf";
    const std::filesystem::path file = data / "PDF" / std::to_string(n) / name;
    std::error_code made;
    std::filesystem::create_directories(file.parent_path(), made);
    std::ofstream out(file, std::ios::binary);
    out << "%PDF-1.4\n% " << ref.key << "\n" << std::string(20000, 'x') << "\n%%EOF\n";
    if (!out) return false;
    OZRecord r;
    LoadXML(db, ref.key.c_str(), r);
    const std::wstring link =
        L"ozdata:" + std::to_wstring(n) + L"/" + pf::utf8ToWideReplacing(name);
    r.SetField(Fields::kFileAttachments, CStyledString(link.c_str()));
    if (StoreXML(db, ref.key.c_str(), r, false).empty()) return false;
    ++n;
  }
  return n == count;
}

bool deleteReferences(HVServices::IDatabase* db, int count) {
  std::vector<Reference> all = references(db);
  ListPtr gone;
  if (Common::GetDatabaseService()->CreateRecordList(gone.Out()) != 0) return false;
  for (auto it = all.rbegin(); it != all.rend() && count > 0; ++it, --count)
    if (gone->AddRecordKey(it->key.c_str()) != 0) return false;
  return ::GetDatabaseExtension()->DeleteRecords(db, gone.get()) == 0;
}

// The custom groups' names, sorted.
std::vector<std::string> groupNames(HVServices::IDatabase* db) {
  std::vector<std::string> out;
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  if (db->GetGroups(groups.Out()) != 0 || groups->GetGroupIds(3, true, ids.Out()) != 0 || !ids)
    return out;
  for (std::uint32_t i = 0; i < ids->size(); ++i) {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    Ovalith::CBasePtr<HVServices::IString> name;
    if (groups->GetGroup(ids->item(static_cast<std::int32_t>(i)), group.Out()) == 0 &&
        group->GetName(name.Out()) == 0)
      out.push_back(name->c_str());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void dump(HVServices::IDatabase* db) {
  for (const std::string& name : groupNames(db))
    std::cout << "@group\t" << name << "\n";
  const auto groups = groupsOfReferences(db);
  for (const Reference& ref : references(db)) {
    std::cout << pf::wideToUtf8Replacing(ref.title) << "\t" << pf::wideToUtf8Replacing(ref.notes)
              << "\t";
    auto it = groups.find(ref.key);
    if (it != groups.end())
      for (std::size_t i = 0; i < it->second.size(); ++i)
        std::cout << (i ? "," : "") << it->second[i];
    std::cout << "\n";
  }
}

// The references in conflict.
ListPtr conflicts(HVServices::IDatabase* db) {
  ListPtr list;
  Ovalith::CBasePtr<Refloom::IDatabaseSync> tracking;
  Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItemCursor> items;
  if (Common::GetDatabaseService()->CreateRecordList(list.Out()) != 0 ||
      ::GetDatabaseExtension()->GetDatabaseSync(db, tracking.Out()) != 0 ||
      tracking->GetConflictItems(Refloom::IDatabaseSync::kItemReference, items.Out()) != 0)
    return list;
  for (std::uint32_t i = 0; items && i < items->GetCount(); ++i) {
    Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItem> item;
    Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItemID> id;
    Ovalith::CBasePtr<HVServices::IString> key;
    if (items->MoveTo(i) != 0 || items->GetItem(item.Out()) != 0 ||
        item->Get(id.Out(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr) != 0 ||
        !id || db->GetRecordKey(static_cast<std::int64_t>(id->GetID()), key.Out()) != 0 || !key)
      continue;
    (void)list->AddRecordKey(key->c_str());
  }
  return list;
}

// One Sync, turning the run loop and the idle tasks until the run and the runs it queued
// have ended; then, with a side chosen, the conflicts settled and Sync again. False when it
// ended with an error.
bool runSync(LibraryController& controller, CSyncController& sync, HVServices::IDatabase* db,
             ConflictSide side, double& seconds) {
  Common::Preferences::strSyncLastError = L"";
  const auto start = std::chrono::steady_clock::now();
  Controller::ParameterVector p = Controller::DoMenuItemMsg{Controller::MenuId::kSync}.Pack();
  (void)controller.Message(Controller::DoMenuItemMsg::kCode, &p, false);
  pf::RunLoop& loop = pf::Runtime::current().mainRunLoop();
  // The program's idle passes: before the loop waits, the engine's turn (the library's log
  // copied, its index merged) and then the idle tasks, the sync's steps among them.
  const pf::Ref<IdleHandler> idle = pf::make<IdleHandler>();
  const auto settle = [&] {
    while (!sync.IsIdle())
      (void)loop.runOnce(pf::RunLoop::Default, 0.05, false);
  };
  settle();
  ListPtr left = conflicts(db);
  if (side != ConflictSide::kLeave && left && left->GetCount() > 0 &&
      std::wstring(static_cast<const wchar_t*>(Common::Preferences::strSyncLastError)).empty()) {
    // The window's Resolve Conflicts: the dialog, then a run that sends the choices.
    Controller::ParameterVector v{Controller::Wire::Word(left.get()), 1};
    (void)controller.Message(Controller::BusMsg::kResolveConflicts, &v, false);
    settle();
    left = conflicts(db);
  }
  if (left && left->GetCount() > 0)
    std::cerr << "sync: " << left->GetCount() << " reference(s) left in conflict\n";
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::wstring error = static_cast<const wchar_t*>(Common::Preferences::strSyncLastError);
  if (!error.empty()) std::cerr << "sync: " << pf::wideToUtf8Replacing(error) << "\n";
  return error.empty();
}

// This process's peak memory in KB. The kernel's count of a process keeps the peak of the
// process it was started from (through fork and exec); this one is of its own image only.
double ownPeakKB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss);
}

int usage() {
  std::cerr << "usage: refloom-sync-once --library PATH --home DIR [--server URL] [--ca FILE]\n"
               "                          [--conflicts desktop|web]\n"
               "                          [add N TAG | edit N TAG | attach N | delete N | sync | "
               "dump]...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path library, home;
  std::string server, caFile;
  ConflictSide side = ConflictSide::kLeave;
  std::vector<std::string> commands;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--library" || arg == "--home" || arg == "--server" || arg == "--conflicts" ||
         arg == "--ca") &&
        i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--conflicts") {
        if (value != "desktop" && value != "web") return usage();
        side = value == "desktop" ? ConflictSide::kDesktop : ConflictSide::kWeb;
      } else if (arg == "--library")
        library = std::filesystem::absolute(value);
      else if (arg == "--home")
        home = std::filesystem::absolute(value);
      else if (arg == "--ca")
        caFile = std::filesystem::absolute(value).string();
      else
        server = value;
    } else if (arg.rfind("--", 0) == 0) {
      return usage();
    } else {
      commands.push_back(arg);
    }
  }
  if (library.empty() || home.empty() || commands.empty()) return usage();
  const char* password = std::getenv("REFLOOM_SYNC_PASSWORD");

  pf::Runtime runtime;
  (void)runtime.setService<pf::AppPreferences>(
      std::make_shared<pf::AppPreferences>(home / "prefs"));
  (void)runtime.setService<pf::Keychain>(std::make_shared<ProcessKeychain>());
  const auto loaded = Refloom::LoadEngine({});
  if (loaded != Refloom::EngineLoadResult::kLoaded &&
      loaded != Refloom::EngineLoadResult::kAlreadyLoaded) {
    std::cerr << "engine: " << Refloom::LastEngineLoadError() << "\n";
    return 1;
  }
  DatabasePtr db;
  HVServices::IDatabaseService* service = Common::GetDatabaseService();
  const bool exists = std::filesystem::exists(library);
  std::error_code made;
  std::filesystem::create_directories(library.parent_path(), made);
  const auto rc = exists ? service->OpenDatabase(library.string().c_str(), 0, db.Out())
                         : service->CreateDatabase(library.string().c_str(), 0, db.Out());
  if (rc != 0 || !db) {
    std::cerr << "library: " << library << " cannot be opened (" << rc << ")\n";
    return 1;
  }
  SyncTransportOptions transport;
  transport.downloadFolder = home / "downloads";
  transport.caFile = caFile;
  std::filesystem::create_directories(transport.downloadFolder);
  SyncTransportOptions::Install(transport);
  Common::Preferences::strSyncUserName = pf::utf8ToWideReplacing(kUser).c_str();
  if (password) Common::Preferences::strSyncPassword = pf::utf8ToWideReplacing(password).c_str();
  Common::Preferences::bSyncAutomatically = false;
  // No backup before a first sync; any other question takes its first answer.
  Controller::SetAlertPresenter([](const Controller::AlertContent& c) {
    std::cerr << "alert: " << pf::wideToUtf8Replacing(c.messageText) << "\n";
    return std::optional<std::int32_t>(
        c.messageText.find(L"compressed copy") != std::wstring::npos ? 7 : 1);
  });

  int status = 0;
  {
    auto window = pf::Ref<SyncWindow>(new SyncWindow(db.get(), side));
    LibraryController controller(window.get());
    controller.Initialize(db);
    CSyncController* sync = controller.FindSubController<CSyncController>();
    if (!sync) {
      std::cerr << "no sync controller\n";
      return 1;
    }
    if (!server.empty()) {
      const std::string url = server + "?clientid=sync-once";
      sync->Details()->SetInfo(Transfer::akServer, url.c_str());
      sync->Details()->SetInfo(Transfer::akFileAttachmentsXRPCServiceUrl, url.c_str());
    }
    for (std::size_t i = 0; i < commands.size() && status == 0; ++i) {
      const std::string& command = commands[i];
      const auto number = [&](std::size_t at) {
        return at < commands.size() ? std::atoi(commands[at].c_str()) : -1;
      };
      bool ok = false;
      if (command == "add" && i + 2 < commands.size()) {
        ok = addReferences(db.get(), number(i + 1), commands[i + 2]);
        i += 2;
      } else if (command == "edit" && i + 2 < commands.size()) {
        ok = editReferences(db.get(), number(i + 1), commands[i + 2]);
        i += 2;
      } else if (command == "attach" && i + 1 < commands.size()) {
        ok = attachFiles(db.get(), number(i + 1));
        i += 1;
      } else if (command == "delete" && i + 1 < commands.size()) {
        ok = deleteReferences(db.get(), number(i + 1));
        i += 1;
      } else if (command == "sync") {
        // The account's library is this one.
        Common::Preferences::strSyncLibraryPath = L"";
        double seconds = 0;
        ok = runSync(controller, *sync, db.get(), side, seconds);
        std::fprintf(stderr, "sync: %.3f s, peak %.1f MB\n", seconds, ownPeakKB() / 1024.0);
      } else if (command == "dump") {
        dump(db.get());
        ok = true;
      } else {
        return usage();
      }
      if (!ok) {
        std::cerr << "refloom-sync-once: " << command << " failed\n";
        status = 1;
      }
    }
  }
  Controller::SetAlertPresenter(nullptr);
  (void)db->Close();
  return status;
}
