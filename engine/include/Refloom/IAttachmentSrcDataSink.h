#pragma once

#include <cstdint>

#include "HVServices/Types.h"

namespace Refloom {

// Where a new attachment comes from: a file of this computer, or bytes held by
// the caller. Lives for one engine call; not reference counted.
class IAttachmentSrcDataSink {
 public:
  // The name the new file should have; none to keep the source's name.
  virtual const wchar_t* ProposedName() noexcept = 0;
  virtual bool SrcIsFile() noexcept = 0;
  // The source file's path (when SrcIsFile).
  virtual const wchar_t* GetFilepath() noexcept = 0;
  // The bytes (when not SrcIsFile); valid during the call.
  [[nodiscard]] virtual HVServices::HVResult GetBuffer(const void** data,
                                                       std::int64_t* length) noexcept = 0;

 protected:
  ~IAttachmentSrcDataSink() = default;
};

}  // namespace Refloom
