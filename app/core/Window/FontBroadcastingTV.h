#pragma once

#include "pf/Ref.h"
#include "pf/ui/Font.h"
#include "pf/ui/TextView.h"

// A text view that never sets its own font: it announces itself ("InitTVFont") when made
// and on every preference change ("ChangeTVFont"), and the style manager gives it the font
// of preferredDefaultFont, taking defaultFont as the font of its plain text.
class FontBroadcastingTV : public pf::TextView {
 public:
  static constexpr const char* kInitTVFont = "InitTVFont";
  static constexpr const char* kChangeTVFont = "ChangeTVFont";
  static constexpr const char* kPrefsChange = "REFLOOM_PREFSCHANGE";

  explicit FontBroadcastingTV(pf::Rect frame = {});
  ~FontBroadcastingTV() override;

  // Registers for preference changes and posts "InitTVFont"; a nib's text view calls it
  // through awakeFromNib, code that makes one through create().
  void initWithFrame();
  void awakeFromNib() override;
  template <class T = FontBroadcastingTV>
  static pf::Ref<T> create(pf::Rect frame) {
    auto tv = pf::make<T>(frame);
    tv->initWithFrame();
    return tv;
  }

  virtual pf::Ref<pf::Font> preferredDefaultFont() const;
  const pf::Ref<pf::Font>& defaultFont() const { return m_defaultFont; }
  void setDefaultFont(const pf::Ref<pf::Font>& f) { m_defaultFont = f; }
  virtual void OnPrefsChange();

 private:
  void registerForPrefs();

  pf::Ref<pf::Font> m_defaultFont;
  bool m_registered = false;
};
