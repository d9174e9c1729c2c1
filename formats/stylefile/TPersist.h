#pragma once

#include <cstdint>

#include "formats/stylefile/BibStyleRec.h"
#include "formats/stylefile/CTaggedArchive.h"
#include "formats/stylefile/ITaggedObject.h"
#include "foundation/Common/CStyleRunArray.h"
#include "foundation/Common/CStyleRunElement.h"
#include "foundation/Common/CStyledString.h"

namespace Ovalith {

// Reads and writes one record type in a tagged archive. Readers take the children they
// know, skip the others, keep defaults for missing members, reset out-of-range choices
// to 0 and run the derivations of StyleDerivations.h right after their sources.
template <class T>
class TPersist : public ITaggedObject {
 public:
  explicit TPersist(T& record) : m_record(record) {}
  void Load(CTaggedArchive& archive) override;
  void Store(CTaggedArchive& archive) override;

 private:
  T& m_record;
};

// Only the style information of a whole style file (the child 0x1001 of the root); every
// other child of the root is passed over by seeking.
struct BibStyleInfoRecWrapper {
  BibStyleInfoRec info;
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
void TPersist<GroupRec>::Load(CTaggedArchive&);
template <>
void TPersist<GroupRec>::Store(CTaggedArchive&);
template <>
void TPersist<WtFmtRec>::Load(CTaggedArchive&);
template <>
void TPersist<WtFmtRec>::Store(CTaggedArchive&);
template <>
void TPersist<TemplateMap>::Load(CTaggedArchive&);
template <>
void TPersist<TemplateMap>::Store(CTaggedArchive&);
template <>
void TPersist<AuthSeps>::Load(CTaggedArchive&);
template <>
void TPersist<AuthSeps>::Store(CTaggedArchive&);
template <>
void TPersist<AuthListAbb>::Load(CTaggedArchive&);
template <>
void TPersist<AuthListAbb>::Store(CTaggedArchive&);
template <>
void TPersist<AuthFmt>::Load(CTaggedArchive&);
template <>
void TPersist<AuthFmt>::Store(CTaggedArchive&);
template <>
void TPersist<SortByRec>::Load(CTaggedArchive&);
template <>
void TPersist<SortByRec>::Store(CTaggedArchive&);
template <>
void TPersist<SortFieldsRec>::Load(CTaggedArchive&);
template <>
void TPersist<SortFieldsRec>::Store(CTaggedArchive&);
template <>
void TPersist<StyleSortRec>::Load(CTaggedArchive&);
template <>
void TPersist<StyleSortRec>::Store(CTaggedArchive&);
template <>
void TPersist<RangeRec>::Load(CTaggedArchive&);
template <>
void TPersist<RangeRec>::Store(CTaggedArchive&);
template <>
void TPersist<GroupedRefsRec>::Load(CTaggedArchive&);
template <>
void TPersist<GroupedRefsRec>::Store(CTaggedArchive&);
template <>
void TPersist<FieldSubstitutions>::Load(CTaggedArchive&);
template <>
void TPersist<FieldSubstitutions>::Store(CTaggedArchive&);
template <>
void TPersist<ReferenceGroup>::Load(CTaggedArchive&);
template <>
void TPersist<ReferenceGroup>::Store(CTaggedArchive&);
template <>
void TPersist<ReferenceGroupLayout>::Load(CTaggedArchive&);
template <>
void TPersist<ReferenceGroupLayout>::Store(CTaggedArchive&);
template <>
void TPersist<JournalAbbRec>::Load(CTaggedArchive&);
template <>
void TPersist<JournalAbbRec>::Store(CTaggedArchive&);
template <>
void TPersist<AnonRec>::Load(CTaggedArchive&);
template <>
void TPersist<AnonRec>::Store(CTaggedArchive&);
template <>
void TPersist<LayoutRec>::Load(CTaggedArchive&);
template <>
void TPersist<LayoutRec>::Store(CTaggedArchive&);
template <>
void TPersist<ImageFmtRec>::Load(CTaggedArchive&);
template <>
void TPersist<ImageFmtRec>::Store(CTaggedArchive&);
template <>
void TPersist<SectionFmtRec>::Load(CTaggedArchive&);
template <>
void TPersist<SectionFmtRec>::Store(CTaggedArchive&);
template <>
void TPersist<CWindowRect>::Load(CTaggedArchive&);
template <>
void TPersist<CWindowRect>::Store(CTaggedArchive&);
template <>
void TPersist<BibStyleInfoRec>::Load(CTaggedArchive&);
template <>
void TPersist<BibStyleInfoRec>::Store(CTaggedArchive&);
template <>
void TPersist<BibFmtRec>::Load(CTaggedArchive&);
template <>
void TPersist<BibFmtRec>::Store(CTaggedArchive&);
template <>
void TPersist<CitFmtRec>::Load(CTaggedArchive&);
template <>
void TPersist<CitFmtRec>::Store(CTaggedArchive&);
template <>
void TPersist<ShortformFmtRec>::Load(CTaggedArchive&);
template <>
void TPersist<ShortformFmtRec>::Store(CTaggedArchive&);
template <>
void TPersist<RepeatRefsRec>::Load(CTaggedArchive&);
template <>
void TPersist<RepeatRefsRec>::Store(CTaggedArchive&);
template <>
void TPersist<FootFmtRec>::Load(CTaggedArchive&);
template <>
void TPersist<FootFmtRec>::Store(CTaggedArchive&);
template <>
void TPersist<BibStyleRec>::Load(CTaggedArchive&);
template <>
void TPersist<BibStyleRec>::Store(CTaggedArchive&);
template <>
void TPersist<BibStyleInfoRecWrapper>::Load(CTaggedArchive&);
template <>
void TPersist<BibStyleInfoRecWrapper>::Store(CTaggedArchive&);

}  // namespace Ovalith
