#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseSync.h"
#include "Refloom/IDbSyncActivity.h"
#include "app/core/Controllers/ITransferDetails.h"
#include "app/core/Idle/CIdleTask.h"
#include "app/core/Records/OZRecordComment.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "app/sync/Sync/ISyncSink.h"
#include "formats/transfer/SharedItem.h"

class CSyncTask;
namespace Refloom {
class IParsedRecord;
}
class SyncUsnContainer;
class SyncCreatesInFlight;

namespace HVServices {
class IGroup;
class IGroups;
class IGroupSet;
class IGeneralService;
}  // namespace HVServices

// Synchronises one open library with the user's online account. A run is a queue of
// task codes worked off one per idle turn; a step either works on the library or starts
// one web call through its CSyncTask, whose completion comes back on the main thread
// through ISyncSink. So the main thread never waits for the network, and at most one
// call of a controller is in flight. Main thread only.
class CSyncController : public CLibraryCoreController, public CIdleTask, public ISyncSink {
 public:
  enum SyncType : std::int32_t {
    kSyncTypeFull = 0,
    kSyncTypeFirst = 1,
    kSyncTypeRecovery = 2,
    kSyncTypeIncremental = 3,
    kSyncTypeNothingNew = 4,
  };
  struct SyncTask {
    enum Code : std::int32_t {
      kTaskStartRun = 0,
      kTaskGetAccountInfo = 1,
      kTaskSignUp = 2,
      kTaskBeginRun = 3,
      kTaskGetSyncState = 4,
      kTaskFetchGroupSets = 5,
      kTaskReconcileGroupSets = 6,
      kTaskApplyGroupSets = 7,
      kTaskFetchGroups = 8,
      kTaskReconcileGroups = 9,
      kTaskApplyGroups = 10,
      kTaskFetchReferences = 11,
      kTaskReconcileReferences = 12,
      kTaskApplyReferences = 13,
      kTaskFetchResources = 14,
      kTaskStoreUSNs = 15,
      kTaskBeginSend = 16,
      kTaskSendExpungedFiles = 17,
      kTaskSendExpungedFigures = 18,
      kTaskSendExpungedReferences = 19,
      kTaskSendExpungedGroups = 20,
      kTaskSendExpungedGroupSets = 21,
      kTaskSendAddedGroupSets = 22,
      kTaskSendChangedGroupSets = 23,
      kTaskSendAddedGroups = 24,
      kTaskSendChangedGroups = 25,
      kTaskSendAddedReferences = 26,
      kTaskSendChangedReferences = 27,
      kTaskSendChangedFigures = 28,
      kTaskSendChangedFiles = 29,
      kTaskSendResourcePending = 30,
      kTaskActivityFeed = 31,
    };
    std::int32_t code;
  };
  enum SyncItemsStatus : std::int32_t {
    kItemsNew = 0,
    kItemsUnconfirmed = 1,
    kItemsChanged = 2,
    kItemsExpunged = 3,
    kItemsConflict = 4,
    kItemsResourcePending = 5,
  };

  // Library properties of the sync state.
  static constexpr std::int32_t kPropSyncUser = 39;
  static constexpr std::int32_t kPropLastSyncTime = 41;
  static constexpr std::int32_t kPropReferencesUSN = 42;
  static constexpr std::int32_t kPropTeamGuid = 50;
  static constexpr std::int32_t kPropLibraryID = -1001;
  static constexpr std::uint32_t kPeriodicSeconds = 900;
  static constexpr std::int64_t kStatusPartId = 10000;

  // The sign-in and sign-up dialogs of the account; the default runs the account's own
  // dialogs, tests install answers of their own.
  struct AccountDialogs {
    virtual ~AccountDialogs() = default;
    // Signs the user in (and stores the account); true when the account is configured.
    virtual bool do_sync_activation(bool fromSyncButton, Transfer::ITransferDetails* details);
    // Registers the signed-in user; true when done.
    virtual bool do_activation_signup(bool fromSyncButton, Transfer::ITransferDetails* details);
    static AccountDialogs& Current();
    // Null restores the default.
    static void Install(AccountDialogs* dialogs);
  };

  CSyncController();
  ~CSyncController() override;

  // Controller slots.
  bool GetSettings(std::int64_t part, std::int64_t kind, Controller::ISettings** settings) override;
  void Menu(std::int64_t menuId, bool focus) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& menuCode) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;
  void Initialize(const DatabasePtr& database) override;
  bool OnIdleTask() override;
  bool IsPriority() override { return true; }

  // ISyncSink.
  bool OnCreateFigureResourceComplete(const char* recordId, const char* guid,
                                      const char* usn) override;
  bool OnCreateFileResourceComplete(const char* recordId, const char* guid, const char* usn,
                                    std::int64_t startIndex) override;
  bool OnCreateGroupComplete(const char* guid, const char* usn, const char* groupId) override;
  bool OnCreateGroupSetComplete(const char* guid, const char* usn, const char* groupSetId) override;
  bool OnCreateReferenceComplete(const char* guid, const char* usn, const char* recordId) override;
  bool OnExpungeCommentsComplete() override;
  bool OnExpungeGroupComplete(const char* guid) override;
  bool OnExpungeGroupSetComplete(const char* guid) override;
  bool OnExpungeReferencesComplete() override;
  bool OnExpungeResourceComplete(const char* guid) override;
  bool OnGetAccountInfoComplete() override;
  bool OnGetActivityFeedComplete() override;
  bool OnGetCommentsComplete(const char* recordId, const char* guid, const char* usn) override;
  bool OnGetFigureResourceDataComplete(const char* recordId, const char* guid, const char* usn,
                                       const wchar_t* name) override;
  bool OnGetFileResourceDataComplete(const char* recordId, const char* guid, const char* usn,
                                     const wchar_t* name) override;
  bool OnGetFilteredSyncChunkComplete() override;
  bool OnGetSyncStateComplete(std::int64_t fullSyncBefore, std::int64_t recoverySyncBefore,
                              std::int64_t updateCount) override;
  void OnTaskComplete() override;
  bool OnTaskError(Transfer::error code) override;
  bool OnUpdateFigureResourceComplete(const char* recordId, const char* guid,
                                      const char* usn) override;
  bool OnUpdateFileResourceComplete(const char* recordId, const char* guid,
                                    const char* usn) override;
  bool OnUpdateGroupComplete(const char* guid, const char* usn, const char* groupId) override;
  bool OnUpdateGroupSetComplete(const char* guid, const char* usn, const char* groupSetId) override;
  bool OnUpdateReferenceComplete(const char* guid, const char* usn, const char* recordId) override;

  // For tests and the window.
  Transfer::ITransferDetails* Details() const { return m_pDetails.get(); }
  bool IsIdle() const { return m_bIdle; }
  std::vector<std::int32_t> PendingTasks() const;
  SyncType CurrentSyncType() const { return m_syncType; }
  SyncUsnContainer& Usns() { return *m_pUsnContainer; }
  std::int64_t LastSyncTime() const { return m_lastSyncTime; }

  // Shared with the task cycle's callers.
  bool _is_periodic_sync_enabled();
  bool _configure_sync_library();
  bool _is_same_sync_lib_as_prefs();
  std::int64_t _display_error(Transfer::error code);
  void _post_conflict_autogroup(bool flag);
  long _count_local_changes(bool full);

 protected:
  using SyncPtr = Ovalith::CBasePtr<Refloom::IDatabaseSync>;
  using ItemPtr = Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItem>;
  using CursorPtr = Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItemCursor>;
  using GroupPtr = Ovalith::CBasePtr<HVServices::IGroup>;

  // Start-up, commands, messages.
  void _read_database_properties();
  std::int64_t _handle_open_library();
  std::int64_t _handle_prefs_changed();
  std::int64_t _handle_should_close_library();
  bool _menu_handle_sync();
  std::int64_t _handle_sync_stats();
  std::int64_t _handle_sync_stats_refresh();
  std::int64_t _handle_resolve_conflicts(std::int64_t list, std::int64_t useGiven);
  void _update_status_autogroup();

  // The task cycle.
  void _do_execute_task();
  void _do_finish_sync();
  bool _do_add_tasks(SyncType type);
  bool _should_get_filtered_sync_chunk();
  bool _should_get_activity_feed();
  std::int32_t _save_compressed_backup();
  bool _update_client_time();
  bool _repair_tracking_info();
  bool _set_readonly_team_library();
  bool _revert_local_changes();

  // The run.
  void _do_sync();
  void _do_begin_sync();
  bool _is_safe_to_sync();
  bool _get_sync_user(std::string& user);
  std::int32_t _is_expected_sync_user(const std::string& user);
  bool _purge_all_sync_state();
  bool _make_this_the_sync_library();
  void _register_status_error(long code, const wchar_t* text);
  void _init_get_filtered_sync_chunk(std::int64_t usn);
  void _get_filtered_sync_chunk(SyncChunkType kind);
  void _process_client_items(SyncType type, std::uint32_t kinds);
  bool _refresh_library();
  bool _index_records();
  bool _init_get_activity_feed();
  void _get_activity_feed();
  std::uint64_t _get_last_usn(Refloom::IDbSyncActivity* activity);
  void _post_sync_task();
  bool _get_sync_items(SyncItemsStatus state, std::uint32_t kinds, CursorPtr& cursor);
  bool _get_sync_items(std::uint32_t kind, std::uint64_t id, const std::wstring& id2,
                       CursorPtr& cursor);

  // Applying server items.
  bool _process_chunk(SyncType type);
  bool _should_process_chunk(SyncType type, const CGetRecordData& item);
  bool _should_process_chunk_initial(const CGetRecordData& item);
  bool _should_process_chunk_full(bool upsert, const CGetRecordData& item);
  bool _should_process_group_chunk(const CGetRecordData& item, const ItemPtr& tracked);
  bool _should_process_groupset_chunk(const CGetRecordData& item, const ItemPtr& tracked);
  void _process_group_chunk(const CGetRecordData& item);
  void _process_groupset_chunk(const CGetRecordData& item);
  bool _process_reference_chunk(const CGetRecordData& item);
  bool _apply_chunk(const CGetRecordData& item);
  void _hold_usn_below(const CGetRecordData& item);
  bool _restore_desktop_reference(const CGetRecordData& item);
  bool _delete_desktop_reference(const CGetRecordData& item);
  bool _create_desktop_reference(const CGetRecordData& item);
  bool _update_desktop_reference(const CGetRecordData& item);
  bool _write_desktop_reference(const CGetRecordData& item, bool content);
  bool _expunge_desktop_reference(const CGetRecordData& item);
  bool _expunge_desktop_item(std::uint32_t kind, const ItemPtr& item,
                             HVServices::IRecordList* records);
  bool _expunge_desktop_items(SyncItemsStatus state, std::uint32_t kinds, std::uint64_t& usn);
  bool _expunge_desktop_references(HVServices::IRecordList* records);
  bool _remove_tracked_items(HVServices::IRecordList* records);
  bool _set_reference_guid(const CGetRecordData& item, const std::string& recordId);
  bool _set_reference_usn(const CGetRecordData& item, const ItemPtr& tracked);
  void _update_client_count(const CGetRecordData& item);
  bool _match_foreign_key(const std::wstring& library, const std::wstring& record,
                          std::string& recordId);
  bool _match_groupset(const std::wstring& name, std::string& setId);
  bool _add_record_to_groups(const CGetRecordData& item, const std::string& recordId);
  bool _remove_record_from_groups(const std::string& recordId);
  bool _get_group_ids(const std::string& recordId, std::vector<std::string>& ids);
  bool _guid_from_recnum(std::uint64_t recnum, std::string& guid);
  bool _get_record_number(const std::string& recordId, std::uint64_t& recnum);
  bool _get_reference_items(const std::string& recordId, CursorPtr& cursor);
  bool _set_item_status(const ItemPtr& item, std::uint32_t bits);
  bool _set_items_status(const CursorPtr& cursor, std::uint32_t bits);
  bool _set_desktop_resource_pending(const CGetRecordData& item, const std::string& recordId);
  bool _guid_exists(const std::string& guid, ItemPtr* item = nullptr);
  std::int64_t _get_server_current_timestamp();
  bool _add_record_to_list(const ItemPtr& item, HVServices::IRecordList* records);
  static std::uint64_t _get_usn(const ItemPtr& item);
  static bool _is_conflict(const ItemPtr& item);
  static bool _is_expunged(const ItemPtr& item);
  static bool _is_changed(const ItemPtr& item);
  static std::uint32_t _get_item_type(const ItemPtr& item);
  static bool _get_guid(const ItemPtr& item, std::string& guid);
  static bool get_item_id(const ItemPtr& item, std::uint64_t& id, std::wstring& id2);

  // Completions' helpers and lookups.
  bool _set_reference_info(const char* guid, const char* usn, const char* recordId,
                           std::uint32_t status);
  bool _get_group_guid(const std::string& id, std::string& guid, std::uint32_t kind);
  bool _get_group_from_id(const std::string& id, GroupPtr& group);
  bool _get_group_from_guid(const std::string& guid, GroupPtr& group);
  bool _set_group_info(const std::string& guid, const std::string& usn, const std::string& id,
                       std::uint32_t kind);
  void _attach_group_icons(const CSyncChunk& item, HVServices::IGroup* group);
  bool _remove_tracked_item(const std::string& guid);
  bool _clear_tracked_actions(const std::string& guid);
  bool _get_groups(Ovalith::CBasePtr<HVServices::IGroups>& groups);
  bool _create_desktop_group(const CGetRecordData& item);
  bool _update_desktop_group(const CGetRecordData& item, const ItemPtr& tracked);
  bool _create_desktop_groupset(const CGetRecordData& item);
  bool _update_desktop_groupset(const CGetRecordData& item, const ItemPtr& tracked);
  bool _add_group_to_set(const CGetRecordData& item, const std::string& groupId);
  bool _expunge_desktop_group(const ItemPtr& tracked);
  bool _expunge_desktop_groupset(const ItemPtr& tracked);
  bool _get_group_parent(const std::string& groupId, std::string& guid);

  // Sending.
  bool _do_send_change();
  bool _send_new_item(std::uint32_t kind);
  bool _send_changed_item(std::uint32_t kind);
  bool _send_expunged_item(std::uint32_t kind);
  bool _send_new_reference(const CursorPtr& cursor);
  bool _send_changed_reference(const CursorPtr& cursor);
  bool _send_new_group(const CursorPtr& cursor);
  bool _send_new_groupset(const CursorPtr& cursor);
  bool _send_changed_group(const ItemPtr& item);
  bool _send_changed_groupset(const ItemPtr& item);
  bool _send_resource_pending_item(std::uint32_t kind);
  bool _get_desktop_reference(const std::string& recordId, std::uint32_t actions,
                              CGetRecordData& entry);
  bool _set_group_guids(const std::string& recordId, CGetRecordData& entry);
  bool _create_group(const std::string& groupId);
  // The group's kind, id, name, parent and rules document into the bag; false for no such group.
  bool _set_group_details(const std::string& groupId);
  bool _update_group(const std::string& groupId, const std::string& guid);
  bool _create_groupset(const std::string& setId);
  bool _update_groupset(const std::string& setId, const std::string& guid);

  // Messages to the group controller and the library controller.
  bool send_request_groupset_name(const std::string& setId, std::wstring& name);
  bool send_request_groupset_members(const std::string& setId, std::vector<std::string>& ids);
  bool send_rename_groupset(const std::string& setId, const std::wstring& name);
  bool send_add_group_to_groupset(const std::string& setId, const std::string& groupId);
  bool send_create_groupset(const std::wstring& name, std::int64_t index, std::string& setId);
  bool send_remove_groupset(const std::string& setId);
  bool send_request_groupsets_quicklist(std::vector<std::string>& ids);
  bool send_add_to_group(const std::string& groupId, const std::string& recordId, bool flag);
  bool send_trash_record(const std::string& recordId, bool flag);
  bool send_salvage_record(const std::string& recordId);
  bool send_record_in_trash(const std::string& recordId);
  bool send_refresh_shared_groups();
  std::int64_t send_sync_complete();
  bool _add_record_to_list(const std::string& recordId, RecordListPtr& list);

  // ---- conflicts, the conflict dialog's messages and the named sending calls ----
 public:
  // The conflict dialog's requests: a reference's web version, the version the user kept,
  // a web version to save.
  static constexpr std::int64_t kRequestConflictRecord = 34168;
  static constexpr std::int64_t kPostConflictRecord = 34169;
  static constexpr std::int64_t kUpdateConflictRecord = 34170;
  // The window's PDF viewers of a reference whose file is replaced.
  static constexpr std::int64_t kUnloadPdfViewers = 1651;
  static constexpr std::int64_t kReloadPdfViewers = 1652;
  // The references in conflict into a new list; their count, -1 when no list can be made.
  long _find_sync_conflicts(RecordListPtr& list);
  // The same count for the sync library, 0 for any other library.
  long _count_sync_conflicts();
  // The local-wins rule of the automatic resolution: ages in milliseconds.
  static bool _local_change_wins(std::int64_t localAge, std::int64_t serverAge);
  // Local change time (seconds) and server change time (milliseconds) into ages.
  static std::int64_t _local_change_age(std::int64_t syncStart, std::int64_t changed);
  static std::int64_t _server_change_age(std::int64_t serverNow, std::int64_t changed);

 protected:
  using ParsedPtr = Ovalith::CBasePtr<Refloom::IParsedRecord>;
  bool _should_process_reference_chunk(const CGetRecordData& item, const ItemPtr& tracked);
  bool _auto_resolve_conflicts(const CGetRecordData& item, const ItemPtr& tracked,
                               Refloom::IParsedRecord* record);
  bool _resolve_read_unread_conflict(const CGetRecordData& item, const ItemPtr& tracked,
                                     Refloom::IParsedRecord* record);
  bool _resolve_rating_conflict(const CGetRecordData& item, const ItemPtr& tracked,
                                Refloom::IParsedRecord* record);
  bool _resolve_trash_conflict(const CGetRecordData& item, const ItemPtr& tracked);
  bool _resolve_group_membership_conflict(const CGetRecordData& item, const ItemPtr& tracked);
  bool _request_conflict_records(HVServices::IRecordList* records);
  bool _get_conflict_record(const std::string& guid, ParsedPtr& record);
  bool _update_conflict_record(Refloom::IDatabaseSync* sync, const std::string& guid,
                               Refloom::IParsedRecord* kept);
  std::int64_t _handle_request_record_data(Controller::ParameterVector* params);
  std::int64_t _handle_post_record_data(Controller::ParameterVector* params);
  std::int64_t _handle_update_record_data(Controller::ParameterVector* params);
  // The local reference of a server item's tracked item, else a new empty record.
  bool _get_parsed_record(const CGetRecordData& item, ParsedPtr& record);
  void _create_reference();
  void _update_reference();
  void _expunge_references(std::vector<std::string>& guids);
  void _expunge_group(const std::string& guid);
  void _expunge_groupset(const std::string& guid);
  void _expunge_resource(const std::string& guid);
  // The sync status report (part 10000): its lines, each formatter true when it has text.
  bool _populate_status_settings(Controller::ISettings* settings, bool refresh);
  bool _get_formatted_time(std::wstring& text);
  bool _get_formatted_sync_status(std::wstring& text);
  bool _get_formatted_limit_error(std::wstring& text);
  // True once a count was written.
  bool _get_formatted_attachment_count(HVServices::IDatabase* db, std::wstring& text);
  // True when the bag holds the key; its text as it is.
  bool _get_formatted_number(const wchar_t* key, std::wstring& text);
  bool _get_formatted_size(const char* key, std::wstring& text);
  bool _get_formatted_limits(const std::wstring& limit, const std::wstring& remaining,
                             std::wstring& text);
  // The server's update count less the USN the library has taken in.
  std::int64_t _count_server_changes();

 private:
  std::int64_t m_syncStartTime = 0;
  std::int64_t m_lastSyncTime = 0;
  CGetRecordDataMap m_recordMap;
  std::deque<CGetRecordData> m_chunks;
  Ovalith::CBasePtr<Transfer::ITransferDetails> m_pDetails;
  RecordListPtr m_pReceivedRecords;
  bool m_bInIdleTask = false;
  bool m_bIdle = true;
  bool m_bClosing = false;
  std::deque<SyncTask> m_tasks;
  std::unique_ptr<CSyncTask> m_pSyncTask;
  SyncType m_syncType = kSyncTypeFirst;
  std::vector<std::string> m_expungedGuids;
  std::unique_ptr<SyncUsnContainer> m_pUsnContainer;
  Ovalith::CBasePtr<Refloom::IDbSyncActivity::ISyncActivityList> m_pActivityList;
  // The high USN of the feed page asked for last; a page that does not pass it ends the feed.
  std::int64_t m_feedAfter = -1;
  // The highest count this run may store: below the first server item it failed to save.
  std::int64_t m_heldUsn = -1;
  std::map<std::wstring, SharedItem> m_sharedGroups;
  CursorPtr m_pGroupSetCursor;
  // The engine's service 1: events while a closing window waits, and file checksums.
  Ovalith::CBasePtr<HVServices::IGeneralService> m_pGeneralService;
  // Files, figures and comments on the wire (CSyncControllerFiles.cpp).
 public:
  // A reference's file attachments and figure as the library holds them: the links of
  // its file field in order, the file each names (empty for a web link), and the figure.
  struct RecordFiles {
    DatabasePtr db;
    std::string recordId;
    std::uint64_t recnum = 0;
    std::vector<std::wstring> links;
    std::vector<std::string> paths;
    std::wstring figure;
    std::string figurePath;
  };

 protected:
  bool _get_record_files(const std::string& recordId, RecordFiles& files);
  bool _get_resource_data(bool checkOnly);
  bool _get_comments(CGetRecordData& item, const std::string& recordId, bool checkOnly);
  bool _get_figure_resource_data(CGetRecordData& item, const std::string& recordId, bool checkOnly);
  bool _get_file_resource_data(CGetRecordData& item, const std::string& recordId, bool checkOnly);
  bool _should_get_comment(const std::string& guid, const CSyncChunk::CommentItem& entry);
  bool _should_get_comment_by_timestamp(const std::string& guid,
                                        const CSyncChunk::CommentItem& entry);
  bool _should_get_figure(const std::string& guid, const CSyncChunk::FigureItem& entry,
                          const RecordFiles& files);
  bool _should_get_figure_by_timestamp(const std::string& guid, const CSyncChunk::FigureItem& entry,
                                       const RecordFiles& files);
  bool _should_get_file(const std::string& guid, const CSyncChunk::FileItem& entry,
                        const RecordFiles& files);
  bool _should_get_file_by_timestamp(const std::string& guid, const CSyncChunk::FileItem& entry,
                                     const RecordFiles& files);
  bool _update_desktop_attachments(const CGetRecordData& item);
  bool _expunge_desktop_file(const ItemPtr& tracked);
  bool _expunge_desktop_figure(const ItemPtr& tracked);
  bool _expunge_desktop_comment(const CGetRecordData& item);
  bool _set_desktop_resource_pending(const ItemPtr& tracked);
  bool _send_changed_attachment(const ItemPtr& tracked);
  bool _send_changed_figure(const ItemPtr& tracked);
  bool _build_attachment_data(const std::string& recordId);
  bool _build_figure_data(const std::string& recordId);
  bool _create_file_resource(const RecordFiles& files, std::size_t index);
  bool _update_file_resource(const RecordFiles& files, std::size_t index, const std::string& guid);
  bool _create_figure_resource(const RecordFiles& files);
  bool _update_figure_resource(const RecordFiles& files, const std::string& guid);
  static bool _is_absolute_link(const std::wstring& link);
  static bool _get_file_path(const RecordFiles& files, std::size_t index, std::string& path);
  bool _get_attachment_item(const RecordFiles& files, std::size_t index, ItemPtr& tracked);
  bool _get_figure_item(const RecordFiles& files, ItemPtr& tracked);
  // The attachment of the reference that carries the GUID, and its index.
  bool _guid_exists(const std::string& guid, const RecordFiles& files, std::size_t* index);
  bool _guid_exists(const std::string& guid, OZRecordComment& comment);
  static bool _get_comment_id(const ItemPtr& tracked, std::uint64_t& id);
  bool _get_comment(const std::string& recordId, std::uint64_t id, OZRecordComment& comment);
  bool _set_figure_info(const RecordFiles& files, const std::string& guid, const std::string& usn);
  bool _set_attachment_info(const RecordFiles& files, std::size_t index, const std::string& guid,
                            const std::string& usn);
  bool _add_figure(RecordFiles& files, const std::string& guid, const std::string& usn,
                   const std::wstring& name);
  bool _add_attachment(RecordFiles& files, const std::string& guid, const std::string& usn,
                       const std::wstring& name);
  // The new comment's number goes to `number` when given.
  std::int64_t _create_desktop_comment(const std::string& recordId,
                                       std::uint64_t* number = nullptr);
  std::int64_t _update_desktop_comment(std::uint64_t id, const std::string& recordId);
  // Asks the window to let go of the PDF viewers that show the reference while its files
  // change; true when any did. The reload is sent only after a release.
  bool send_unload_pdf_viewers(const std::string& recordId);
  bool send_reload_pdf_viewers(const std::string& recordId);
  // Writes the file field and the figure of a reference; false when the library refuses.
  bool _store_record_files(const RecordFiles& files);

  // Comments sent (CSyncControllerComments.cpp): deleted ones first, then new ones of
  // references the server knows, then changed ones; true when a call was started.
 public:
  bool OnCreateCommentsComplete(const char* recordId, const char* guid, const char* usn) override;
  bool OnUpdateCommentsComplete(const char* recordId, const char* guid, const char* usn) override;

 protected:
  bool _send_comment_changes();
  bool _send_expunged_comments();
  bool _send_comment(const ItemPtr& tracked, bool create);
  // The tracked item of a record's comment (tracked or not yet).
  bool _get_comment_item(std::uint64_t recnum, std::uint64_t number, ItemPtr& tracked);
  bool _set_comment_info(std::uint64_t recnum, std::uint64_t number, const std::string& guid,
                         const std::string& usn);

 private:
  CSyncChunk::CommentItem m_commentItem;
  // The local comment of the create call in flight: its record number and comment number.
  std::uint64_t m_sentCommentRecnum = 0;
  std::uint64_t m_sentCommentNumber = 0;

  // Groups' rules and group sets on the wire (CSyncControllerGroupRules.cpp).
 public:
  using GroupSetPtr = Ovalith::CBasePtr<HVServices::IGroupSet>;
  // The group's kind; 1 for a group that cannot be found.
  std::int32_t _get_group_type(const std::string& groupId);
  // False for no such group or one without a name.
  bool _get_group_name(const std::string& groupId, std::string& name);
  bool _get_groupset_from_id(const std::string& setId, GroupSetPtr& set);
  bool _get_groupset_from_guid(const std::string& guid, GroupSetPtr& set);
  // The library's group sets; 0 when the list cannot be read.
  long _get_groupset_count();
  // The rules document a group is sent with; the groups a combined group names go by GUID.
  bool _get_group_spec(const std::string& groupId, std::string& spec);
  // The rule property's name for a group kind; empty for a kind without a rule.
  static std::string _get_group_rule_type(std::int32_t kind);
  // "NAME;rule text", empty for a group without a rule; false when the group's kind
  // cannot be read.
  bool _get_group_rule(HVServices::IGroup* group, std::string& rule);
  bool _serialize_group_rules(HVServices::IGroup* group, std::string& spec);
  bool _serialize_group_spec(HVServices::IGroup* group, std::string& spec);
  // Local ids of the groups a combined group names by their GUIDs, where they have one.
  bool _convert_group_spec(HVServices::IGroup* group, std::string& spec);
  // The other way for a rule from the server: GUIDs by the local ids of their groups.
  bool _convert_group_rule(const std::string& name, std::string& value);
  // Sets the server item's rules on the group; true when one was set.
  bool _set_group_rules(const CGetRecordData& item, HVServices::IGroup* group);

  // ---- creates whose answers were lost (CSyncControllerInFlight.cpp) ----
 protected:
  // The creates about to go out (the reference map, or one group) into the library, before
  // the call: the service keeps them even when the answer never arrives.
  bool _record_references_in_flight();
  bool _record_group_in_flight(const std::string& groupId);
  // Takes a service item the library does not track for the local item whose create it
  // is, when the answer of that create was lost; true when it did: the item is then
  // tracked, with the local changes made since it was sent marked, and is not applied.
  bool _adopt_reference_in_flight(const CGetRecordData& item);
  bool _adopt_group_in_flight(const CGetRecordData& item);
  // The list as the library keeps it, read at its first use in a run.
  SyncCreatesInFlight& _creates_in_flight();
  // The record id of a reference by its record number, in the library or its trash.
  bool _record_id_of(std::uint64_t recnum, std::string& recordId);
  // A service item that is the copy of a create whose local item was then deleted for
  // good: its GUID is listed to be expunged on the service, and it is not applied. True
  // when it was such a copy.
  bool _forsake_copy_in_flight(const CGetRecordData& item, std::uint32_t kind);
  // Takes a GUID off that list once the service has it no more; true when it was listed.
  bool _forget_expunged_in_flight(std::uint32_t kind, const std::string& guid);
  // A group the server puts in no set leaves the sets it is in here.
  bool _take_group_out_of_sets(const std::string& groupId);
  bool send_remove_group_from_groupset(const std::string& setId, const std::string& groupId);
  // Puts the sending steps into a run that had nothing to send when it began; false for a
  // library that only receives.
  bool _queue_send_tasks();

 private:
  std::shared_ptr<SyncCreatesInFlight> m_pCreatesInFlight;
};
