#pragma once

#include <cstdint>

#include "app/core/Controllers/CBaseController.h"
#include "foundation/Common/CStyledString.h"
#include "pf/Ref.h"
#include "pf/ui/TextView.h"
#include "pf/ui/ViewController.h"

namespace Controller {
class ISettings;
}
class SyncStatusHost;

// The side pane of a reference list that shows the library's synchronisation status: a
// styled report from the sync controller's status settings, or an invitation to sync.
// While on screen it asks for fresh status on every idle pass; it redraws only when the
// report changed.
class SyncStatusViewController : public pf::ViewController {
 public:
  // Paragraph attribute of the report: a dictionary with "NSLineSpacing".
  static constexpr const char* kParagraphStyleAttribute = "NSParagraphStyle";

  // The host (the owning reference list's document side) outlives the pane.
  explicit SyncStatusViewController(SyncStatusHost* host = nullptr);
  ~SyncStatusViewController() override;

  // The report of the settings (null: the invitation or already-synced text).
  static CStyledString CreateStatusReport(Controller::ISettings* settings, bool isSyncLibrary,
                                          const std::wstring& syncLibraryPath, bool syncConfigured);

  // A read-only text view with a 12-point inset.
  void loadView() override;
  void viewDidLoad() override;
  // Observing starts only when no superview up to the window's content is hidden.
  void viewDidAppear();
  void viewWillDisappear();
  bool isObserving() const { return observing_; }

  void idleUpdate();
  void prefsChanged();
  void willCloseLibrary(const pf::Value& document);
  // WindowMsg::kSyncStatusComplete, kSyncStatusRefresh and kSyncComplete; the vector's last element
  // is the sync controller.
  void onSyncStatusComplete(const Controller::ParameterVector& params);
  void onSyncStatusRefreshComplete(const Controller::ParameterVector& params);
  void onSyncComplete();
  void updateSyncStatus(Controller::ISettings* settings);

  pf::TextView* textView();
  const CStyledString& statusReport() const { return statusReport_; }
  // Times the text was replaced.
  long redrawCount() const { return redraws_; }

 private:
  void showStatusOf(const Controller::ParameterVector& params, std::int64_t subKind);
  void startObserving();
  void stopObserving();

  SyncStatusHost* host_;
  CStyledString statusReport_;
  bool observing_ = false;
  long redraws_ = 0;
};
