#pragma once

#include <vector>

#include "Ovalith/IBase.h"
#include "formats/wt/DocumentSpecs.h"
#include "formats/wt/FormatResult.h"
#include "mfc/CString.h"
#include "pf/word/Field.h"

namespace WT {

// The bibliography field of a document, or of one of its sections.
class IReferenceList : public Ovalith::IBase {
 public:
  // Rewrites the bibliography: title, category headings, references, bookmarks, links.
  // The two counts are not used.
  virtual void Update(const std::vector<RefListItem>& items,
                      const std::vector<GroupedRefListItem>& categories, int count1, int count2,
                      const LayoutSpec& layout) = 0;
  virtual void Empty() = 0;
  virtual void Delete() = 0;
  // Replaces the field by its result, after setting the result to text when given.
  virtual void Unlink(const CString* text) = 0;
  // Null after Delete or Unlink.
  virtual pf::word::FieldPtr GetField() = 0;
};

}  // namespace WT
