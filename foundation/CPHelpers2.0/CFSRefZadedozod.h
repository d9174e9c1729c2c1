#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/CPHelpers2.0/CPath.h"
#include "pf/FileInfo.h"

namespace Ovalith::CP {

// The legacy form of a file reference: the volume, the folder that holds the
// item and the item's name.
struct legacy_file_spec {
  dev_t volume = 0;
  ino_t parent = 0;
  std::wstring name;
};

// Bridges a path and the platform's reference to an existing item; each side
// is produced from the other once, on demand.
class CFSRefZadedozod {
 public:
  static constexpr int32_t kNoPath = -620;          // built without a path
  static constexpr int32_t kNoUtf8 = -8764;         // the path has no UTF-8 form
  static constexpr int32_t kNotFound = -43;         // nothing at the path
  static constexpr int32_t kPlatformFailure = -36;  // any other refusal

  explicit CFSRefZadedozod(const v20::CPath& path);
  explicit CFSRefZadedozod(const pf::FileInfo& reference);

  // Throw CException code 0 when the other side cannot be produced.
  operator const pf::FileInfo&() const;
  operator const v20::CPath&() const;

  // The same without throwing: null on failure.
  const pf::FileInfo* _make_FSRef() const;
  const v20::CPath* _make_path() const;

  [[nodiscard]] bool get_fsspec(legacy_file_spec& out) const;
  int32_t status() const { return m_status; }

 private:
  mutable int32_t m_status = 0;
  mutable std::optional<pf::FileInfo> m_ref;
  mutable std::optional<v20::CPath> m_path;
};

}  // namespace Ovalith::CP
