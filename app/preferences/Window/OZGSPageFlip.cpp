// The getting-started window's card flip: a page with a back turns over about its vertical
// axis; requests made while something runs wait and are carried out one after the other.
#include <algorithm>
#include <cmath>

#include "app/preferences/Window/OZGSController.h"

// With a scaleFactor of 0.8, p = 0.25 gives half = 0.5 and a scale of 0.9, p = 0.5 gives 0.8, and
// p = 0.75 is back at 0.9. The clamp holds the scale at 1 for progress outside 0 to 1.
double OZGSController::FlipAnimation::scaleAt(double p) const {
  if (scaleFactor == 1) return 1;
  // Half the duration to the scale, then back: smallest half-way through the turn.
  const double half = p < 0.5 ? p / 0.5 : (1 - p) / 0.5;
  return 1 + (scaleFactor - 1) * std::clamp(half, 0.0, 1.0);
}

bool OZGSController::isPageFlippable(std::int64_t index) const {
  return page(pageContentBackImageNames(), index) != "none";
}

void OZGSController::requestPageFlip() {
  userActed();
  if (!isPageFlippable(m_currPageNum)) return;
  if (m_isUpdating && !m_queuedFlipsEnabled) return;
  // The count includes the turn started below, not just those waiting; endFlip takes it off again.
  // Clearing the reverse count means the latest direction wins.
  ++m_numFlipsRequested;
  m_numReverseFlipsRequested = 0;
  if (!m_isUpdating) flipContent_duration(0, m_flipDuration);
}

void OZGSController::requestReversePageFlip() {
  userActed();
  if (!isPageFlippable(m_currPageNum)) return;
  if (m_isUpdating && !m_queuedFlipsEnabled) return;
  ++m_numReverseFlipsRequested;
  m_numFlipsRequested = 0;
  if (!m_isUpdating) flipContent_duration(1, m_flipDuration);
}

void OZGSController::flipContent_duration(int flipMode, float duration) {
  resetIdleTimer();
  if (!isPageFlippable(m_currPageNum) || !m_pageContentView) {
    m_isPageFlipped = false;
    m_numFlipsRequested = 0;
    m_numReverseFlipsRequested = 0;
    return;
  }
  // A turn still running (a kiosk step over a user's request) ends where it was going first.
  cancelAnimations([](const std::string& type) { return type != kPageTransition; });
  // The coming picture is the side not in sight: the front if the page is turned, else the back.
  const std::string picture = m_isPageFlipped ? page(m_pageContentFrontImageNames, m_currPageNum)
                                              : page(m_pageContentBackImageNames, m_currPageNum);
  m_isUpdating = true;
  auto turned = pf::make<GSImageView>(m_pageContentFrame);
  turned->setImageName(picture);
  // Must run before m_pageContentView is replaced, because it takes the leaving picture from that
  // member.
  flipPage_flipMode_duration(turned, flipMode, duration);
  // It joins the page area when the turn has ended.
  m_pageContentView = turned;
}

OZGSController::FlipAnimation
OZGSController::flipAnimationWithDuration_forLayerBeginningOnTop_scaleFactor_flipMode(
    double duration, bool beginsOnTop, double scaleFactor, int flipMode) {
  FlipAnimation a;
  a.duration = duration;
  a.scaleFactor = scaleFactor;
  if (flipMode == 0 || flipMode == 1) {
    a.hasRotation = true;
    const double turn = flipMode == 0 ? -M_PI : M_PI;
    // For flipMode 0 the top side goes from 0 to -π and the bottom one from π to 0, so the two
    // stay half a turn apart and the coming side ends facing the user. Other modes than 0 and 1
    // leave hasRotation false.
    a.fromAngle = beginsOnTop ? 0 : -turn;
    a.toAngle = beginsOnTop ? turn : 0;
  }
  return a;
}

pf::Ref<GSImageView> OZGSController::layerFromContents(const GSImageView& view) {
  auto snapshot = pf::make<GSImageView>(view.bounds());
  snapshot->setImageName(view.imageName());
  return snapshot;
}

void OZGSController::flipPage_flipMode_duration(const pf::Ref<GSImageView>& newView, int flipMode,
                                                float duration) {
  pf::Ref<GSImageView> old = m_pageContentView;
  // A page transition may have moved the picture, so it returns to its resting place before its
  // frame is copied.
  old->setFrame(m_pageContentFrame);
  newView->setFrame(old->frame());
  // The two sides are drawn once each; only the card that shows them turns.
  pf::Ref<GSImageView> top = layerFromContents(*old);
  pf::Ref<GSImageView> bottom = layerFromContents(*newView);
  m_flipView = pf::make<GSFlipView>(old->frame(), top->imageName(), bottom->imageName(), flipMode);
  m_pageView->addSubview(m_flipView);
  raiseButtons();
  old->removeFromSuperview();

  const bool reverse = flipMode == 1;
  // The step holds the card weakly, so a step that runs after endFlip has dropped the card does
  // nothing.
  pf::Weak<GSFlipView> card(m_flipView.get());
  // The top side's animation has an empty step, since the one card draws both sides and the bottom
  // side's step drives it.
  startAnimation(reverse ? kTopLayerReverseFlip : kTopLayerFlip, duration, [](double) {});
  startAnimation(reverse ? kBottomLayerReverseFlip : kBottomLayerFlip, duration, [card](double p) {
    if (auto* v = card.get()) v->setProgress(p);
  });
}

void OZGSController::endFlip(const std::string& type, bool finished) {
  // The side changes even for an unfinished turn, since m_pageContentView already holds the coming
  // picture.
  m_isPageFlipped = !m_isPageFlipped;
  if (m_pageContentView) {
    m_pageContentView->removeFromSuperview();
    m_pageView->addSubview(m_pageContentView);
    raiseButtons();
  }
  if (m_flipView) {
    m_flipView->removeFromSuperview();
    m_flipView.reset();
  }
  if (finished && m_queuedFlipsEnabled) {
    std::int64_t& waiting =
        type == kBottomLayerFlip ? m_numFlipsRequested : m_numReverseFlipsRequested;
    if (waiting > 0) --waiting;
  }
}

void OZGSController::runWaitingFlips() {
  if (!m_queuedFlipsEnabled) return;
  if (m_numFlipsRequested >= 1) {
    // More waiting turns make each one faster, down to a floor: with the default 1.8 seconds,
    // three waiting give 0.6 each, while five would give 0.36 and get 0.45.
    flipContent_duration(0,
                         std::max(m_minFlipDuration, m_flipDuration / float(m_numFlipsRequested)));
  } else if (m_numReverseFlipsRequested > 0) {
    flipContent_duration(
        1, std::max(m_minFlipDuration, m_flipDuration / float(m_numReverseFlipsRequested)));
  }
}
