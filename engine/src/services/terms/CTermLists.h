/*
 * Declares the interface object for one database's term lists. It keeps no list data of its own,
 * only the database and the reference type service it works with. Instances come from Create,
 * because the constructor is private.
 */
#pragma once

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/ITermLists.h"
#include "engine/src/storage/TermListTable.h"

namespace ozcore {

class CDatabase;
class CReferenceTypeService;

// A library's term lists, read from the library at each call.
class CTermLists : public Ovalith::CBaseObject<Refloom::ITermLists> {
 public:
  // The new object goes to out, and the return value carries only the result code.
  static HVServices::HVResult Create(CDatabase* database, CReferenceTypeService* types,
                                     CTermLists** out);

  HVServices::HVResult CreateTermList(const wchar_t* name, bool journalList,
                                      std::int32_t reserved) noexcept override;
  HVServices::HVResult DeleteTermList(const wchar_t* name) noexcept override;
  // The count and the index of GetTermList are 16-bit, so neither can go past 32767.
  std::int16_t GetCount() noexcept override;
  HVServices::HVResult GetTermList(std::int16_t index, Refloom::ITermList** list) noexcept override;
  HVServices::HVResult FindTermList(const wchar_t* name,
                                    Refloom::ITermList** list) noexcept override;
  HVServices::HVResult GetLinkedTermList(HVServices::FieldID field,
                                         Refloom::ITermList** list) noexcept override;
  std::int16_t GetMaxLinkedFields() noexcept override;
  HVServices::HVResult UnlinkField(std::int32_t field) noexcept override;

 private:
  CTermLists(CDatabase* database, CReferenceTypeService* types)
      : m_database(database), m_types(types) {}
  HVServices::HVResult Hand(const OZ::Store::TermListInfo& info, Refloom::ITermList** list);

  Ovalith::CBasePtr<CDatabase> m_database;
  // A plain pointer without ownership: the service has to outlive this object.
  CReferenceTypeService* m_types;
};

}  // namespace ozcore
