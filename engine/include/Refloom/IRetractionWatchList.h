#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IString;
}

namespace Refloom {

// The retraction notices found for a library, handed to the engine.
class IRetractionWatchList : public Ovalith::IBase {
 public:
  virtual std::uint32_t GetCount() noexcept = 0;
  // kErrMemory for an index past the end or a notice without a numeric id. Each
  // text output receives a new string, releasing what it held.
  [[nodiscard]] virtual HVServices::HVResult GetItem(std::uint32_t index, std::uint32_t* id,
                                                     HVServices::IString** doi,
                                                     HVServices::IString** pubmedId,
                                                     HVServices::IString** reason,
                                                     HVServices::IString** urls) noexcept = 0;
};

}  // namespace Refloom
