/*
 * Shows a reference's formatted text read-only, marks the search terms in it and keeps the summary
 * view as tall as its text. New text goes in through replaceCharactersInRange_withFormattedText,
 * which clears the tail indents and then calls performSearchHighlight; changing the terms or the
 * switch runs that same marking again over the whole text. ReferenceSummaryView adds the sizing: a
 * layout or a text change compares the height the text needs with the frame and, when they differ,
 * asks the enclosing table cell to fit the row again.
 */
#include "app/references/Window/Panel/OZPreviewView.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/OZColorExtensions.h"
#include "app/references/Window/Panel/ReferenceSummaryTable.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Color.h"
#include "pf/ui/Pasteboard.h"

namespace {

// The result has as many units as text, so an offset found in it can be used on the original.
// "Term" and "TERM" both become "term".
std::u16string previewFolded(const std::u16string& text) {
  std::u16string out = text;
  for (char16_t& c : out) {
    // Simple folding of single units keeps every offset where it was.
    const UChar32 folded = u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT);
    if (folded <= 0xFFFF) c = static_cast<char16_t>(folded);
  }
  return out;
}

}  // namespace

OZPreviewView::OZPreviewView(pf::Rect frame) : FocusBrodcastingTV(frame) {
  setEditable(false);
}

OZPreviewView::~OZPreviewView() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

pf::Ref<pf::Font> OZPreviewView::preferredDefaultFont() const {
  return referenceTextFont();
}

pf::String OZPreviewView::previewErrorText() {
  return Common::localized(kPreviewErrorKey);
}

void OZPreviewView::replaceCharactersInRange_withFormattedText(
    pf::Range range, const pf::AttributedString& formatted) {
  // The new text brings its own attributes, so both passes follow the replacement, and both cover
  // the whole text rather than just the range put in.
  textStorage().replaceCharacters(range, formatted);
  resetTailIndents();
  performSearchHighlight();
}

void OZPreviewView::showMissingStylePreview() {
  setString(previewErrorText());
  performSearchHighlight();
}

// The walk steps two past the end of each paragraph style's range, as the formatter's
// text has always been read: a one-character range between two styles keeps its indent.
void OZPreviewView::resetTailIndents() {
  pf::AttributedString& text = textStorage();
  std::size_t position = 0;
  while (position < text.length()) {
    pf::Range effective;
    pf::Value style = text.attributeAt(kParagraphStyleAttribute, position, &effective);
    if (style.isDictionary()) {
      // The style dictionary is copied and put back with one key changed, so the paragraph's other
      // settings, such as alignment or spacing, survive.
      pf::Value::Dictionary copy = style.dictionaryValue();
      copy[kTailIndentKey] = pf::Value(0.0);
      text.addAttribute(kParagraphStyleAttribute, pf::Value(copy), effective);
    }
    position = effective.location + effective.length + 2;
  }
}

void OZPreviewView::enableSearchHighlight_withTerms(bool enable,
                                                    const std::vector<pf::String>& terms) {
  highlightSearchTerms_ = enable;
  // An empty list cannot clear the terms: switching the highlight off and on again with no terms
  // marks the earlier ones once more.
  if (!terms.empty()) searchTerms_ = terms;
  performSearchHighlight();
}

void OZPreviewView::performSearchHighlight() {
  pf::AttributedString& text = textStorage();
  const pf::Range all{0, text.length()};
  if (all.length == 0) return;
  // Resetting the colour of the whole text undoes the marks of an earlier pass. The error text
  // gets this plain colour too, but the return below keeps it from being searched.
  text.addAttribute(pf::ForegroundColorAttributeName, pf::Value(pf::Color::textColor()), all);
  if (text.string() == previewErrorText()) return;
  text.removeAttribute(pf::BackgroundColorAttributeName, all);
  // The old backgrounds are already gone here, so switching the highlight off clears the marks.
  if (!highlightSearchTerms_) return;
  const std::u16string folded = previewFolded(text.string().units());
  for (const pf::String& term : searchTerms_) {
    const std::u16string needle = previewFolded(term.units());
    // An empty needle would be found at the same offset for ever, since the search moves on by the
    // needle's length.
    if (needle.empty()) continue;
    // Matches do not overlap: "aa" in "aaaa" is marked at 0 and 2, not at 1.
    for (std::size_t at = folded.find(needle); at != std::u16string::npos;
         at = folded.find(needle, at + needle.size())) {
      const pf::Range found{at, needle.size()};
      text.addAttribute(pf::BackgroundColorAttributeName,
                        pf::Value(OZColorExtensions::ozTermHighlight()), found);
      text.addAttribute(pf::ForegroundColorAttributeName,
                        pf::Value(pf::Color::named("selectedTextColor")), found);
    }
  }
}

bool OZPreviewView::validateMenuItem(pf::MenuItem& item) {
  return item.action() == pf::Selector("copy:") && selectedRange().length > 0;
}

void OZPreviewView::copy(pf::Object*) {
  const pf::Range selected = selectedRange();
  // Returning before the types are declared leaves the pasteboard's contents alone when nothing is
  // selected.
  if (selected.length == 0) return;
  pf::Ref<pf::Pasteboard> board = pf::Pasteboard::general();
  board->declareTypes({pf::Pasteboard::kStringType}, nullptr);
  (void)board->setString(string().substring(selected.location, selected.length).displayUtf8(),
                         pf::Pasteboard::kStringType);
}

const pf::MethodTable& OZPreviewView::methods() const {
  static const auto t = pf::MethodTable::of<OZPreviewView>(FocusBrodcastingTV::methods())
                            .action("copy:", &OZPreviewView::copy)
                            .method("validateMenuItem:", &OZPreviewView::validateMenuItem);
  return t;
}

ReferenceSummaryView::ReferenceSummaryView(pf::Rect frame) : OZPreviewView(frame) {}

pf::Ref<ReferenceSummaryView> ReferenceSummaryView::referenceSummaryView_delegate(
    pf::Rect frame, pf::Object* delegate) {
  auto view = pf::make<ReferenceSummaryView>(frame);
  view->setEditable(false);
  view->setDelegate(delegate);
  view->setAutoresizingMask(pf::View::WidthSizable);
  view->setContainerLineFragmentPadding(0);
  return view;
}

void ReferenceSummaryView::stripTrailingCarriageReturns() {
  pf::AttributedString& text = textStorage();
  const std::u16string& units = text.string().units();
  std::size_t end = units.size();
  // For "ab\n\n" end goes from 4 to 2 and the range {2, 2} is deleted; a text of line feeds alone
  // ends up empty.
  while (end > 0 && units[end - 1] == u'\n')
    --end;
  if (end < units.size()) text.deleteCharacters(pf::Range{end, units.size() - end});
}

pf::Size ReferenceSummaryView::intrinsicContentSize() {
  // With a used height of 0 and a font of ascender 11, descender -3 and leading 0.5, the line is
  // 14.5 and the height 15. Without a font the text's height counts alone.
  const double text = usedHeight();
  double line = 0;
  if (pf::Ref<pf::Font> font = preferredDefaultFont())
    line = font->ascender() - font->descender() + font->leading();
  return pf::Size{NoIntrinsicMetric, std::ceil(std::max(text, line))};
}

void ReferenceSummaryView::invalidateIntrinsicContentSize() {
  pf::IntrinsicSizing::invalidateIntrinsicContentSize();
  if (auto* cell = enclosing<SummaryTextCell>()) cell->fitReferenceSummaryView();
}

void ReferenceSummaryView::invalidateIntrinsicContentSizeIfNeeded() {
  // The comparison lets the cycle of layout and fitting come to rest: once the frame has the
  // wanted height, another layout asks for nothing.
  if (intrinsicContentSize().height != frame().height()) invalidateIntrinsicContentSize();
}

void ReferenceSummaryView::layout() {
  pf::IntrinsicSizing::layout();
  invalidateIntrinsicContentSizeIfNeeded();
}

void ReferenceSummaryView::didChangeText() {
  OZPreviewView::didChangeText();
  invalidateIntrinsicContentSizeIfNeeded();
}
