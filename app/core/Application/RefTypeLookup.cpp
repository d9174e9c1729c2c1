/*
 * Answers questions about fields and reference types from the engine's reference-type table, where
 * field lists such as "Generic" are entries too. The calls that turn a field name into an id share
 * one path: FieldIDFromName runs WalkListFields, which finds the list through EntryNamed and steps
 * from field to field. Most lookups answer 0 or empty text when something is missing, whereas
 * isHiddenRefType and LoadTermsListFieldsIntoArray send engine errors to FailOnError.
 */
#include "app/core/Application/RefTypeLookup.h"

#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/RefTypeIds.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "pf/TextConversion.h"

namespace {

Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> EntryNamed(const char* name) {
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> entry;
  if (auto table = GetReferenceTypeTable())
    if (table->GetTypeByName(name, entry.Out()) != 0) entry.reset();
  return entry;
}

// The service's walk over an entry's fields: visit(id, UTF-8 name) until it answers false.
template <class Visit>
void WalkListFields(const char* listName, Visit visit) {
  HVServices::IReferenceType* service = GetRefTypeService();
  auto entry = EntryNamed(listName);
  if (!service || !entry) return;
  HVServices::FieldID field = 0;
  if (service->GetFirstListField(entry.get(), &field) != 0) return;
  // Id 0 marks the end of the list. An engine error also ends the walk, and the visitor is not
  // told which of the two happened.
  while (field != 0) {
    Ovalith::CBasePtr<HVServices::IString> name;
    if (service->GetListFieldName(entry.get(), field, name.Out()) != 0 || !name) return;
    if (!visit(field, std::string(name->c_str()))) return;
    HVServices::FieldID next = 0;
    if (service->GetNextListField(entry.get(), field, &next) != 0) return;
    field = next;
  }
}

// Compares UTF-8 bytes exactly, so case matters, and the first field with the name wins. The
// return value is 0 even when nothing matched: callers must test id, which is cleared first so
// that an old value cannot pass for a match.
short FieldIDFromName(const char* listName, const pf::String& name, HVServices::FieldID& id) {
  id = 0;
  const std::string wanted = name.utf8().value_or(std::string());
  WalkListFields(listName, [&](HVServices::FieldID field, const std::string& fieldName) {
    if (fieldName != wanted) return true;
    id = field;
    return false;
  });
  return 0;
}

}  // namespace

short ChangeTextFieldsIDFromName(const pf::String& name, HVServices::FieldID& id) {
  return FieldIDFromName("Change Text", name, id);
}

short GenericFieldIDFromName(const pf::String& name, HVServices::FieldID& id) {
  return FieldIDFromName("Generic", name, id);
}

short ChangeMoveFieldsIDFromName(const pf::String& name, HVServices::FieldID& id, bool copy) {
  return FieldIDFromName(copy ? "Copy Field" : "Change Move Field", name, id);
}

HVServices::ReferenceTypeID RefTypeNameToID(const std::optional<pf::String>& name) {
  if (!name) return 0;
  // The engine takes the name as C text: one holding a zero names no type.
  const std::optional<std::string> narrow = name->utf8();
  if (!narrow || narrow->find('\0') != std::string::npos) return 0;
  auto entry = EntryNamed(narrow->c_str());
  HVServices::ReferenceTypeID id = 0;
  if (!entry || entry->GetID(&id) != 0) return 0;
  return id;
}

pf::String GetFieldName(HVServices::FieldID id, const char* listName) {
  if (!listName) return {};
  auto entry = EntryNamed(listName);
  if (!entry) return {};
  Ovalith::CBasePtr<HVServices::IString> label;
  if (entry->GetFieldLabel(id, label.Out()) != 0 || !label) return {};
  return pf::String::fromUtf8(label->c_str()).value_or(pf::String());
}

// The field test comes first, so a type without fields is hidden whatever its name. With fields,
// one called ".Old" is hidden and one without a name is not.
bool isHiddenRefType(HVServices::IReferenceTypeInfo* type) {
  if (!type) HVServices::FailOnError(HVServices::kErrNullParameter);
  HVServices::FieldID first = 0;
  HVServices::FailOnError(type->GetFirstField(&first));
  if (first == 0) return true;
  Ovalith::CBasePtr<HVServices::IString> name;
  HVServices::FailOnError(type->GetName(name.Out()));
  return name && name->c_str() && name->c_str()[0] == '.';
}

// A failed table lookup falls back quietly, but an engine error while testing for a hidden type
// goes to FailOnError.
HVServices::ReferenceTypeID getReferenceTypeId(const OZRecord& record) {
  HVServices::ReferenceTypeID type = record.GetReferenceType();
  if (type == 0) return HVServices::RefTypes::kGeneric;
  auto table = GetReferenceTypeTable();
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> entry;
  // A type the table does not know is shown as Generic too.
  if (!table || table->GetTypeByID(type, entry.Out()) != 0 || !entry)
    return HVServices::RefTypes::kGeneric;
  return isHiddenRefType(entry.get()) ? HVServices::RefTypes::kGeneric : type;
}

// Entries are added to what the vector already holds, so a second call with the same vector
// doubles them. Those read before an error stay in it.
HVServices::HVResult LoadTermsListFieldsIntoArray(std::vector<TERM_LIST>& fields) {
  HVServices::HVResult why = 0;
  auto table = GetReferenceTypeTable(&why);
  // Checked before the table is used, since why carries the reason when there is none.
  HVServices::FailOnError(why);
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> list;
  HVServices::FailOnError(table->GetTypeByName("Term List Fields", list.Out()));
  if (!list) HVServices::FailOnError(HVServices::kErrGeneric);
  HVServices::FieldID field = 0;
  HVServices::FailOnError(list->GetFirstField(&field));
  HVServices::HVResult code = 0;
  while (field != 0) {
    Ovalith::CBasePtr<HVServices::IString> label;
    code = list->GetFieldLabel(field, label.Out());
    // A missing label with code 0 also stops the walk, and the function then answers 0.
    if (code != 0 || !label) break;
    fields.push_back(TERM_LIST{pf::utf8ToWideReplacing(label->c_str()), field});
    HVServices::FieldID next = 0;
    code = list->GetNextField(field, &next);
    if (code != 0) break;
    field = next;
  }
  return code;
}
