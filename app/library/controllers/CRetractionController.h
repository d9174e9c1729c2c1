#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/ITransferDetails.h"
#include "app/core/Idle/CIdleTask.h"
#include "app/library/controllers/CLibraryCoreController.h"

// Keeps a library's references matched against the online retraction notices: the
// engine picks the references to check and their DOIs and PubMed ids, the account's
// service says which belong to retracted papers, and the engine records the notices,
// which the automatic Retracted group and the reference panel show. It works in
// small steps as an idle task, once a day while the window is open and after each
// change that could matter, and only with a configured online account; without one
// it only refreshes the group. Main thread only.
class CRetractionController : public CLibraryCoreController, public CIdleTask {
 public:
  struct Task {
    enum Code : std::int32_t {
      kRetractionTaskStart = 0,
      kRetractionTaskStatus = 1,
      kRetractionTaskLookup = 2,
      kRetractionTaskFinish = 3,
    };
    Code code;
  };
  // The library property holding the service's mark at the last completed check.
  static constexpr std::int32_t kPropRetractionHighUSN = 64;
  static constexpr std::uint32_t kDailySeconds = 86400;

  CRetractionController();
  ~CRetractionController() override;

  void Initialize(const DatabasePtr& database) override;
  void Menu(std::int64_t menuId, bool focus) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;
  void OnRecordCreated(const char* recordId, bool flag) override;
  void OnRecordChanged(const char* recordId, bool flag,
                       const HVServices::RecordChangedHint& hint) override;
  void OnRecordSalvagedFromTrash(const char* recordId, bool flag) override;
  bool OnIdleTask() override;
  void OnGetRetractionWatchStatusComplete();
  void OnGetRetractionWatchComplete();
  void OnTaskComplete();
  void OnTaskError(std::int32_t code);

  // For tests and the window: the steps waiting, front first.
  std::vector<Task::Code> PendingSteps() const;
  std::int64_t HighUsn() const { return m_highUsn; }
  bool IsIdle() const { return m_bIdle; }
  // The bag of the controller's web calls (the service's address stands in it).
  Transfer::ITransferDetails* TransferDetails() const { return m_pDetails.get(); }

 protected:
  bool _is_configured() const;
  bool _has_account_user() const;
  void _do_retraction_watch();
  void _choose_references();
  void _do_finish_task();
  void send_group_list_refresh();
  void _handle_will_close_library();
  void _leave_idle_loop();
  void _enter_idle_loop();

 private:
  std::int64_t m_highUsn = 0;
  bool m_bInIdleTask = false;
  bool m_bIdle = true;
  bool m_bClosing = false;
  std::deque<Task> m_tasks;
  RecordListPtr m_pRecords;
  Ovalith::CBasePtr<Transfer::ITransferDetails> m_pDetails;
  std::vector<std::wstring> m_dois, m_pmids;
  Transfer::RetractionWatch::NoticeList m_retractions;
  // Completions of calls that outlive the controller find it gone.
  std::shared_ptr<CRetractionController*> m_alive;
};
