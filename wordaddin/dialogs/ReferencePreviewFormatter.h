#pragma once

#include <regex>
#include <vector>

#include "foundation/Common/CStyledString.h"
#include "pf/Ref.h"
#include "pf/ui/AttributedString.h"

namespace CocoaDialogs {

// The paragraph styles of one preview: labels right-aligned against the widest label,
// values from a common column (continuation lines too), 6 points after each field.
struct PreviewLayout {
  double labelWidth = 0;
  double valueColumn = 0;
  pf::ParagraphStyle firstLine, middleLine, lastLine, singleLine;
};

// A record's preview, the label and value pairs its source gives (label, value, label,
// value …), as one text in two columns: labels in bold, values with their own styles.
class OZReferencePreviewFormatter {
 public:
  // Empty for an empty list.
  static pf::Ref<pf::AttributedString> formattedPreview(const std::vector<CStyledString>& items);
  // One text per label with its value (a tab, the label, a tab, the value, a line feed),
  // and the widest label and the column of the values, measured in the label font.
  static std::vector<pf::Ref<pf::AttributedString>> previewFields_maxLabelWidth(
      const std::vector<CStyledString>& items, double& labelWidth, double& valueColumn);
  // The styles of the field's lines: each match of the pattern's first group is a line.
  static void applyParagraphStyles_regex_previewLayout(pf::AttributedString& field,
                                                       const std::wregex& lines,
                                                       const PreviewLayout& layout);
  static PreviewLayout previewLayout(double labelWidth, double valueColumn);
  // A line: the characters up to a carriage return, a line feed or the end.
  static const std::wregex& linePattern();
};

}  // namespace CocoaDialogs
