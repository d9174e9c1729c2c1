#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/ui/Font.h"
#include "pf/ui/Responder.h"
#include "pf/ui/View.h"

namespace pf {
class Button;
class Image;
class Notification;
class Timer;
class ValidatedItem;
class MenuItem;
class Window;
}  // namespace pf

// A picture of the application's resources drawn at its own size, centred in the view, with
// the localized words that go with it (the pictures carry no text of their own).
class GSImageView : public pf::View {
 public:
  explicit GSImageView(pf::Rect frame = {});

  // The resource picture of that name; "none" or a missing picture draws nothing.
  void setImageName(const std::string& name);
  const std::string& imageName() const { return m_name; }
  pf::Image* image() const { return m_image.get(); }
  // Where the picture lies in the view.
  pf::Rect imageRect() const;
  // A button picture's label: where it is written and in which font (bold, as large as
  // fits up to 13 points); an empty rectangle for a picture without one.
  struct Label {
    pf::String text;
    pf::Rect rect;
    pf::Ref<pf::Font> font;
  };
  Label label() const;
  // The part of a button picture its label keeps clear of (the store badge's device icon);
  // empty for the others.
  pf::Rect iconRect() const;

  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
  // Clicks go through the picture to the buttons in it or under it.
  pf::View* hitTest(pf::Point p) override;

 private:
  std::string m_name;
  pf::Ref<pf::Image> m_image;
};

// The picture of a page while it turns over: the leaving and the coming picture, each
// drawn once from its view, turned about the vertical axis and scaled as the card turns.
class GSFlipView : public pf::View {
 public:
  GSFlipView(pf::Rect frame, std::string leaving, std::string coming, int flipMode);

  // Eased progress of the turn, 0 to 1.
  void setProgress(double progress);
  double progress() const { return m_progress; }
  // The angle of the leaving picture in radians (0 to ∓π), and the scale of the card.
  double angle() const;
  double scale() const;
  // The picture in sight: the leaving one during the first half, the coming one after.
  const std::string& visibleImageName() const;

  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
  pf::View* hitTest(pf::Point) override { return nullptr; }

 private:
  pf::Ref<GSImageView> m_leaving;
  pf::Ref<GSImageView> m_coming;
  int m_flipMode;
  double m_progress = 0;
};

// The "Welcome to Refloom" window: three illustrated pages with arrows, page dots, a text
// button per page and a store button; a page with a back turns over like a card; left alone
// for a minute it shows its pages by itself. One shared instance.
class OZGSController : public pf::Responder {
 public:
  // Animation marks, as the animations' ends report them.
  static constexpr const char* kPageTransition = "pageTransition";
  static constexpr const char* kTopLayerFlip = "topLayerFlip";
  static constexpr const char* kBottomLayerFlip = "bottomLayerFlip";
  static constexpr const char* kTopLayerReverseFlip = "topLayerReverseFlip";
  static constexpr const char* kBottomLayerReverseFlip = "bottomLayerReverseFlip";

  // One running animation, stepped on the run loop's clock.
  struct Animation {
    std::string type;
    double duration = 0;
    double start = 0;
    std::function<void(double)> step;  // eased progress
  };

  OZGSController();
  ~OZGSController() override;

  static OZGSController& shared();

  // Builds the window on first use, shows it and goes to the first page.
  void gsWindowStartup();
  // Configuration, content tables and link addresses.
  void getConfig();

  // Page requests.
  void goToPrevPage();
  void goToNextPage();
  void clickedPage(pf::Object* sender);
  void goToDestPage();
  void updatePageDisplay();
  void enablePageButtons(std::int64_t page);
  void animationDidStop_finished(const std::string& type, bool finished);

  // Idle and kiosk mode.
  void resetIdleTimer();
  void idleTimerExceeded();
  void closedGSWindow(const pf::Notification& n);

  // Commands and links.
  void openTextLink();
  void openAppStore();
  void openLearnLink();
  void openMyRefloom();
  void openRefloomConnect();
  void openShareLibrary();
  void createRefloomLibrary();
  void openRefloomLibrary();
  void openSyncPrefs();
  void openFFTSetup();
  void openRegistration();
  void openHelp();
  bool validateMenuItem(pf::MenuItem& item);
  bool validateUserInterfaceItem(pf::ValidatedItem& item);

  // The page flip: a page turns over when its back picture is not "none".
  const std::vector<std::string>& pageContentBackImageNames() const {
    return m_pageContentBackImageNames;
  }
  bool isPageFlippable(std::int64_t page) const;
  void requestPageFlip();
  void requestReversePageFlip();
  void flipContent_duration(int flipMode, float duration);
  void flipPage_flipMode_duration(const pf::Ref<GSImageView>& newView, int flipMode,
                                  float duration);
  // The turn of one side of the card: its angles and scale over the turn.
  struct FlipAnimation {
    double duration = 0;
    double fromAngle = 0;
    double toAngle = 0;
    double scaleFactor = 1;
    bool hasRotation = false;
    // Angle and scale at eased progress p.
    double angleAt(double p) const { return fromAngle + (toAngle - fromAngle) * p; }
    double scaleAt(double p) const;
  };
  static FlipAnimation flipAnimationWithDuration_forLayerBeginningOnTop_scaleFactor_flipMode(
      double duration, bool beginsOnTop, double scaleFactor, int flipMode);
  // A picture of what the view shows, for the turning card.
  static pf::Ref<GSImageView> layerFromContents(const GSImageView& view);

  // State, for the tests and the window's dump.
  pf::Window* window() const { return m_window.get(); }
  std::int64_t numPages() const {
    return static_cast<std::int64_t>(m_pageContentFrontImageNames.size());
  }
  std::int64_t currentPage() const { return m_currPageNum; }
  std::int64_t destPageNum() const { return m_destPageNum; }
  bool isPageFlipped() const { return m_isPageFlipped; }
  bool isUpdating() const { return m_isUpdating; }
  std::int64_t displayMode() const { return m_displayMode; }
  std::int64_t numFlipsRequested() const { return m_numFlipsRequested; }
  GSImageView* pageContentView() const { return m_pageContentView.get(); }
  pf::Button* prevButton() const { return m_prevButton.get(); }
  pf::Button* nextButton() const { return m_nextButton.get(); }
  pf::Button* pageTextButton() const { return m_pageTextButton.get(); }
  pf::Button* pageFlipButton() const { return m_pageFlipButton.get(); }
  pf::Button* appStoreButton() const { return m_appStoreButton.get(); }
  GSImageView* appStoreButtonView() const { return m_appStoreButtonView.get(); }
  GSImageView* pageTextButtonView() const { return m_pageTextButtonView.get(); }
  const std::vector<pf::Ref<pf::Button>>& pcbArray() const { return m_pcbArray; }
  GSFlipView* flipView() const { return m_flipView.get(); }
  pf::Timer* idleTimer() const { return m_idleTimer.get(); }
  const std::vector<Animation>& animations() const { return m_animations; }
  // Type and duration of every animation started, oldest first.
  const std::vector<std::pair<std::string, double>>& startedAnimations() const { return m_started; }
  void clearStartedAnimations() { m_started.clear(); }

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  void userActed();
  void raiseButtons();
  void buildWindow();
  void startAnimation(std::string type, double duration, std::function<void(double)> step);
  void cancelAnimations(const std::function<bool(const std::string&)>& which);
  void tick();
  void endFlip(const std::string& type, bool finished);
  void runWaitingFlips();
  void openURLNamed(const std::string& url);
  static std::string page(const std::vector<std::string>& table, std::int64_t index);

  // Configuration.
  bool m_queuedFlipsEnabled = true;
  bool m_queuedPagesEnabled = true;
  bool m_kioskModeFlipEnabled = true;
  bool m_pcbEnabled = true;
  int m_pcbMargin = 8;
  int m_pcbPadding = 15;
  int m_appStoreButtonVerticaOffset = 71;
  int m_pageTextButtonVerticalOffset = 0;
  int m_pageViewVerticalOffset = -5;
  int m_pageContentViewVerticalOffset = -20;
  int m_flipButtonVerticalOffset = 20;
  int m_navButtonVerticalOffset = 1;
  int m_navButtonMargin = 39;
  float m_flipDuration = 1.8f;
  float m_transitionDuration = 1.0f;
  float m_minDuration = 0.25f;
  float m_minFlipDuration = 0.45f;
  double m_normalIdleTime = 60;
  double m_kioskIdleTime = 15;

  std::vector<std::string> m_pageContentFrontImageNames;
  std::vector<std::string> m_pageContentBackImageNames;
  std::vector<std::string> m_pageTextButtonImageNames;
  std::vector<std::string> m_pageTextButtonDesc;
  std::vector<std::string> m_pageFlipButtonDesc;
  std::vector<std::string> m_pageAppStoreButtonImageNames;
  std::string m_appStoreUrl;
  std::string m_learnAboutRefloomUrl;
  std::string m_myRefloomUrl;
  std::string m_myRefloomConnectUrl;
  std::string m_sharingRefloomUrl;

  // The window and its views.
  pf::Ref<pf::Window> m_window;
  pf::Ref<GSImageView> m_pageBackgroundView;
  pf::Ref<pf::View> m_pageView;
  pf::Ref<GSImageView> m_pageContentView;
  pf::Rect m_pageContentFrame;  // where the page's picture rests (it slides while it moves)
  pf::Ref<pf::Button> m_pageTextButton;
  pf::Ref<GSImageView> m_pageTextButtonView;
  pf::Ref<pf::Button> m_appStoreButton;
  pf::Ref<GSImageView> m_appStoreButtonView;
  pf::Ref<pf::Button> m_pageFlipButton;
  pf::Ref<pf::Button> m_prevButton;
  pf::Ref<pf::Button> m_nextButton;
  pf::Ref<pf::View> m_pcbMatrix;
  std::vector<pf::Ref<pf::Button>> m_pcbArray;
  pf::Ref<pf::Timer> m_idleTimer;

  // Navigation and flip state.
  std::int64_t m_currPageNum = 0;
  std::int64_t m_prevPageNum = 0;
  std::int64_t m_destPageNum = 0;
  bool m_isPageFlipped = false;
  bool m_isUpdating = false;
  std::int64_t m_displayMode = 0;
  std::int64_t m_transitionMode = 2;
  bool m_newGSG = false;
  std::int64_t m_numFlipsRequested = 0;
  std::int64_t m_numReverseFlipsRequested = 0;
  pf::Ref<GSFlipView> m_flipView;      // both snapshot layers while a flip runs
  pf::Ref<GSImageView> m_leavingView;  // the page sliding out during a page transition

  std::vector<Animation> m_animations;
  pf::Ref<pf::Timer> m_frameTimer;
  std::vector<std::pair<std::string, double>> m_started;
};
