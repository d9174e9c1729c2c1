/*
 * Ties a row's stars to the place where its rating is kept. makeContentViewWithFrame has to run
 * first: it makes the stars view and names the cell as its save target, and before that the
 * setters do nothing and the rating reads as "0". saveRatingNow answers in three states: true for
 * a rating written, false for a write that failed, and nothing when there is no place to write at
 * once.
 */
#include "app/references/Window/Fields/OZRefRatingCell.h"

#include <string>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Window/FontBroadcastingTV.h"
#include "app/references/Window/Document/OZReferenceWindow.h"
#include "app/references/Window/Document/OZReferenceWindowLibrary.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "foundation/Common/TextRule.h"
#include "pf/NotificationCenter.h"
#include "pf/Weak.h"
#include "pf/ui/Window.h"

namespace {

// Writes the rating of one record straight into its library, as the list's grid does.
bool saveRatingToLibrary(OZReferenceWindowLibrary& library, const char* recordID, int value) {
  if (!recordID || !*recordID) return false;
  HVServices::IDatabaseList* databases = library.dbList();
  if (!databases) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> records;
  if (databases->CreateRecordList(records.Out()) != 0 || !records) return false;
  // The count is checked besides the return code, so a key that brings in no record ends here
  // instead of starting a write on an empty list.
  if (records->AddRecordKey(recordID) != 0 || records->GetCount() < 1) return false;
  library.recordsChangedInGrid_field_value(records.get(), HVServices::Fields::kRating,
                                           std::to_string(value).c_str());
  return true;
}

}  // namespace

pf::Ref<pf::View> OZRefRatingCell::makeContentViewWithFrame(pf::Rect frame) {
  m_ratingItemView =
      pf::make<OZRatingItemView>(pf::Rect(frame.origin, pf::Size{frame.width(), kRatingHeight}));
  m_ratingItemView->setSaveTarget(this);
  // The cell owns the stars view and the view keeps this handler, so a strong reference here would
  // make a cycle that frees neither.
  pf::Weak<OZRefRatingCell> self(this);
  m_ratingItemView->setChangeHandler([self] {
    if (pf::Ref<OZRefRatingCell> cell = self.lock()) cell->setChanged(true);
  });
  // The stars never take the keyboard, so no row jumps come from them; the preferences'
  // changes reach the row as they reach every other.
  auto& nc = pf::NotificationCenter::defaultCenter();
  nc.addObserver(this, FontBroadcastingTV::kPrefsChange, pf::Value(),
                 [this](const pf::Notification&) { OnPrefsChange(); });
  // Building the row is not an edit, so it starts out unchanged.
  setChanged(false);
  return m_ratingItemView;
}

void OZRefRatingCell::setAttributedContents(const pf::AttributedString& contents) {
  if (m_ratingItemView) m_ratingItemView->setRating(Common::WideText(contents.string()));
}

pf::AttributedString* OZRefRatingCell::getAttributedContents() const {
  const std::wstring rating = m_ratingItemView ? m_ratingItemView->getRating() : L"0";
  // The same object is refilled at each call, so a caller that needs the earlier rating must copy
  // it.
  m_contents->setAttributedString(
      pf::AttributedString(pf::String::fromWide(rating).value_or(pf::String(u"0"))));
  return m_contents.get();
}

void OZRefRatingCell::adjustContentsFrame() {
  if (!m_ratingItemView) return;
  const double title = titleHeight();
  const pf::Rect f = frame();
  // With a title of 14, a gap of 2, stars of 16 and a vertical inset of 3, the row is 38 high and
  // the stars start at 19.
  const double h = title + kTitleGap + m_ratingItemView->frame().height() + 2 * inset().y;
  const bool autoresizes = autoresizesSubviews();
  // Autoresizing is off during the height change so that the subviews are not stretched with the
  // row; the previous setting is then put back.
  setAutoresizesSubviews(false);
  setFrame(pf::Rect(f.origin, pf::Size{f.width(), h}));
  setAutoresizesSubviews(autoresizes);
  m_ratingItemView->setFrameOrigin(pf::Point{inset().x, title + kTitleGap + inset().y});
}

void OZRefRatingCell::setReadOnly(bool readOnly) {
  if (m_ratingItemView) m_ratingItemView->setReadOnly(readOnly);
}

std::optional<bool> OZRefRatingCell::saveRatingNow(OZRatingItemView& view, int value) {
  pf::Window* window = view.window();
  if (!window) return std::nullopt;
  if (dynamic_cast<OZReferenceWindow*>(window)) {
    auto* controller = dynamic_cast<ReferenceWindowController*>(window->windowController());
    if (!controller || controller->IsNewRecord()) return std::nullopt;
    OZReferenceWindowLibrary* library = controller->windowLibrary();
    Ovalith::CBasePtr<HVServices::IString> id = controller->myRefID();
    // From here the answer is true or false: a missing library or record ID counts as a failed
    // write, not as nowhere to write.
    return library && id && saveRatingToLibrary(*library, id->c_str(), value);
  }
  // A window that shows references of its own (the library window's panes) saves itself.
  if (auto* target = dynamic_cast<OZRatingSaveTarget*>(window))
    return target->saveRatingNow(view, value);
  return std::nullopt;
}
