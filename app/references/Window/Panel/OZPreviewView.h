#pragma once

#include <vector>

#include "app/core/Window/FocusBrodcastingTV.h"
#include "pf/String.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Range.h"
#include "pf/ui/StackView.h"

// The read-only text of a reference formatted in the current output style (the preview
// pane, and the summary, which derives from it). Formatted text loses the tail indents it
// brings, and the current search terms are marked in it.
class OZPreviewView : public FocusBrodcastingTV {
 public:
  // Paragraph attribute: a dictionary whose "NSTailIndent" is the paragraph's tail indent.
  static constexpr const char* kParagraphStyleAttribute = "NSParagraphStyle";
  static constexpr const char* kTailIndentKey = "NSTailIndent";
  // The error text's key in the localized strings: the preview of a missing style.
  static constexpr const char* kPreviewErrorKey = "IDS_UPDATE_PREVIEW_ERRREFS";

  explicit OZPreviewView(pf::Rect frame = {});
  ~OZPreviewView() override;

  // The reference text font.
  pf::Ref<pf::Font> preferredDefaultFont() const override;

  // Puts formatted text in place of range, zeroes every tail indent and marks the terms.
  void replaceCharactersInRange_withFormattedText(pf::Range range,
                                                  const pf::AttributedString& formatted);
  // What the preview shows while no output style can format: the localized error text.
  void showMissingStylePreview();
  static pf::String previewErrorText();

  void enableSearchHighlight(bool enable) { enableSearchHighlight_withTerms(enable, {}); }
  // Terms replace the earlier ones only when some are given.
  void enableSearchHighlight_withTerms(bool enable, const std::vector<pf::String>& terms);
  void performSearchHighlight();
  bool highlightSearchTerms() const { return highlightSearchTerms_; }
  const std::vector<pf::String>& searchTerms() const { return searchTerms_; }

  // Only Copy, and only with a selection.
  bool validateMenuItem(pf::MenuItem& item);
  void copy(pf::Object* sender);
  void OnPrefsChange() override {}
  pf::String secretIdentity() const { return u"Preview"; }

  const pf::MethodTable& methods() const override;

 private:
  void resetTailIndents();

  bool highlightSearchTerms_ = false;
  std::vector<pf::String> searchTerms_;
};

// The read-only summary of a reference in the panel's Summary tab. It is as tall as its
// text (at least one line), so the table row holding it grows and shrinks with the text
// and with the width it is laid out in.
class ReferenceSummaryView : public OZPreviewView, public pf::IntrinsicSizing {
 public:
  explicit ReferenceSummaryView(pf::Rect frame = {});
  // Made not editable, resizing with its superview's width, in the reference text font.
  static pf::Ref<ReferenceSummaryView> referenceSummaryView_delegate(pf::Rect frame,
                                                                     pf::Object* delegate);
  // Removes every line feed at the end of the text (carriage returns stay).
  void stripTrailingCarriageReturns();
  pf::String secretIdentity() const { return u"Summary"; }

  // No width of its own; the height of the laid-out text, at least one line of the
  // reference text font, rounded up to a whole point.
  pf::Size intrinsicContentSize() override;
  // The row holding the view fits it again once its height is no longer the text's.
  void invalidateIntrinsicContentSize() override;
  void invalidateIntrinsicContentSizeIfNeeded();
  void layout() override;
  void didChangeText() override;
};
