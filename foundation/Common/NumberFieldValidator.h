#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Common/NumberTextControl.h"
#include "pf/Notification.h"
#include "pf/Object.h"
#include "pf/Ref.h"

// Keeps text fields numeric: a change that makes a field's text no number
// empties it at once; ending the edit with a value outside the field's range
// shows the range message and puts the default back.
class NumberFieldValidator : public pf::Object {
 public:
  static constexpr const char* kTextDidChange = "NSControlTextDidChangeNotification";
  static constexpr const char* kTextDidEndEditing = "NSControlTextDidEndEditingNotification";

  struct Record {
    pf::Ref<NumberTextControl> textField;
    int32_t min = 0;
    int32_t max = 1000;
    int32_t defaultValue = 0;
    bool canBeBlank = false;
  };

  NumberFieldValidator();
  ~NumberFieldValidator() override;

  // Registers a field and starts observing its text notifications in the
  // runtime's notification centre. The field is held until the validator goes.
  void addTextField_min_max_defaultValue_canBeBlank(NumberTextControl* field, int32_t min,
                                                    int32_t max, int32_t defaultValue,
                                                    bool canBeBlank);
  void addTextField(NumberTextControl* field);
  void addTextField_defaultValue(NumberTextControl* field, int32_t defaultValue);
  void addTextField_defaultValue_canBeBlank(NumberTextControl* field, int32_t defaultValue,
                                            bool canBeBlank);

  // The record of a registered field; null for any other.
  const Record* getFieldWithTextField(const NumberTextControl* field) const;
  const std::vector<Record>& textFields() const { return textFields_; }

  void doTextFieldDidChange(const pf::Notification& notification);
  void doTextFieldDidEndEdit(const pf::Notification& notification);

 private:
  std::vector<Record> textFields_;
};
