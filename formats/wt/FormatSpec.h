#pragma once

#include <memory>
#include <vector>

#include "formats/wt/Citation.h"
#include "formats/wt/RecordKey.h"
#include "mfc/CString.h"

namespace WT {

// A request to format a document's citations and bibliography.
struct FormatSpec {
  virtual ~FormatSpec() = default;
  FormatSpec() = default;
  FormatSpec(const FormatSpec&) = default;
  FormatSpec& operator=(const FormatSpec&) = default;

  CString DocumentName;
  int DocumentID = 0;
  CString FileExtension;  // ".docx"
  CString Style;
  int StartingRefnum = 1;
  int SectionCount = 1;
  int RequestFlag = 0;
  int CategoriesEnabled = 0;
  std::vector<ReferenceGroup> ReferenceGroups;
  std::vector<FormattedCitation> Citations;
  // Whatever the sender attaches to the request; never archived.
  std::shared_ptr<void> AttachedObject;
};

}  // namespace WT
