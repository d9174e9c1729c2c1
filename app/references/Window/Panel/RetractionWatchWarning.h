#pragma once

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/SplitViewController.h"

class RetractionWatchWarningViewController;

// The text of the warning over a retracted reference: a header naming Retraction Watch,
// the reasons as a list, and "Read more" linked to the notice. Link markup in a text,
// "[label|address]", becomes the label linked to the address.
class RetractionWatchWarning {
 public:
  static constexpr const char* kSiteAddress = "https://retractionwatch.com";

  // The whole warning; a link whose text is empty is no link.
  static pf::Ref<pf::AttributedString> formattedRetractionWarning_readMoreLink(
      const pf::String& reasons, const pf::String& link);
  // Without a "Read more" link of its own the header links the name to the site.
  static pf::Ref<pf::AttributedString> formattedHeader_readMoreLink(const pf::String& reasons,
                                                                    const pf::String& link);
  // " - reason" lines, one per piece between carriage returns; empty pieces dropped.
  static pf::String formattedRetractionReasons(const pf::String& reasons);
  // Every "[label|address]" replaced by the label linked to the address, the last first.
  static pf::Ref<pf::AttributedString> encodeURL(const pf::String& text);
  // Plain text in the system font and the text colour.
  static pf::Ref<pf::AttributedString> attributedStringFromString(const pf::String& text);
  static pf::Ref<pf::AttributedString> mutableAttributedStringFromString(const pf::String& text) {
    return attributedStringFromString(text);
  }
};

// A tab of the reference panel over which a warning band can be shown: the band, when
// shown, is the first item, above the tab's content; its divider cannot be dragged.
class RetractionWatchWarningSplitViewController : public pf::SplitViewController {
 public:
  RetractionWatchWarningSplitViewController();
  ~RetractionWatchWarningSplitViewController() override;

  RetractionWatchWarningViewController* retractionWatchWarningViewController() const {
    return m_warning.get();
  }
  void setRetractionWatchWarningViewController(RetractionWatchWarningViewController* warning);
  // Puts the warning's text into the band, inserting the band when it is not shown.
  void showRetractionWatchWarning_readMoreLink(const pf::String& reasons, const pf::String& link);
  void hideRetractionWatchWarning();
  bool isShowingWarning() const;
  // Whether the divider at the index may be dragged: not next to the band, nor next to an
  // item of fixed thickness.
  bool splitView_effectiveRect_forDrawnRect_ofDividerAtIndex(long index) const;

 private:
  pf::Ref<RetractionWatchWarningViewController> m_warning;
};
