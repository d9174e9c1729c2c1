/*
 * Keeps the current reference-type table and lets callers read, rename, load and save it. The
 * table is loaded on first use and then held as a shared, constant snapshot. Edits and loads never
 * change that snapshot; they build another table and swap the pointer once it is ready. Changes
 * stay in memory until SaveTable writes them. The default names and labels come from the shipped
 * table and so ignore the user's edits.
 */
#include "engine/src/services/library/CReferenceTypeService.h"

#include "HVServices/IReferenceTypeInfo.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CReferenceTypeTable.h"
#include "engine/src/storage/RefTypeStore.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/Runtime.h"

namespace ozcore {

using HVServices::HVResult;

// Loads once and returns a shared pointer, so a caller's table stays alive after an edit or a load
// has replaced m_table.
std::shared_ptr<const OZ::Store::RefTypeTable> CReferenceTypeService::Table() {
  if (!m_table) {
    auto table = std::make_shared<OZ::Store::RefTypeTable>();
    // A failed load is not passed on as an error. The table that load leaves behind is used all
    // the same, and the message records why.
    OZ::Store::Status status = OZ::Store::RefTypeStore::load(*table);
    m_loadMessage = status ? std::string() : status.message();
    // The user's file is left as it is; say why their own types are missing.
    if (!status)
      if (pf::Runtime* runtime = pf::Runtime::currentOrNull())
        runtime->log("Using the built-in reference types: " + m_loadMessage);
    // Set after a failed load too, so later calls don't read the file again or log the same
    // message again.
    m_table = std::move(table);
  }
  return m_table;
}

HVResult CReferenceTypeService::GetDefaultTypeName(HVServices::ReferenceTypeID type,
                                                   HVServices::IWideString** name) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!name) return CEngineCall::Fail(HVServices::kErrNullParameter, "No name out.");
    std::string text;
    // Asks the static defaults, so a name changed through SetTypeName has no effect on this
    // answer.
    if (HVResult r = CEngineCall::Result(OZ::Store::RefTypeTable::defaultName(type, text)))
      return r;
    return CEngineCall::SetWideString(name, OZ::Store::TextCodec::toWide(text));
  });
}

HVResult CReferenceTypeService::GetDefaultFieldLabel(HVServices::ReferenceTypeID type,
                                                     HVServices::FieldID field,
                                                     HVServices::IWideString** label) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!label) return CEngineCall::Fail(HVServices::kErrNullParameter, "No label out.");
    const OZ::Store::RefTypeTable& shipped = OZ::Store::RefTypeTable::defaults();
    const OZ::Store::RefTypeEntry* entry = shipped.byId(type);
    // Named lists live in the same table as the types and can be found by id as well, so they have
    // to be turned away here.
    if (!entry || entry->isList)
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               "There is no reference type " + std::to_string(type) + ".");
    // Separates two cases: a field with no label in the shipped catalogue is an error, while a
    // known field that this type doesn't use passes and gets an empty label below.
    if (shipped.fieldLabel(field).empty())
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "There is no field " + std::to_string(field) + ".");
    // A field the shipped type does not use has no label there: answering the catalogue's
    // would put every field into every type when defaults are restored and saved.
    const OZ::Store::RefTypeField* f = entry->field(field);
    return CEngineCall::SetWideString(label,
                                      f ? OZ::Store::TextCodec::toWide(f->label) : std::wstring());
  });
}

// Copies the current table, runs the edit on the copy and swaps it in if the edit succeeded. The
// callback gets a table it may change and returns a status.
template <class Edit>
HVResult CReferenceTypeService::EditTable(Edit&& edit) {
  return CEngineCall::Run([&]() -> HVResult {
    // Table() loads the user's table first if nothing has been read yet, so an edit never starts
    // from an empty one.
    auto copy = std::make_shared<OZ::Store::RefTypeTable>(*Table());
    // On failure the copy is dropped and the current table stays as it was, even if the edit had
    // already changed part of the copy.
    if (HVResult r = CEngineCall::Result(edit(*copy))) return r;
    m_table = std::move(copy);
    return HVServices::kNoError;
  });
}

HVResult CReferenceTypeService::SetTypeName(HVServices::ReferenceTypeID type,
                                            const char* name) noexcept {
  if (!name) return CEngineCall::Fail(HVServices::kErrNullParameter, "No name.");
  // Capturing by reference is fine because EditTable runs the callback before it returns.
  return EditTable([&](OZ::Store::RefTypeTable& t) { return t.setName(type, name); });
}

HVResult CReferenceTypeService::SetFieldLabel(HVServices::ReferenceTypeID type,
                                              HVServices::FieldID field,
                                              const char* label) noexcept {
  if (!label) return CEngineCall::Fail(HVServices::kErrNullParameter, "No label.");
  return EditTable([&](OZ::Store::RefTypeTable& t) { return t.setFieldLabel(type, field, label); });
}

HVResult CReferenceTypeService::LoadTable(const char* path) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    auto loaded = std::make_shared<OZ::Store::RefTypeTable>();
    // The two cases treat failure differently. A named file that can't be loaded gives an error
    // and keeps the current table; a null path reloads the user's own table and reports success
    // even if that load failed, with the reason in m_loadMessage.
    if (path) {
      if (HVResult r = CEngineCall::Result(OZ::Store::RefTypeStore::loadFile(
              OZ::Store::TextCodec::pathFromCaller(path), *loaded)))
        return r;
      // The load message is not touched here; it goes on describing the last load of the user's
      // own table.
      m_table = std::move(loaded);
      return HVServices::kNoError;
    }
    // The user's own store again: what Table() reads on first use.
    OZ::Store::Status status = OZ::Store::RefTypeStore::load(*loaded);
    m_loadMessage = status ? std::string() : status.message();
    // Replaces the current table, so edits that were not saved are lost.
    m_table = std::move(loaded);
    return HVServices::kNoError;
  });
}

HVResult CReferenceTypeService::SaveTable(const char* path) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // A null path means the user's own table file, the counterpart of LoadTable with a null path.
    const std::filesystem::path target = path ? OZ::Store::TextCodec::pathFromCaller(path)
                                              : OZ::Store::RefTypeStore::userTablePath();
    // Writes the current table with its edits. If none has been read yet, Table() loads it first.
    // Saving to another path does not change which table is current.
    return CEngineCall::Result(OZ::Store::RefTypeStore::save(*Table(), target));
  });
}

HVResult CReferenceTypeService::GetListFieldName(HVServices::IReferenceTypeInfo* entry,
                                                 HVServices::FieldID field,
                                                 HVServices::IString** name) noexcept {
  if (!entry) return CEngineCall::Fail(HVServices::kErrNullParameter, "No type or field list.");
  // The answer comes from the entry's own snapshot, not from the service's current table, so an
  // entry fetched before a SetFieldLabel still gives the old label.
  return entry->GetFieldLabel(field, name);
}

HVResult CReferenceTypeService::GetFirstListField(HVServices::IReferenceTypeInfo* entry,
                                                  HVServices::FieldID* field) noexcept {
  if (!entry) return CEngineCall::Fail(HVServices::kErrNullParameter, "No type or field list.");
  // Starts the walk that GetNextListField continues; both calls should get the same entry.
  return entry->GetFirstField(field);
}

HVResult CReferenceTypeService::GetNextListField(HVServices::IReferenceTypeInfo* entry,
                                                 HVServices::FieldID field,
                                                 HVServices::FieldID* next) noexcept {
  if (!entry) return CEngineCall::Fail(HVServices::kErrNullParameter, "No type or field list.");
  return entry->GetNextField(field, next);
}

HVResult CReferenceTypeService::GetReferenceTypeTable(
    HVServices::IReferenceTypeTable** table) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!table) return CEngineCall::Fail(HVServices::kErrNullParameter, "No table out.");
    // The object wraps the table as it is now. Later edits don't show in it, so a caller that
    // wants them has to ask for a table again.
    CReferenceTypeTable* made = CReferenceTypeTable::Create(Table());
    // Adds the reference that the caller owns and must release.
    made->AddRef();
    *table = made;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
