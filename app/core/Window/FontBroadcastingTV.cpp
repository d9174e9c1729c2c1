/*
 * Lets text views ask for their font by notification. Both set-up paths register for preference
 * changes and then post the initial request; each later change posts another through
 * OnPrefsChange.
 */
#include "app/core/Window/FontBroadcastingTV.h"

#include "pf/NotificationCenter.h"

FontBroadcastingTV::FontBroadcastingTV(pf::Rect frame) : pf::TextView(frame) {}

FontBroadcastingTV::~FontBroadcastingTV() {
  // The observer's lambda holds a bare this, so it must be gone before the view is.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void FontBroadcastingTV::registerForPrefs() {
  // A second registration would announce every preference change twice.
  if (m_registered) return;
  m_registered = true;
  pf::NotificationCenter::defaultCenter().addObserver(
      this, kPrefsChange, {}, [this](const pf::Notification&) { OnPrefsChange(); });
}

void FontBroadcastingTV::initWithFrame() {
  registerForPrefs();
  pf::NotificationCenter::defaultCenter().post(kInitTVFont, pf::Value(pf::Ref<pf::Object>(this)));
}

void FontBroadcastingTV::awakeFromNib() {
  registerForPrefs();
  pf::NotificationCenter::defaultCenter().post(kInitTVFont, pf::Value(pf::Ref<pf::Object>(this)));
  pf::TextView::awakeFromNib();
}

pf::Ref<pf::Font> FontBroadcastingTV::preferredDefaultFont() const {
  return pf::Font::userFixedPitchFontOfSize(0);
}

void FontBroadcastingTV::OnPrefsChange() {
  pf::NotificationCenter::defaultCenter().post(kChangeTVFont, pf::Value(pf::Ref<pf::Object>(this)));
}
