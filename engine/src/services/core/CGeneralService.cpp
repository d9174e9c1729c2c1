/*
 * Computes a file's CRC-32 in blocks and lets a waiting caller on the main thread keep events
 * moving. Failures come back as result codes or are swallowed, since neither method may throw.
 */
#include "engine/src/services/core/CGeneralService.h"

#include <zlib.h>

#include <fstream>
#include <vector>

#include "pf/EventSource.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace ozcore {

namespace {
// How long HandleEvents waits for an event when none is pending: a caller that loops on
// it until a call ends does not spin.
constexpr double kEventWaitSeconds = 0.05;
}  // namespace

HVServices::HVResult CGeneralService::GetFileChecksum(const char* path,
                                                      std::uint32_t* checksum) noexcept {
  if (!path || !checksum) return HVServices::kErrNullParameter;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return HVServices::kErrFileAccessDenied;
    uLong sum = ::crc32(0L, Z_NULL, 0);
    std::vector<char> buffer(1 << 16);
    // The last, short read sets the stream's fail state but still reports its bytes through
    // gcount. A file of 100000 bytes gives 65536, then 34464, and then the loop ends; an empty
    // file gives a checksum of 0.
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const std::streamsize n = in.gcount();
      if (n > 0)
        sum = ::crc32(sum, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
    }
    // Reaching the end is normal; only a read error counts here, and then the caller's checksum
    // stays untouched.
    if (in.bad()) return HVServices::kErrFileAccessDenied;
    *checksum = static_cast<std::uint32_t>(sum);
    return HVServices::kNoError;
  } catch (...) {
    return HVServices::kErrMemory;
  }
}

void CGeneralService::HandleEvents() noexcept {
  try {
    pf::Runtime* runtime = pf::Runtime::currentOrNull();
    // On another thread, or without a runtime, the call returns at once without waiting.
    if (!runtime || !runtime->isMainThread()) return;
    (void)runtime->mainRunLoop().runOnce(pf::RunLoop::Default, kEventWaitSeconds, false);
    runtime->eventSource().dispatchQueued();
  } catch (...) {
  }
}

}  // namespace ozcore
