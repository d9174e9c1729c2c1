#pragma once

#include <cstdint>
#include <vector>

#include "Ovalith/IBase.h"

namespace Controller {

// The types of a clip source's data. The values are fixed: the window side and the
// controllers agree on them.
namespace ClipKind {
inline constexpr std::int64_t kFileNames = 4;
inline constexpr std::int64_t kGroup = 5;
inline constexpr std::int64_t kGroupSet = 6;
inline constexpr std::int64_t kDragSource = 7;  // the source of a reference drag
inline constexpr std::int64_t kDragSourceQuery = 8;
}  // namespace ClipKind

// A drag, drop or paste as controllers see it: typed vectors of long integers
// (ClipKind). Reference counted.
class IClipSource : public Ovalith::IBase {
 public:
  virtual bool Get(std::int64_t type, std::vector<std::int64_t>* data) noexcept = 0;
  virtual bool Put(std::int64_t type, std::vector<std::int64_t>* data) noexcept = 0;
  virtual bool IsAvailable(std::int64_t type) noexcept = 0;
  virtual void SetDrag(std::int64_t type) noexcept = 0;
};

}  // namespace Controller
