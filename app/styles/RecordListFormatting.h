#pragma once

#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "app/styles/FormattedParagraph.h"

namespace HVServices {
class IRecordList;
}

namespace Refloom::Styles {

// How a record list is formatted.
struct RecordListFormatRequest {
  // A style name or a style file's path; empty for the current output style.
  std::wstring style;
  // Sorted as the style sorts its bibliography (with its category headings); otherwise
  // every record in the list's order.
  bool bibliographyOrder = true;
};

// Formats the records of a list through the engine's format-record-list service into
// paragraphs, one entry after another. Answers the engine's code: 0 when the list was
// formatted; the paragraphs are then complete, otherwise they are left empty.
HVServices::HVResult FormatRecordList(HVServices::IRecordList* list,
                                      const RecordListFormatRequest& request,
                                      std::vector<FormattedParagraph>& paragraphs);

}  // namespace Refloom::Styles
