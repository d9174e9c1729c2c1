#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Ovalith/CBaseObject.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ISettings.h"

namespace Controller {

// The lines of the sync status report.
enum syncStatusInfo : std::int64_t {
  kSyncInfoLastSync = 0,
  kSyncInfoStatus = 1,
  kSyncInfoErrorCode = 2,
  kSyncInfoErrorMessage = 3,
  kSyncInfoLimitError = 4,
  kSyncInfoLibraryName = 5,
  kSyncInfoLocalReferences = 6,
  kSyncInfoLocalGroups = 7,
  kSyncInfoLocalGroupSets = 8,
  kSyncInfoLocalAttachments = 9,
  kSyncInfoAccount = 10,
  kSyncInfoOnlineReferences = 12,
  kSyncInfoOnlineGroups = 13,
  kSyncInfoOnlineGroupSets = 14,
  kSyncInfoOnlineAttachments = 15,
  kSyncInfoReferenceLimit = 16,
  kSyncInfoGroupLimit = 17,
  kSyncInfoGroupSetLimit = 18,
  kSyncInfoStorageLimit = 19,
  kSyncInfoPermission = 20,
};

// The settings of the sync status view.
class ISyncSettings : public ISettings {};

namespace PrivateToControllerImplementations {

// The sync status report: the lines the sync controller filled in and the report's
// status (4 nothing known, 1 filled, 2 the last sync failed, 3 an account limit stopped
// it), whose picture the view shows.
class ISyncSettingsImp : public Ovalith::CBaseObject<ISyncSettings> {
 public:
  static constexpr std::int64_t kPart = Controller::LibraryWindowPart::kSyncStatus;
  // The kind of request that fills what is known without asking the server; any other
  // refreshes the account's figures first.
  static constexpr std::int64_t kWithoutRefresh = Controller::LibraryWindowPart::kSyncStatusKnown;
  // The report's pictures (GetResourceID of kind kPictureKind) are the resources after this
  // one, one per status from 1 to 4.
  static constexpr std::int64_t kPictureKind = 1;
  static constexpr std::int64_t kPictureBase = 1116;
  enum Status : std::int64_t {
    kStatusFilled = 1,
    kStatusFailed = 2,
    kStatusLimited = 3,
    kStatusEmpty = 4,
  };

  // A new object with a count of 0; null when memory runs out.
  static ISyncSettingsImp* CreateInstance(std::int64_t part) noexcept;

  bool GetLabel(std::wstring& label) noexcept override;
  bool GetDimensions(std::int64_t& width, std::int64_t& height) noexcept override;
  bool GetPartCodes(std::int64_t& part, std::int64_t& status) noexcept override;
  std::int64_t GetResourceID(std::int64_t kind, std::int64_t second) noexcept override;
  bool GetDisplayString(std::int64_t item, std::wstring& text) noexcept override;

  // Stores the line unless it has one already (false then; the status stays).
  bool SetDisplayString(std::int64_t item, const std::wstring& text);

 protected:
  explicit ISyncSettingsImp(std::int64_t part) : m_part(part) {}

 private:
  std::int64_t m_part;
  std::int64_t m_status = kStatusEmpty;
  std::map<std::int64_t, std::wstring> m_strings;
};

}  // namespace PrivateToControllerImplementations
}  // namespace Controller
