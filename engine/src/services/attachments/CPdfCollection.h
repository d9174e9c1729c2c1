#pragma once

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IPdfCollection.h"

namespace ozcore {

class CDatabase;

// The file attachments of one library (extension 102): adds, lists and removes
// the links of a field value and deletes stored files no value holds any more,
// never a file outside the library's data folder. Files added with copy are
// stored in the data folder, named by their reference's fields when asked.
class CPdfCollection : public Ovalith::CBaseObject<Refloom::IPdfCollection> {
 public:
  // A new object with a count of 0.
  static CPdfCollection* Create(CDatabase& database);

  HVServices::HVResult AddLink(Refloom::IAttachmentSrcDataSink* source, bool copy,
                               const HVServices::IRecordAttachments::RenameOptions* options,
                               Refloom::IRenameSink* fields, HVServices::IWideString* value,
                               bool* added, HVServices::IWideString* newName) noexcept override;
  HVServices::HVResult RemoveLink(std::int64_t index,
                                  HVServices::IWideString* value) noexcept override;
  HVServices::HVResult DeleteUnreferenced(const wchar_t* links, const wchar_t* value,
                                          bool anyOnScrap) noexcept override;
  HVServices::HVResult ListLinks(const wchar_t* value, IGetLinkInfoSink* sink,
                                 std::int32_t flag) noexcept override;
  HVServices::HVResult CanMakeRelative(const wchar_t* value, bool* can) noexcept override;
  HVServices::HVResult MakeRelative(std::int32_t flags, Refloom::IRenameSink* fields,
                                    HVServices::IWideString* value,
                                    HVServices::IWideString* addedLinks, std::int64_t* converted,
                                    std::int64_t* unconverted) noexcept override;
  HVServices::HVResult WouldExceedLinkLimit(const wchar_t* value, std::int64_t count,
                                            bool* exceeds) noexcept override;
  HVServices::HVResult CanRenameRelative(const wchar_t* link, bool* can) noexcept override;
  HVServices::HVResult GetLinkLimit(std::int32_t* limit) noexcept override;
  HVServices::HVResult GetLongestNewName(std::int32_t* length) noexcept override;

  // The most links one value may hold.
  static constexpr std::int32_t kLinkLimit = 45;

 private:
  explicit CPdfCollection(CDatabase& database);

  Ovalith::CBasePtr<CDatabase> m_database;
};

}  // namespace ozcore
