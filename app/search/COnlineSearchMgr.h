#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IProgress.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IRemoteDatabase.h"
#include "app/core/Idle/CIdleTask.h"
#include "pf/Ref.h"
#include "pf/Timer.h"

// The connections that are still retrieving records, serviced together from one
// repeating timer on the main thread, and the texts they say for the connection
// status window and the log file. One per run time.
class COnlineSearchMgr {
 public:
  enum StatusType : std::int32_t { kRawRecords = 0, kStatusLog = 1 };
  static constexpr std::size_t kRawLogLimit = 30000;

  static COnlineSearchMgr& GetInstance();
  COnlineSearchMgr();
  virtual ~COnlineSearchMgr();
  COnlineSearchMgr(const COnlineSearchMgr&) = delete;
  COnlineSearchMgr& operator=(const COnlineSearchMgr&) = delete;

  // Opens the log file when logging is on and none is open.
  void Init();
  void AddRemoteConnection(Refloom::IRemoteDatabase* remote);
  void RemoveRemoteConnection(Refloom::IRemoteDatabase* remote);
  // One servicing pass over every connection, in the order they were added.
  void ServiceRemoteConnections();
  // Logs and collects the texts of one connection.
  void Write(Refloom::IRemoteDatabase* remote);
  std::wstring GetStatus(StatusType type) const;
  std::size_t GetStatusLength(StatusType type) const;

  std::size_t ConnectionCount() const { return m_connections.size(); }
  // The status window's refresh; set by the window side.
  std::function<void()> onStatusChanged;
  // Drops what comes before the first carriage return at or after the cut point that
  // leaves at most kRawLogLimit characters.
  static void ShortenRawLog(std::wstring& log);

 private:
  void start_remote_timer();
  void stop_remote_timer();

  std::unique_ptr<std::ofstream> m_logFile;
  std::vector<std::unique_ptr<Ovalith::CBasePtr<Refloom::IRemoteDatabase>>> m_connections;
  std::wstring m_statusLog;
  std::wstring m_rawLog;
};

// Owns the repeating timer that drives the manager: every quarter second while a
// connection is retrieving.
class RemoteConnectionsFactory {
 public:
  static constexpr double kInterval = 0.25;
  static RemoteConnectionsFactory& shared();
  void StartRemoteTimer();
  void StopRemoteTimer();
  void RemoteSearchTimerProc();
  bool IsRunning() const { return m_TimerRunning; }

 private:
  bool m_TimerRunning = false;
  pf::Ref<pf::Timer> m_timer;
};

// Record text that arrived during servicing, imported on the next idle pass.
class CRemoteSearchTask : public CIdleTask {
 public:
  CRemoteSearchTask(Refloom::IRemoteDatabase* remote, std::string text);
  ~CRemoteSearchTask() override;
  bool OnIdleTask() override;
  bool IsPriority() override { return true; }

 private:
  Ovalith::CBasePtr<Refloom::IRemoteDatabase> m_remote;
  std::string m_text;
};

// The progress an online search hands the engine: reports nothing, never stops it.
class CSearchProgress : public Ovalith::CBaseObject<HVServices::IProgress> {
 public:
  // A new object with one reference.
  static CSearchProgress* CreateInstance();
  void BeginProgress(std::int32_t, std::int32_t, const wchar_t*) noexcept override {}
  void BeginProgressNoCancel(std::int32_t, std::int32_t, const wchar_t*) noexcept override {}
  bool EndProgress() noexcept override { return true; }
  bool IncrementProgress() noexcept override { return true; }
  bool UpdateProgress(std::int32_t) noexcept override { return true; }
  bool CheckProgress() noexcept override { return true; }

 private:
  CSearchProgress() = default;
};
