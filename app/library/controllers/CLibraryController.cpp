/*
 * Ties one library database to its sub-controllers, its transfer settings and the bus messages
 * through which the parts of the program reach each other. Initialize has to follow construction:
 * it stores the database, registers for notifications and messages, prepares the settings and only
 * then starts the sub-controllers on the same database. Menu commands, row conversions and
 * questions about the current state go out through send, and the yes-or-no questions take an
 * answer above zero as yes. The property and state helpers ask the engine's extension instead and
 * turn a missing service, a failed call or an exception into false.
 */
#include "app/library/controllers/CLibraryController.h"

#include <set>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "Refloom/IDatabaseSync.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Controllers/ILibrarySettingsImp.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/TSubControllerImp.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationHelper.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CChangeMoveFieldsController.h"
#include "app/library/controllers/CChangeTextController.h"
#include "app/library/controllers/CFindDuplicatesController.h"
#include "app/library/controllers/CImportController.h"
#include "app/library/controllers/CRecordUpdateController.h"
#include "app/library/controllers/CRetractionController.h"
#include "app/library/controllers/CSummaryController.h"
#include "app/library/controllers/CSyncController.h"
#include "app/library/controllers/LibrarySyncServices.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

using namespace Controller;

namespace {

// Builds the sub-controller as a TSubControllerImp around X that knows its owner, but returns it
// as a pointer to X. It is therefore deleted through a base class, which needs a virtual
// destructor there.
template <class X>
std::unique_ptr<X> makeSub(CLibraryController* owner) {
  return std::make_unique<TSubControllerImp<X, CLibraryController>>(owner);
}

// The library controllers alive now: a drag names its source controller by
// address, and only a live one may be asked for the dragged references.
std::set<const CLibraryController*>& liveControllers() {
  // Created on first use, so it is ready however early the first controller is constructed.
  static std::set<const CLibraryController*> live;
  return live;
}

}  // namespace

CLibraryController::CLibraryController() {
  // Entered before Initialize runs, so being live does not mean that a controller has a database
  // yet.
  liveControllers().insert(this);
}

bool CLibraryController::IsLiveController(const CLibraryController* controller) {
  // Only the address is compared and nothing is read through it, so a pointer to a destroyed
  // controller may be passed. Null is never in the set and gives false.
  return liveControllers().count(controller) != 0;
}

CLibraryController::~CLibraryController() {
  // Removed first, so that a drag naming this controller is refused while the teardown runs. The
  // sub-controllers then go from last to first, the reverse of their start, while the database and
  // settings they were started with are still held.
  liveControllers().erase(this);
  while (!m_subControllers.empty())
    m_subControllers.pop_back();
  m_pTransferDetails = nullptr;
  m_pTrash = nullptr;
  m_pDatabase = nullptr;
}

void CLibraryController::Initialize(const DatabasePtr& database) {
  m_pDatabase = database.get();
  // Without a database nothing is registered and no sub-controller exists.
  if (!m_pDatabase) return;
  _obtain_current_trash();
  Common::CDatabaseNotificationHelper::RegisterClient(m_pDatabase.get(), this);
  // Only table entries marked as listened are subscribed to.
  for (const MessageHandler& handler : MessageHandlers())
    if (handler.listened) Listen(handler.code);
  try {
    // Settings that cannot be made do not stop the library from opening: the pointer stays null
    // and _is_team_library then answers false.
    m_pTransferDetails = LibrarySyncServices::Current().init_settings();
  } catch (...) {
    Common::LogCaught();
    m_pTransferDetails = nullptr;
  }
  if (m_pTransferDetails) {
    // The pointer travels as void*, so whoever reads it back must cast it to the very type
    // AsBaseController returns; another base class could lie at a different address.
    m_pTransferDetails->SetInfo(Transfer::kProxy, static_cast<void*>(AsBaseController()));
    std::string guid;
    if (_get_database_property(DatabaseProperty::kSharedLibraryId, guid))
      m_pTransferDetails->SetInfo(Transfer::akTeamGuid, guid.c_str());
  }
  // Last, because the sub-controllers may turn to their owner as soon as they start, and its trash
  // and settings should be in place by then.
  _init_subcontrollers();
}

void CLibraryController::_obtain_current_trash() {
  HVServices::IDatabaseService* service = Common::GetDatabaseService();
  if (!service || !m_pDatabase) return;
  // The service is held by a counted pointer for the length of the call. The result is ignored, so
  // code using m_pTrash must allow for null.
  Ovalith::CBasePtr<HVServices::IDatabaseService> held(service);
  (void)m_pDatabase->GetTrashDatabase(held.get(), m_pTrash.Out());
}

void CLibraryController::_init_subcontrollers() {
  // Each starts listening as it joins, in this order.
  const auto add = [this](auto sub) {
    // Initialize has to come before the move, which leaves sub empty.
    sub->Initialize(m_pDatabase);
    m_subControllers.push_back(std::move(sub));
  };
  add(makeSub<CChangeMoveFieldsController>(this));
  add(makeSub<CChangeTextController>(this));
  add(makeSub<Controller::CFindDuplicatesController>(this));
  // The reference-update controller is the window's import controller as well.
  add(makeSub<Controller::CRecordUpdateController>(this));
  add(makeSub<CSummaryController>(this));
  add(makeSub<CRetractionController>(this));
  add(makeSub<CSyncController>(this));
}

bool CLibraryController::GetLabel(std::int64_t, std::int64_t, std::wstring&) {
  return false;
}

bool CLibraryController::GetSettings(std::int64_t part, std::int64_t subPart,
                                     Controller::ISettings** settings) {
  using Controller::PrivateToControllerImplementations::ILibrarySettingsImp;
  // The target must hold either null or a counted reference, because an object already in it is
  // released when a different one takes its place.
  if (!settings) return false;
  ILibrarySettingsImp* made = ILibrarySettingsImp::CreateInstance({part, subPart});
  if (!made) return false;
  // The reference is taken before the old object is released, and it passes to the caller, who has
  // to release it.
  made->AddRef();
  if (*settings != made) {
    if (*settings) (*settings)->Release();
    *settings = made;
  }
  return true;
}

bool CLibraryController::Click(std::int64_t, std::int64_t, bool) {
  return false;
}
bool CLibraryController::RightClick(std::int64_t, std::int64_t, bool) {
  return false;
}

bool CLibraryController::DoubleClick(std::int64_t, std::int64_t, bool) {
  // A double-click is taken only while the conflict group is active; it then opens the conflict
  // resolution through the menu command.
  if (send(BusMsg::kIsConflictGroupActive, nullptr) > 0) {
    send_do_menu_item(MenuId::kResolveSyncConflicts);
    return true;  // 17: the double-click was taken
  }
  return false;
}

bool CLibraryController::KeyDown(std::int64_t, std::int64_t, std::int64_t key) {
  // The same constant serves as key code and menu command. The key counts as handled when the
  // command's answer is not zero.
  if (key == MenuId::kDeleteKey) return send_do_menu_item(MenuId::kDeleteKey) != 0;
  return false;
}

std::int64_t CLibraryController::send_do_menu_item(std::int64_t menuId) {
  return send(DoMenuItemMsg{menuId});
}

std::int64_t CLibraryController::send_convert_subpart(std::int64_t value, std::int64_t fromKind,
                                                      std::int64_t toKind) {
  return send(ConvertSubpartMsg{value, fromKind, toKind});
}

bool CLibraryController::CellToPartCodes(std::int32_t row, std::int32_t column, std::int64_t& part,
                                         std::int64_t& subPart) {
  // The only part code that PartCodesToCell accepts.
  part = 7;
  const auto answer = static_cast<std::int32_t>(send_convert_subpart(row, 1, 3));
  const auto value = static_cast<std::int32_t>((static_cast<std::uint32_t>(column) & 0xFFFF0000u) |
                                               (static_cast<std::uint32_t>(answer) & 0xFFFFu));
  subPart = value;
  // Both outputs are written even when the result is false, so they count only after true. The
  // test looks at answer itself, because its low 16 bits alone would turn -1 into 65535.
  return column >= 0 && answer >= 0;
}

bool CLibraryController::PartCodesToCell(std::int64_t part, std::int64_t subPart, std::int32_t& row,
                                         std::int32_t& column) {
  // Another part leaves row and column untouched. For part 7 the low 16 bits are converted into
  // the row and the high 16 bits are the column: 0x00020005 asks for the row of 5 and gives column
  // 2. The shift keeps the sign, so a high half of 0xFFFF becomes column -1 and is refused.
  if (part != 7) return false;
  row = static_cast<std::int32_t>(send_convert_subpart(subPart & 0xFFFF, 3, 1));
  column = static_cast<std::int32_t>(static_cast<std::int32_t>(subPart) >> 16);
  return row >= 0 && column >= 0;
}

void CLibraryController::OnRecordChanged(const char* recordId, bool,
                                         const HVServices::RecordChangedHint&) {
  // The refresh message takes a list, so the one changed record is wrapped in a list of its own.
  // If that fails, no refresh is sent.
  RecordListPtr list;
  if (!recordId || !create_record_list(list)) return;
  if (list->AddRecordKey(recordId) != 0) return;
  send_refresh_records(list.get());
}

bool CLibraryController::_get_database_property(std::int32_t id, std::string& text) {
  // Cleared first, so a failure leaves no old text behind. A property that exists but is empty
  // also returns false, the same as a missing one.
  text.clear();
  try {
    Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
    if (!ext || !m_pDatabase) return false;
    Ovalith::CBasePtr<HVServices::IString> value;
    if (ext->GetDatabaseProperty(m_pDatabase.get(), id, value.Out()) != 0 || !value) return false;
    text = value->c_str();
    return !text.empty();
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CLibraryController::_set_database_property(std::int32_t id, const std::string& text) {
  try {
    Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
    if (!ext || !m_pDatabase) return false;
    return ext->SetDatabaseProperty(m_pDatabase.get(), id, text.c_str()) == 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CLibraryController::_is_read_only() {
  try {
    Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
    bool readOnly = false;
    // False also stands for a question that could not be asked, so it does not prove that the
    // library can be written to.
    if (!ext || !m_pDatabase || ext->IsReadOnly(m_pDatabase.get(), &readOnly) != 0) return false;
    return readOnly;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CLibraryController::_is_read_only_active() {
  // Asks over the bus about what is active, whereas _is_read_only asks the engine about this
  // controller's own database.
  return send(BusMsg::kIsReadOnlyActive, nullptr) > 0;
}

bool CLibraryController::_is_team_library() {
  if (!m_pTransferDetails) return false;
  std::wstring guid;
  // Reads the identifier from the transfer settings, not from the database, so it depends on
  // Initialize having run. An empty identifier means no team library.
  return Transfer::GetString(*m_pTransferDetails, Transfer::kTeamGuid, guid) == Transfer::errNone &&
         !guid.empty();
}

bool CLibraryController::_is_sync_database() {
  try {
    Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
    DatabasePtr db;
    // The database comes from the bus and need not be m_pDatabase. The sync object is fetched just
    // to see whether there is one and is released on return.
    if (!ext || !send_get_user_database(db)) return false;
    Ovalith::CBasePtr<Refloom::IDatabaseSync> sync;
    return ext->GetDatabaseSync(db.get(), sync.Out()) == 0 && sync;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CLibraryController::_get_user_databases(Ovalith::CBasePtr<HVServices::IDatabaseList>& list) {
  HVServices::IDatabaseService* service = Common::GetDatabaseService();
  if (!service) return false;
  Ovalith::CBasePtr<HVServices::IDatabaseList> open;
  if (service->GetDatabaseList(open.Out()) != 0 || !open) return false;
  // A copy of the user libraries only: temporary libraries and trash views
  // are never copy targets.
  if (service->CreateDatabaseList(list.Out()) != 0 || !list) return false;
  // This controller's own library is normally left out, but with an online group selected the
  // current database is the temporary one, so its own library becomes a possible target. With
  // libraries A (own), B and a temporary C open, the list holds B, or A and B when online.
  const bool online = is_online_group_selected();
  for (std::int32_t i = 0; i < open->GetCount(); ++i) {
    DatabasePtr db;
    // An entry that cannot be fetched is passed over, while a failed AddDatabase ends the call
    // with false and may leave the list partly filled.
    if (open->GetDatabaseAt(i, db.Out()) != 0 || !db || db->IsTemporary()) continue;
    if (!online && db.get() == m_pDatabase.get()) continue;
    if (list->AddDatabase(db.get()) != 0) return false;
  }
  return true;
}

CLibraryCoreController::DatabasePtr CLibraryController::_get_current_database() {
  // Callers must be ready for null here, since the temporary database depends on someone answering
  // the message.
  if (is_online_group_selected()) return _get_temp_database();
  return m_pDatabase;
}

CLibraryCoreController::DatabasePtr CLibraryController::_get_temp_database() {
  // The message carries the address of a local variable, so a handler has to fill it before send
  // returns and must not keep the address. With no answer temp stays null.
  DatabasePtr temp;
  (void)send(GetTempDatabaseMsg{&temp});
  return temp;
}
