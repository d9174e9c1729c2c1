#pragma once

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IPdfCollection.h"

namespace ozcore {

class CDatabase;

// The file attachments of one library (extension 102): lists and removes the
// links of a field value and deletes stored files no value holds any more,
// never a file outside the library's data folder.
class CPdfCollection : public Ovalith::CBaseObject<Refloom::IPdfCollection> {
 public:
  // A new object with a count of 0.
  static CPdfCollection* Create(CDatabase& database);

  HVServices::HVResult RemoveLink(std::int64_t index,
                                  HVServices::IWideString* value) noexcept override;
  HVServices::HVResult DeleteUnreferenced(const wchar_t* links, const wchar_t* value,
                                          bool anyOnScrap) noexcept override;
  HVServices::HVResult ListLinks(const wchar_t* value, IGetLinkInfoSink* sink,
                                 std::int32_t flag) noexcept override;

 private:
  explicit CPdfCollection(CDatabase& database);

  Ovalith::CBasePtr<CDatabase> m_database;
};

}  // namespace ozcore
