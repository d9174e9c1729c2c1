#pragma once

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IRetractionWatchList.h"
#include "app/core/Controllers/ITransferDetails.h"

namespace Controller::PrivateToControllerImplementations {

// The retraction notices of one lookup, read from the web call's details.
class IRetractionWatchListImp : public Ovalith::CBaseObject<Refloom::IRetractionWatchList> {
 public:
  // Holds a reference to the details (which may be null).
  static IRetractionWatchListImp* CreateInstance(Transfer::ITransferDetails* details) noexcept;

  std::uint32_t GetCount() noexcept override;
  HVServices::HVResult GetItem(std::uint32_t index, std::uint32_t* id, HVServices::IString** doi,
                               HVServices::IString** pubmedId, HVServices::IString** reason,
                               HVServices::IString** urls) noexcept override;

 private:
  explicit IRetractionWatchListImp(Transfer::ITransferDetails* details) : m_details(details) {}

  // The notice list in the details, or null.
  const Transfer::RetractionWatch::NoticeList* Notices() const;

  Ovalith::CBasePtr<Transfer::ITransferDetails> m_details;
};

}  // namespace Controller::PrivateToControllerImplementations
