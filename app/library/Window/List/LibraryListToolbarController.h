#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/TabView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/ViewController.h"

namespace HVServices {
class IRecordList;
}
class LibraryListSearch;
class LibraryListToolbarHost;

// The slim bar above a library tab's reference list: the list's title, its count line,
// and by display mode the controls of a running online search, the buttons that fetch
// more of a finished one, or the progress of a synchronisation. One page of a tabless
// tab view per situation; the owning list gives the display mode and the titles.
class LibraryListToolbarController : public pf::ViewController {
 public:
  // Pages of the tab view.
  enum Tab : long {
    kLibraryTab = 0,
    kTrashTab = 1,
    kOnlineIdleTab = 2,
    kOnlineRunningTab = 3,
    kOnlineFinishedTab = 4,
    kSyncTab = 5,
    kSyncRunningTab = 6,
    kSharedGroupsTab = 7,
    kTabCount = 8,
  };
  static constexpr double kBarHeight = 44;
  // 25, 50, 100, 500 and All, in button order.
  static constexpr std::array<std::int64_t, 5> kDownloadThresholds = {25, 50, 100, 500, INT64_MAX};

  // The host (the owning reference list) outlives the bar.
  explicit LibraryListToolbarController(LibraryListToolbarHost* host = nullptr);
  ~LibraryListToolbarController() override;

  void setHost(LibraryListToolbarHost* host) { host_ = host; }
  // The view of the reference list that the bar's view fills once loaded.
  pf::View* placeholder() const { return placeholder_.get(); }
  void setPlaceholder(pf::View* view) { placeholder_ = pf::Weak<pf::View>(view); }

  // Builds the bar: eight pages in a tabless tab view, as wide as the placeholder.
  void loadView() override;
  void viewDidLoad() override;
  // Observes the idle notification while the bar is on screen.
  void viewWillAppear();
  void viewWillDisappear();
  bool isObservingIdleUpdates() const { return isObservingIdleUpdates_; }

  void setDisplayMode(int mode);
  int displayMode() const { return displayMode_; }
  void refreshToolbar() { setDisplayMode(displayMode_); }
  void setHeader(const pf::String& header);
  void setSubheader(const pf::String& subheader);
  void displayedReferencesDidChange(HVServices::IRecordList* list);
  // The same with the list's record count.
  void displayedReferenceCountDidChange(std::int64_t count);
  // The count of shared groups shown in shared-groups mode.
  void displaySharedGroups(std::int64_t sharedItemCount);

  pf::String subheaderFormatString(std::int64_t count);
  // The string in the system font at the system size and the platform's text colour.
  static pf::Ref<pf::AttributedString> attributedStringFromString(const pf::String& s);
  pf::String formattedSubheader(std::int64_t count);

  // The first direct subview with that identifier of the shown page's view (or of the
  // given page's view).
  pf::TextField* textFieldWithIdentifier(const std::string& identifier);
  pf::TextField* textFieldWithIdentifier_tabView(const std::string& identifier,
                                                 pf::TabViewItem* item);
  pf::TextField* currentHeader() { return textFieldWithIdentifier("Header"); }
  pf::TextField* currentSubHeader() { return textFieldWithIdentifier("Subheader"); }

  // Button actions.
  void onDownload50Btn(pf::Object* sender);
  void onDownload100Btn(pf::Object* sender);
  void onDownload500Btn(pf::Object* sender);
  void onDownloadAllBtn(pf::Object* sender);
  void onCancel(pf::Object* sender);
  void onPause(pf::Object* sender);
  void onResume(pf::Object* sender);

  void idleUpdate();
  void showSyncProgress();
  void hideSyncProgress();
  void updateDownloadLinkButtons();
  // Fetches the records after those shown up to record n.
  void downloadBatch(std::int64_t n);

  // Outlets.
  pf::TabView* toolbarTabs() const { return toolbarTabs_.get(); }
  pf::TextField* defaultSubheader() const { return defaultSubheader_.get(); }
  pf::Button* sharedGroup() const { return sharedGroup_.get(); }
  pf::ProgressIndicator* progressIndicator() const { return progressIndicator_.get(); }
  pf::Button* cancelBtn() const { return cancelBtn_.get(); }
  pf::Button* pauseBtn() const { return pauseBtn_.get(); }
  pf::TextField* dowloadSubheader() const { return dowloadSubheader_.get(); }
  // In threshold order: 25, 50, 100, 500, All.
  pf::Button* downloadButton(std::size_t index) const { return downloadBtns_.at(index).get(); }
  pf::Button* syncNowBtn() const { return syncNowBtn_.get(); }
  pf::TextField* syncStatusMessage() const { return syncStatusMessage_.get(); }
  pf::ProgressIndicator* syncStatusProgress() const { return syncStatusProgress_.get(); }

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  LibraryListSearch* search() const;
  int listDisplayMode() const;
  long shownTab() const;
  void showTab(long tab);

  LibraryListToolbarHost* host_;
  pf::Weak<pf::View> placeholder_;
  pf::Ref<pf::TabView> toolbarTabs_;
  pf::Ref<pf::TextField> defaultSubheader_;
  pf::Ref<pf::Button> sharedGroup_;
  pf::Ref<pf::ProgressIndicator> progressIndicator_;
  pf::Ref<pf::Button> cancelBtn_;
  pf::Ref<pf::Button> pauseBtn_;
  pf::Ref<pf::TextField> dowloadSubheader_;
  std::array<pf::Ref<pf::Button>, 5> downloadBtns_;
  pf::Ref<pf::Button> syncNowBtn_;
  pf::Ref<pf::TextField> syncStatusMessage_;
  pf::Ref<pf::ProgressIndicator> syncStatusProgress_;
  int displayMode_ = 0;
  bool isObservingIdleUpdates_ = false;
};
