/*
 * Turns a flat list of alternating labels and values into one two-column text. formattedPreview
 * works in two passes, because the columns depend on the widest label: the first builds the fields
 * and measures the labels, the second gives each line its paragraph style and joins the fields.
 * The columns come from tab stops and indents, so the text itself holds only tabs and line feeds.
 */
#include "wordaddin/dialogs/ReferencePreviewFormatter.h"

#include <algorithm>
#include <string>

#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/FontManager.h"
#include "wordaddin/dialogs/StyledTextConversion.h"

namespace CocoaDialogs {

namespace {

constexpr double kPreviewFieldSpacing = 6;

pf::AttributedString::Attributes PreviewAttributes(const pf::Ref<pf::Font>& font) {
  return {{pf::FontAttributeName, pf::Value(font)},
          {pf::ForegroundColorAttributeName, pf::Value(pf::Color::textColor())}};
}

}  // namespace

// Group 1 is the line and group 2 its ending, with "\r\n" tried first so that it counts as one.
// Group 1 needs at least one character, so blank lines give no match. The pattern is compiled once
// and shared.
const std::wregex& OZReferencePreviewFormatter::linePattern() {
  // Lines end at a carriage return, a line feed or the end of the text: a question mark or a
  // dollar sign inside a value is text.
  static const std::wregex pattern(L"([^\r\n]+)(\r\n|\r|\n|$)");
  return pattern;
}

std::vector<pf::Ref<pf::AttributedString>> OZReferencePreviewFormatter::previewFields_maxLabelWidth(
    const std::vector<CStyledString>& items, double& labelWidth, double& valueColumn) {
  const pf::Ref<pf::Font> valueFont = pf::Font::systemFontOfSize(pf::Font::systemFontSize());
  const pf::Ref<pf::Font> labelFont =
      pf::FontManager::shared().convertFont_toHaveTrait(valueFont, pf::BoldFontMask);
  labelWidth = 0;
  valueColumn = 0;
  std::vector<pf::Ref<pf::AttributedString>> fields;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Even positions are labels and start a field; odd ones are values and join the field just
    // started, so back() always has one. A last label without a value stays as a field with no
    // line feed.
    if (i % 2 == 0) {
      const pf::String label = ToNSString(items[i].text);
      labelWidth = std::max(labelWidth, labelFont->widthOfString(label));
      // The ": " is measured but not written; its width is the gap between the columns. If the
      // widest label takes 50 points and 57 with the ": ", labels end at 50 and values begin at
      // 57.
      valueColumn =
          std::max(valueColumn, labelFont->widthOfString(pf::String(label.units() + u": ")));
      fields.push_back(pf::make<pf::AttributedString>(pf::String(u"\t" + label.units() + u"\t"),
                                                      PreviewAttributes(labelFont)));
    } else {
      const CStyledString value = items[i] + L"\n";
      fields.back()->append(*attributedStringFromStyledString(value, valueFont));
    }
  }
  return fields;
}

PreviewLayout OZReferencePreviewFormatter::previewLayout(double labelWidth, double valueColumn) {
  PreviewLayout layout;
  layout.labelWidth = labelWidth;
  layout.valueColumn = valueColumn;
  pf::ParagraphStyle base = pf::ParagraphStyle::defaultStyle();
  // Text that wraps continues under the value, not under the label.
  base.headIndent = valueColumn;
  // The default stops up to the value column give way to the two of the columns.
  auto beyond =
      std::find_if(base.tabStops.begin(), base.tabStops.end(),
                   [&](const pf::ParagraphStyle::TabStop& t) { return t.location > valueColumn; });
  // With default stops at 28, 56 and 84 and a value column of 57, the first two go and the list
  // becomes 50, 57, 84. The search relies on the stops being in ascending order. A leftover stop
  // before the column would catch the label's tab.
  base.tabStops.erase(base.tabStops.begin(), beyond);
  base.tabStops.insert(base.tabStops.begin(), {{labelWidth, true}, {valueColumn, false}});
  base.firstLineHeadIndent = 0;
  base.paragraphSpacing = 0;
  layout.firstLine = base;
  layout.middleLine = base;
  // Later lines of a value have no label or tabs before them, so the indent alone brings them to
  // the column.
  layout.middleLine.firstLineHeadIndent = valueColumn;
  // Copied after the indent is set, so the last line has it too.
  layout.lastLine = layout.middleLine;
  layout.lastLine.paragraphSpacing = kPreviewFieldSpacing;
  layout.singleLine = base;
  layout.singleLine.paragraphSpacing = kPreviewFieldSpacing;
  return layout;
}

void OZReferencePreviewFormatter::applyParagraphStyles_regex_previewLayout(
    pf::AttributedString& field, const std::wregex& lines, const PreviewLayout& layout) {
  const std::u16string& units = field.string().units();
  // One wide character a unit: the match positions are the text's.
  const std::wstring text(units.begin(), units.end());
  std::vector<pf::Range> found;
  for (auto it = std::wsregex_iterator(text.begin(), text.end(), lines);
       it != std::wsregex_iterator(); ++it)
    if ((*it)[1].matched && (*it)[1].length() > 0)
      found.push_back(
          {static_cast<std::size_t>((*it).position(1)), static_cast<std::size_t>((*it).length(1))});
  for (std::size_t i = 0; i < found.size(); ++i) {
    // Three lines get first, middle and last; two get first and last; one gets the single style,
    // which joins the first line's indent with the space after the field.
    const pf::ParagraphStyle& style = found.size() == 1       ? layout.singleLine
                                      : i == 0                ? layout.firstLine
                                      : i + 1 == found.size() ? layout.lastLine
                                                              : layout.middleLine;
    // Adds the paragraph style alone, leaving the fonts and colours of the value's own styling.
    field.addAttribute(pf::ParagraphStyleAttributeName, style.toValue(), found[i]);
  }
}

pf::Ref<pf::AttributedString> OZReferencePreviewFormatter::formattedPreview(
    const std::vector<CStyledString>& items) {
  auto preview = pf::make<pf::AttributedString>();
  double labelWidth = 0, valueColumn = 0;
  // Must finish before the layout is made, since it fills in both widths.
  const auto fields = previewFields_maxLabelWidth(items, labelWidth, valueColumn);
  const PreviewLayout layout = previewLayout(labelWidth, valueColumn);
  for (const pf::Ref<pf::AttributedString>& field : fields) {
    applyParagraphStyles_regex_previewLayout(*field, linePattern(), layout);
    preview->append(*field);
  }
  return preview;
}

}  // namespace CocoaDialogs
