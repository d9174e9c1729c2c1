#pragma once

#include <cstdint>
#include <vector>

#include "Ovalith/CBaseObject.h"
#include "app/core/Controllers/IClipSource.h"
#include "pf/Ref.h"
#include "pf/ui/Pasteboard.h"

// The clip source of a drag, a drop or a paste over one pasteboard: file names
// dropped in (4), a group (5), a group set (6) and the source of a reference
// drag inside this process (7; 8 only asks whether it is there).
//
// Bytes are little-endian 64-bit words: a group is its number, then each
// identifier as its length and bytes (every length checked against the data);
// a drag source is the two words of a token that DragSourceRegistry resolves
// to the controller and the view, never the addresses themselves.
class MacClipSourceImp : public Ovalith::CBaseObject<Controller::IClipSource> {
 public:
  // Retains the pasteboard; the count starts at 0 and the creator adds the first.
  static MacClipSourceImp* CreateInstance(pf::Pasteboard* pasteboard) noexcept;

  bool Get(std::int64_t type, std::vector<std::int64_t>* data) noexcept override;
  bool Put(std::int64_t type, std::vector<std::int64_t>* data) noexcept override;
  bool IsAvailable(std::int64_t type) noexcept override;
  void SetDrag(std::int64_t) noexcept override {}

  // The pasteboard type of a clip type; empty outside the table.
  static std::string PasteboardType(std::int64_t type);

 private:
  explicit MacClipSourceImp(pf::Pasteboard* pasteboard) : m_pasteboard(pasteboard) {}

  bool GetGroup(std::int64_t type, std::vector<std::int64_t>& data);
  bool GetDragSource(std::vector<std::int64_t>& data);
  bool GetFileNames(std::vector<std::int64_t>& data);

  pf::Ref<pf::Pasteboard> m_pasteboard;
};
