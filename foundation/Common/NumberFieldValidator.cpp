/*
 * Corrects the text of registered fields while it is typed and when editing ends. Registering a
 * field stores a record of its limits and adds two observers bound to that field; the shorter
 * registration calls fill in 0 to 1000 and pass on to the full one. Both handlers recover the
 * field from the notification's object, and the end-of-edit handler then looks up its record.
 * Reading the number and showing the alert are left to OZCommon_NSControlValidation.
 */
#include "foundation/Common/NumberFieldValidator.h"

#include "foundation/Common/OZCommon_NSControlValidation.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/Value.h"

namespace {

// Null when the notification carries no object or one that is not such a control. The pointer owns
// nothing; for a registered field the record's reference keeps it alive.
NumberTextControl* fieldOf(const pf::Notification& n) {
  return dynamic_cast<NumberTextControl*>(n.object().objectValue().get());
}

pf::String printed(int32_t value) {
  return pf::String::format(pf::String(u"%d"), value);
}

}  // namespace

NumberFieldValidator::NumberFieldValidator() = default;

NumberFieldValidator::~NumberFieldValidator() {
  // Observers are weak, so a centre outliving us skips them anyway; removing
  // them keeps it small.
  if (!textFields_.empty() && pf::Runtime::currentOrNull())
    pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void NumberFieldValidator::addTextField_min_max_defaultValue_canBeBlank(NumberTextControl* field,
                                                                        int32_t min, int32_t max,
                                                                        int32_t defaultValue,
                                                                        bool canBeBlank) {
  if (!field) return;
  // The record goes in before the observers, so the end-of-edit handler can find the limits from
  // its first call.
  textFields_.push_back(
      Record{pf::Ref<NumberTextControl>(field), min, max, defaultValue, canBeBlank});
  const pf::Value object{pf::Ref<pf::Object>(field)};
  auto& center = pf::NotificationCenter::defaultCenter();
  center.addObserver(this, kTextDidChange, object,
                     [this](const pf::Notification& n) { doTextFieldDidChange(n); });
  center.addObserver(this, kTextDidEndEditing, object,
                     [this](const pf::Notification& n) { doTextFieldDidEndEdit(n); });
}

void NumberFieldValidator::addTextField(NumberTextControl* field) {
  addTextField_min_max_defaultValue_canBeBlank(field, 0, 1000, 0, false);
}

void NumberFieldValidator::addTextField_defaultValue(NumberTextControl* field,
                                                     int32_t defaultValue) {
  addTextField_min_max_defaultValue_canBeBlank(field, 0, 1000, defaultValue, false);
}

void NumberFieldValidator::addTextField_defaultValue_canBeBlank(NumberTextControl* field,
                                                                int32_t defaultValue,
                                                                bool canBeBlank) {
  addTextField_min_max_defaultValue_canBeBlank(field, 0, 1000, defaultValue, canBeBlank);
}

// Compares identity, not text. If a field was registered twice, the first record wins. The pointer
// goes stale when another registration makes the vector grow.
const NumberFieldValidator::Record* NumberFieldValidator::getFieldWithTextField(
    const NumberTextControl* field) const {
  for (const Record& r : textFields_)
    if (r.textField.get() == field) return &r;
  return nullptr;
}

void NumberFieldValidator::doTextFieldDidChange(const pf::Notification& notification) {
  NumberTextControl* field = fieldOf(notification);
  if (!field) return;
  const pf::String text = field->stringValue();
  // Empty text is left alone, so clearing the field cannot set off a further clearing. "12a" loses
  // all its text, not just the letter.
  if (!text.empty() && !OZCommon_NSControlValidation::numberFromText(text))
    field->setStringValue(pf::String());
}

void NumberFieldValidator::doTextFieldDidEndEdit(const pf::Notification& notification) {
  NumberTextControl* field = fieldOf(notification);
  if (!field) return;
  const pf::String text = field->stringValue();
  const std::optional<double> number = OZCommon_NSControlValidation::numberFromText(text);
  const Record* record = getFieldWithTextField(field);
  if (!record) return;
  if (text.empty() && !record->canBeBlank) field->setStringValue(printed(record->defaultValue));
  // An empty field counts as 0 here, even one that may be blank.
  const int64_t value = number ? OZCommon_NSControlValidation::integerValue(*number) : 0;
  // Compared in 64 bits: 4294967297 cut to 32 bits would become 1 and pass a range of 0 to 1000.
  if (value < record->min || value > record->max) {
    OZCommon_NSControlValidation::showAlert(
        OZCommon_NSControlValidation::rangeMessage(record->min, record->max, false));
    field->setStringValue(printed(record->defaultValue));
  }
}
