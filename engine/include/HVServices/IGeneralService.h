#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "Ovalith/IBase.h"

namespace HVServices {

// The file half of service 1.
class IFileService : public Ovalith::IBase {
 public:
  // The CRC-32 of a file's bytes, by its UTF-8 path; kErrFileAccessDenied when it
  // cannot be read, kErrNullParameter for a null argument.
  [[nodiscard]] virtual HVResult GetFileChecksum(const char* path,
                                                 std::uint32_t* checksum) noexcept = 0;
};

// Service 1: files, and the events of the application's main thread for callers that
// wait on it (a window closing while a web call ends).
class IGeneralService : public IFileService {
 public:
  // Runs the main thread's pending events once, waiting a moment for one when none is
  // there; off the main thread it does nothing.
  virtual void HandleEvents() noexcept = 0;
};

}  // namespace HVServices
