#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IProgress.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/core/Controllers/MessageCodes.h"
#include "formats/transfer/SharedItem.h"

// WindowMsg::kDisplaySharedGroups: a shared group or the whole shared-groups set, shown in the
// reference list's panel of links (display mode 5).
struct DisplaySharedGroupsParams : DisplayGroupParams {
  static constexpr std::int32_t kSharedGroupsMode = 5;
  std::vector<SharedItem> sharedItems;
};

// The progress of opening one shared group: the library controller refuses a second open of the
// same group while one is active.
class ISharedGroupProgress : public HVServices::IProgress {
 public:
  virtual bool IsActive() noexcept = 0;
};

// The window's group controller as the shared-groups panel sees it: it opens the shared group
// of a display's link.
class ISharedGroupOpener {
 public:
  virtual void OpenSharedGroup(const std::string& displayId, const SharedItem& item) = 0;

 protected:
  ~ISharedGroupOpener() = default;
};

namespace Controller {

// Open a shared group, with the progress of its display.
struct OpenSharedGroupMsg {
  static constexpr std::int64_t kCode = BusMsg::kOpenSharedGroup;
  const SharedItem* item = nullptr;
  ISharedGroupProgress* progress = nullptr;

  ParameterVector Pack() const { return {Wire::Word(item), Wire::Word(progress)}; }
  static std::optional<OpenSharedGroupMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2) return std::nullopt;
    return OpenSharedGroupMsg{Wire::Pointer<const SharedItem>((*v)[0]),
                              Wire::Pointer<ISharedGroupProgress>((*v)[1])};
  }
};

}  // namespace Controller
