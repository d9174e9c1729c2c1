#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formats/transfer/ITransferDetails.h"

class SyncInFlight;
class SyncLibrary;
class SyncSession;

// The account and the library it syncs: which library is the account's (the preferences
// name its file and its library id; a shared library is its team's), whether runs start on
// their own, whether the signed-in user is the one the library synced with (a library of
// another user is emptied of its sync state first, if the user agrees), the library's sync
// properties, and how a failed run is told: its alert, and the last error the preferences
// keep for the status report and the groups pane.
class SyncAccountState {
 public:
  // The sign-in and sign-up dialogs of the account; the default runs the account's own
  // dialogs, tests install answers of their own.
  struct Dialogs {
    virtual ~Dialogs() = default;
    // Signs the user in (and stores the account); true when the account is configured.
    virtual bool do_sync_activation(bool fromSyncButton, Transfer::ITransferDetails* details);
    // Registers the signed-in user; true when done.
    virtual bool do_activation_signup(bool fromSyncButton, Transfer::ITransferDetails* details);
    static Dialogs& Current();
    // Null restores the default.
    static void Install(Dialogs* dialogs);
  };

  // What RecordStatus records.
  enum Status : std::int32_t {
    // The last error, its server code as given (the text).
    kStatusError = 1,
    kStatusErrorCleared = 2,
    kStatusLimitCleared = 3,
  };
  // The account limits a run can meet, as the preference nSyncFatalLimitCode keeps them.
  enum Limit : std::int32_t {
    kLimitNone = 0,
    kLimitReached = 10001,
    kLimitReferences = 10002,
    kLimitGroups = 10003,
    kLimitFiles = 10004,
    kLimitOther = 10005,
  };

  // `bound` runs when this library becomes the account's library.
  SyncAccountState(SyncLibrary& library, SyncSession& session, SyncInFlight& inFlight,
                   std::function<void()> bound);

  // The library's sync properties into the session: the last sync's time, a team's
  // address, the counts taken in.
  void ReadProperties();
  // Runs start on their own (at opening and every 900 seconds): the user asked for it or
  // the library is shared, the credentials were not refused, and this is the account's
  // writable library.
  bool IsPeriodicSyncEnabled();
  // Makes this the account's library, signing in first when there is no account; false
  // when the user declined.
  bool Configure();
  // The account's library is this file, with this library id.
  bool IsSyncLibrary();
  // The signed-in user may sync this library; asks the user when it synced with another.
  bool IsSafeToSync();
  // The last run ended without an error.
  static bool LastRunSucceeded();

  // Records the last error (kStatusError with the server's code), clears it, or clears a
  // limit, and tells the groups pane.
  void RecordStatus(std::int32_t status, const wchar_t* text);
  // Shows the error of a failed run, unless it was cancelled or is the error shown last
  // time; records it. The alert's answer.
  std::int64_t DisplayError(Transfer::error code);
  // Tells the groups pane whether this is a sync library.
  void UpdateStatusGroup();
  // Keeps the server's time of this run as the last sync's time.
  bool UpdateClientTime();

 private:
  bool bind();
  bool purge();
  bool syncUser(std::string& user);
  // 1 no property, 2 an empty one, 3 this user, 4 another user, 0 unreadable.
  std::int32_t expectedUser(const std::string& user);

  SyncLibrary& m_library;
  SyncSession& m_session;
  SyncInFlight& m_inFlight;
  std::function<void()> m_bound;
};
