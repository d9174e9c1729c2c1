/*
 * Looks up entries in one table snapshot by position, id or name and hands each out as its own
 * info object. The lookups all end in GiveType, which turns a missing entry into an error and a
 * found one into an object with a reference for the caller. The info object shares the snapshot,
 * so it may outlive this table object.
 */
#include "engine/src/services/library/CReferenceTypeTable.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CReferenceTypeInfo.h"

#include "engine/src/services/library/CReferenceTypeTable.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CReferenceTypeInfo.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

using HVServices::HVResult;

CReferenceTypeTable* CReferenceTypeTable::Create(
    std::shared_ptr<const OZ::Store::RefTypeTable> table) {
  // Returned without an added reference; the caller adds one before handing it out.
  return new CReferenceTypeTable(std::move(table));
}

// `what` is worded to finish the error message, for example "at position 7" or "named Book".
// `entry` must come from m_table, because m_table is what the new object keeps alive.
HVResult CReferenceTypeTable::GiveType(const OZ::Store::RefTypeEntry* entry,
                                       const std::string& what,
                                       HVServices::IReferenceTypeInfo** type) {
  if (!type) return CEngineCall::Fail(HVServices::kErrNullParameter, "No type out.");
  *type = nullptr;
  // Lookups pass null for "not found", so they need no error handling of their own.
  if (!entry)
    return CEngineCall::Fail(HVServices::kErrNoProperty,
                             "There is no reference type " + what + ".");
  // Each call makes a new object, so asking twice for one type gives two different pointers to the
  // same entry.
  CReferenceTypeInfo* made = CReferenceTypeInfo::Create(m_table, entry);
  made->AddRef();
  *type = made;
  return HVServices::kNoError;
}

std::int32_t CReferenceTypeTable::GetCount() noexcept {
  // Positions for GetTypeAt run from 0 to one less than this count.
  return static_cast<std::int32_t>(m_table->typeCount());
}

HVResult CReferenceTypeTable::GetTypeAt(std::int32_t index,
                                        HVServices::IReferenceTypeInfo** type) noexcept {
  return CEngineCall::Run([&] {
    // Negative positions are caught before the cast, which would turn -1 into a huge unsigned
    // index. Positions past the end are left to typeAt.
    return GiveType(index < 0 ? nullptr : m_table->typeAt(static_cast<std::size_t>(index)),
                    "at position " + std::to_string(index), type);
  });
}

HVResult CReferenceTypeTable::GetFieldList(const char* name,
                                           HVServices::IReferenceTypeInfo** list) noexcept {
  // Lists and types are looked up by the same name search, so this does not check that the entry
  // found is really a list.
  return GetTypeByName(name, list);
}

HVResult CReferenceTypeTable::GetTypeByID(HVServices::ReferenceTypeID id,
                                          HVServices::IReferenceTypeInfo** type) noexcept {
  return CEngineCall::Run([&] { return GiveType(m_table->byId(id), std::to_string(id), type); });
}

HVResult CReferenceTypeTable::GetTypeByName(const char* name,
                                            HVServices::IReferenceTypeInfo** type) noexcept {
  return CEngineCall::Run([&] {
    // The name is converted from the caller's encoding to UTF-8 before the search. A null name
    // must not reach the conversion; it becomes an empty string for the message, and the next line
    // passes a null entry without searching.
    const std::string utf8 = name ? OZ::Store::TextCodec::toUtf8FromCaller(name) : std::string();
    return GiveType(name ? m_table->byName(utf8) : nullptr, "named " + utf8, type);
  });
}

HVResult CReferenceTypeTable::GetTypeByNumber(HVServices::ReferenceTypeID id,
                                              HVServices::IReferenceTypeInfo** type) noexcept {
  // Number and id are treated as the same thing here, so both calls give the same entry.
  return GetTypeByID(id, type);
}

}  // namespace ozcore
