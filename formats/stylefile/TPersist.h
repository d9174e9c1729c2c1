#pragma once

#include <cstdint>

#include "formats/stylefile/BibStyleRec.h"
#include "formats/stylefile/CTaggedArchive.h"
#include "formats/stylefile/ITaggedObject.h"
#include "formats/stylefile/StyleLayout.h"
#include "foundation/Common/CStyleRunArray.h"
#include "foundation/Common/CStyleRunElement.h"
#include "foundation/Common/CStyledString.h"

namespace Ovalith {

// Reads and writes one record type in a tagged archive. A record with a table in
// StyleLayout.h is read and written by walking it (StylePersist.cpp): the reader takes the
// children it knows, skips the others, keeps defaults for missing members, resets
// out-of-range choices to 0 and runs the derivations of StyleDerivations.h right after their
// sources. The types below without a table persist themselves.
template <class T>
class TPersist : public ITaggedObject {
 public:
  explicit TPersist(T& record) : m_record(record) {}
  void Load(CTaggedArchive& archive) override;
  void Store(CTaggedArchive& archive) override;

 private:
  T& m_record;
};

// Root tag of a style file and the codes of its header.
inline constexpr std::uint16_t kStyleRootTag = 0x1000;
inline constexpr pf::FourCC kStyleSignature = pf::fourcc("OVLT");
inline constexpr pf::FourCC kStyleKind = pf::fourcc("STYL");
inline constexpr pf::FourCC kStyleAltSignature = pf::fourcc("RFLM");
inline constexpr pf::FourCC kStyleAltKind = pf::fourcc("OZFT");

// A styled field as either form: a plain string item (one plain run) or a styled-string
// object.
void LoadStyledField(CTaggedArchive& archive, CStyledString& field);
void StoreStyledField(CTaggedArchive& archive, std::uint16_t tag, CStyledString& field);

template <>
void TPersist<CStyledString>::Load(CTaggedArchive&);
template <>
void TPersist<CStyledString>::Store(CTaggedArchive&);
template <>
void TPersist<CStyleRunArray>::Load(CTaggedArchive&);
template <>
void TPersist<CStyleRunArray>::Store(CTaggedArchive&);
template <>
void TPersist<CStyleRunElement>::Load(CTaggedArchive&);
template <>
void TPersist<CStyleRunElement>::Store(CTaggedArchive&);
template <>
void TPersist<TextStyle>::Load(CTaggedArchive&);
template <>
void TPersist<TextStyle>::Store(CTaggedArchive&);
template <>
void TPersist<TemplateMap>::Load(CTaggedArchive&);
template <>
void TPersist<TemplateMap>::Store(CTaggedArchive&);
template <>
void TPersist<ReferenceGroupLayout>::Load(CTaggedArchive&);
template <>
void TPersist<ReferenceGroupLayout>::Store(CTaggedArchive&);

extern template class TPersist<BibStyleRec>;
extern template class TPersist<StyleLayout::StyleInfoOnly>;

}  // namespace Ovalith
