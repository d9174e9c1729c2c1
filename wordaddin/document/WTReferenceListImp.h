#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "pf/word/Style.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/IReferenceList.h"

namespace WT {

// A link found in the bibliography's text: start and end offsets.
using LinkRange = std::pair<std::int64_t, std::int64_t>;

// The bibliography field ("OZ.REFLIST ", or "OZ.SECTION.REFLIST " for one section): its
// result is rewritten from the formatted references, with a title, category headings,
// the add-in's paragraph styles, hanging indents, spacing, the bookmarks that citation
// links point to, and live web links.
class WTReferenceListImp : public IReferenceList {
 public:
  WTReferenceListImp(IDocument* document, pf::word::FieldPtr field, bool section);

  void Update(const std::vector<RefListItem>& items,
              const std::vector<GroupedRefListItem>& categories, int count1, int count2,
              const LayoutSpec& layout) override;
  void Empty() override;
  void Delete() override;
  void Unlink(const CString* text) override;
  pf::word::FieldPtr GetField() override { return m_field; }

  // Writes items [first, end) at the range, which is left collapsed after them.
  void InsertReferenceListText(const pf::word::RangePtr& range,
                               const std::vector<RefListItem>& items, std::size_t first,
                               std::size_t end, const std::vector<int>* numbers,
                               const LayoutSpec& layout,
                               const std::shared_ptr<pf::word::Style>& style);
  void InsertReferenceListGroupHeading(const pf::word::RangePtr& range,
                                       const GroupedRefListItem& category,
                                       const LayoutSpec& layout);
  // Turns the web addresses of the result into hyperlinks.
  void ActivateLinks();
  // The links of a text, in order.
  static std::vector<LinkRange> FindLinks(std::u16string_view text);

  static Ovalith::CBasePtr<IReferenceList> Make(IDocument* document, pf::word::FieldPtr field,
                                                bool section);

 protected:
  ~WTReferenceListImp() override = default;

 private:
  const pf::word::FieldPtr& Field() const;

  pf::word::FieldPtr m_field;
  pf::word::DocumentPtr m_wordDocument;
  bool m_section;
};

// "_OZREF_n" (the document's bibliography, section 0) or "_OZREF_s_n", n counted from 1.
std::string MakeReflistBookmarkName(int section, int referenceNumber);

}  // namespace WT
