/*
 * Finds or creates the add-in's paragraph styles in a document. Each getter looks its style up by
 * name; a missing one is added, given Normal's settings and then its own. The two bibliography
 * getters go on to apply the layout's font on every call, whereas the category styles are returned
 * as found. Creation must keep that order, since copying from Normal replaces the font and
 * paragraph format.
 */
#include "wordaddin/document/AddinStyles.h"

#include "pf/word/ComError.h"
#include "wordaddin/document/AddinContext.h"

namespace WT {

namespace {

// Styles.Item by name; a failing lookup counts as a missing style.
std::shared_ptr<pf::word::Style> FindAddinStyle(const pf::word::DocumentPtr& document,
                                                const char16_t* name) {
  try {
    return document->style(name);
  } catch (const pf::word::com::Error&) {
    return nullptr;
  }
}

std::shared_ptr<pf::word::Style> AddAddinStyle(const pf::word::DocumentPtr& document,
                                               const char16_t* name) {
  // A null result from addStyle becomes a COM error here, so callers can use the returned style
  // without a test.
  auto style = pf::word::com::required(document->addStyle(name, pf::word::StyleType::Paragraph));
  InitializeStyleBasedOnNormal(document, *style);
  return style;
}

// A layout without a font leaves the style's own.
void ApplyLayoutFont(pf::word::Style& style, const LayoutSpec& layout) {
  pf::word::Font font = style.font();
  if (!layout.FontName.IsEmpty()) font.setName(ToWord(layout.FontName.View()));
  // A size of 0 or less counts as not given, like an empty name.
  if (layout.FontSize > 0) font.setSize(layout.FontSize);
}

std::shared_ptr<pf::word::Style> CategoryStyle(const pf::word::DocumentPtr& document,
                                               const char16_t* name,
                                               pf::word::Alignment alignment) {
  // Returning here keeps changes made to an existing style; the bold, spacing and alignment below
  // are set at creation only.
  if (auto found = FindAddinStyle(document, name)) return found;
  auto style = AddAddinStyle(document, name);
  style->font().setBold(true);
  pf::word::ParagraphFormat format = style->paragraphFormat();
  format.setSpaceBefore(6);
  format.setSpaceAfter(6);
  format.setAlignment(alignment);
  return style;
}

}  // namespace

void InitializeStyleBasedOnNormal(const pf::word::DocumentPtr& document, pf::word::Style& style) {
  auto normal = pf::word::com::required(document->style(pf::word::BuiltinStyle::Normal));
  // Normal becomes the base, and its borders, paragraph format, font and languages are also copied
  // into the style itself. A document that yields no Normal style makes this function throw before
  // anything is changed.
  style.setBaseStyle(*normal);
  style.copyBorders(*normal);
  style.paragraphFormat().assign(normal->paragraphFormat());
  style.setFont(normal->font());
  style.setAutomaticallyUpdate(normal->automaticallyUpdate());
  style.setLanguageID(normal->languageID());
  style.setLanguageIDFarEast(normal->languageIDFarEast());
  style.unlinkFromList();
  style.setHidden(false);
}

pf::word::Alignment MapAlignment(int alignment) {
  return alignment == 1 ? pf::word::Alignment::Center : pf::word::Alignment::Left;
}

std::shared_ptr<pf::word::Style> GetBibliographyTitleStyle(const pf::word::DocumentPtr& document,
                                                           const LayoutSpec& layout) {
  auto style = FindAddinStyle(document, kBibliographyTitleStyle);
  if (!style) {
    style = AddAddinStyle(document, kBibliographyTitleStyle);
    pf::word::ParagraphFormat format = style->paragraphFormat();
    format.setAlignment(pf::word::Alignment::Center);
    // Zero lines are zero points: this clears the space after that was just copied from Normal.
    format.setSpaceAfter(WordApp().linesToPoints(0.0));
  }
  ApplyLayoutFont(*style, layout);
  return style;
}

std::shared_ptr<pf::word::Style> GetBibliographyStyle(const pf::word::DocumentPtr& document,
                                                      const pf::word::RangePtr& range,
                                                      const LayoutSpec& layout) {
  auto style = FindAddinStyle(document, kBibliographyStyle);
  if (!style) {
    style = AddAddinStyle(document, kBibliographyStyle);
    const auto paragraphs = range->paragraphs();
    const std::size_t n = paragraphs.size();
    // Five paragraphs give index 3, the fourth; one or two give index 0. With none the index is
    // also 0, the test below fails, and the style keeps Normal's alignment.
    const std::size_t index = n <= 1 ? 0 : n - 2;  // paragraph n - 1, counted from 1
    if (index < paragraphs.size())
      style->paragraphFormat().setAlignment(paragraphs[index]->paragraphFormat().alignment());
  }
  ApplyLayoutFont(*style, layout);
  // Turns the layout's value into half-line steps from single spacing: 0 gives 1 line (12 points),
  // 1 gives 1.5 lines (18 points) and 2 gives 2 lines (24 points). It is set on existing styles
  // too.
  style->paragraphFormat().setLineSpacing(WordApp().linesToPoints((layout.LineSpacing + 2) * 0.5));
  return style;
}

std::shared_ptr<pf::word::Style> GetCategoryTitleStyle(const pf::word::DocumentPtr& document) {
  return CategoryStyle(document, kCategoryTitleStyle, pf::word::Alignment::Center);
}

std::shared_ptr<pf::word::Style> GetCategoryHeadingStyle(const pf::word::DocumentPtr& document) {
  return CategoryStyle(document, kCategoryHeadingStyle, pf::word::Alignment::Left);
}

}  // namespace WT
