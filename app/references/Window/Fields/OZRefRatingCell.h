#pragma once

#include <optional>

#include "app/core/Window/OZRatingItemView.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "pf/Ref.h"
#include "pf/ui/AttributedString.h"

// The row of a reference's rating: zero to five stars under the row's title. A click on the
// stars of a reference the library already holds writes the rating into the library at once
// and leaves the row unchanged; for a new reference, or in a window that saves nothing by
// itself, the row is marked changed and the rating goes in with the next save.
class OZRefRatingCell : public OZRefItemCell, public OZRatingSaveTarget {
 public:
  static constexpr double kRatingHeight = 16;

  using OZRefItemCell::OZRefItemCell;

  pf::Ref<pf::View> makeContentViewWithFrame(pf::Rect frame) override;
  OZRatingItemView* ratingView() const { return m_ratingItemView.get(); }

  // The rating as text: "0" to "100".
  void setAttributedContents(const pf::AttributedString& contents) override;
  pf::AttributedString* getAttributedContents() const override;
  void adjustContentsFrame() override;
  void setReadOnly(bool readOnly) override;

  // Where a click goes: the reference window of an existing reference, or a window that
  // saves ratings itself, writes it now; otherwise nothing (the row is marked changed).
  std::optional<bool> saveRatingNow(OZRatingItemView& view, int value) override;

 private:
  pf::Ref<OZRatingItemView> m_ratingItemView;
  // What getAttributedContents answers, brought up to date at each call.
  pf::Ref<pf::AttributedString> m_contents = pf::make<pf::AttributedString>();
};
