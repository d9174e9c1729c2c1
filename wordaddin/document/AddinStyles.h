#pragma once

#include <memory>

#include "formats/wt/DocumentSpecs.h"
#include "pf/word/Constants.h"
#include "pf/word/Document.h"
#include "pf/word/Range.h"
#include "pf/word/Style.h"

// The four paragraph styles the add-in keeps in every document it formats, found by name
// and made, based on Normal, when missing.
namespace WT {

inline constexpr const char16_t* kBibliographyTitleStyle = u"Refloom Bibliography Title";
inline constexpr const char16_t* kBibliographyStyle = u"Refloom Bibliography";
inline constexpr const char16_t* kCategoryTitleStyle = u"Refloom Category Title";
inline constexpr const char16_t* kCategoryHeadingStyle = u"Refloom Category Heading";

// Font name and size follow the layout on every call.
std::shared_ptr<pf::word::Style> GetBibliographyTitleStyle(const pf::word::DocumentPtr& document,
                                                           const LayoutSpec& layout);
// The range will hold the bibliography; a new style takes the alignment of its second-last
// paragraph. Font name, size and line spacing follow the layout on every call.
std::shared_ptr<pf::word::Style> GetBibliographyStyle(const pf::word::DocumentPtr& document,
                                                      const pf::word::RangePtr& range,
                                                      const LayoutSpec& layout);
// Never changed once they exist.
std::shared_ptr<pf::word::Style> GetCategoryTitleStyle(const pf::word::DocumentPtr& document);
std::shared_ptr<pf::word::Style> GetCategoryHeadingStyle(const pf::word::DocumentPtr& document);

// Copies the Normal style's settings into a new style.
void InitializeStyleBasedOnNormal(const pf::word::DocumentPtr& document, pf::word::Style& style);
// Centred for 1, else left.
pf::word::Alignment MapAlignment(int alignment);

}  // namespace WT
