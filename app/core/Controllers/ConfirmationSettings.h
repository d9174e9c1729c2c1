#pragma once

#include <string_view>

// Whether a confirmation the user can suppress is still to be asked. Each key has one
// store: a boolean in the user defaults, true or absent meaning ask. The older text form
// ("T" ask, "F" do not; also "1" and "0") is read once and rewritten as a boolean, so that
// no caller can find the two forms disagreeing.
class ConfirmationSettings {
 public:
  static constexpr const char* kShowDeleteDialog = "ShowDeleteDialog";
  static constexpr const char* kShowDeleteGroupDialog = "ShowDeleteGroupDialog";
  static constexpr const char* kShowSaveDialog = "ShowSaveDialog";
  static constexpr const char* kShowDeleteFromDialog = "ShowDeleteFromDialog";
  static constexpr const char* kShowFindFullTextDialog = "ShowFindFullTextDialog";
  static constexpr const char* kShowDeleteGroupSet = "ShowDeleteGroupSet";
  static constexpr const char* kShowRecordUpdateUpdateAllFieldsDialog =
      "ShowRecordUpdateUpdateAllFieldsDialog";
  static constexpr const char* kShowRecordUpdateNoUpdateDialog = "ShowRecordUpdateNoUpdateDialog";

  // An empty key has no setting and is always asked.
  static bool shouldShow(std::string_view key);
  // Saved at once; false when the store refused (the old value then stands).
  static bool setShow(std::string_view key, bool show);
};
