/*
 * Runs the welcome window, whose picture pages slide sideways and can be turned over, with link
 * buttons and a row of page dots. Navigation only sets m_destPageNum and calls goToDestPage;
 * updatePageDisplay then moves one page, and animationDidStop_finished asks for the next step
 * until current page and destination agree. The movements are step functions in m_animations, all
 * driven by one frame timer. A separate idle timer turns the pages when nobody acts. getConfig has
 * to run before buildWindow, which takes its page count, margins and offsets from it.
 */
#include "app/preferences/Window/OZGSController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "app/core/Common/Text/LocalString.h"
#include "app/preferences/Window/PreferencesController.h"
#include "pf/Bundle.h"
#include "pf/Clock.h"
#include "pf/HelpBook.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "pf/Workspace.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/Color.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Font.h"
#include "pf/ui/FontCatalog.h"
#include "pf/ui/FontMetricsModel.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Image.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/ValidatedItem.h"
#include "pf/ui/Window.h"

namespace {

// Stands in the page tables for "no picture here". GSImage gives null for it, page() returns it
// for an index outside the table, and updatePageDisplay switches a button off on meeting it.
constexpr const char* kNone = "none";
// The store badge's picture: a device icon at its left end (these points of its width),
// then its label.
constexpr const char* kStoreBadge = "gsAppStoreIpad";
constexpr double kBadgeIconLeft = 10;
constexpr double kBadgeIconEnd = 24;
// A button picture's label: its bold size, the least it shrinks to, its margin.
constexpr double kLabelSize = 13;
constexpr double kLeastLabelSize = 9;
constexpr double kLabelMargin = 6;
// Steps of the animations: often enough to look smooth, and only while one runs.
constexpr double kFrameInterval = 1.0 / 60.0;
// Preferences panels the text buttons open.
constexpr int kSyncPanel = 12;
constexpr int kFindFullTextPanel = 4;

pf::String GSText(const char* key) {
  return Common::localized(key);
}

std::u16string GSTip(const std::string& key) {
  return key.empty() ? std::u16string() : GSText(key.c_str()).units();
}

// Null for an empty name, for kNone, for a resource the bundle lacks and for a file that is not a
// valid picture. GSImageSize turns that null into 0 by 0, so the layout still works without the
// picture.
pf::Ref<pf::Image> GSImage(const std::string& name) {
  if (name.empty() || name == kNone) return nullptr;
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  auto path = bundle ? bundle->pathForResource(name, "png") : std::nullopt;
  if (!path) return nullptr;
  pf::Ref<pf::Image> image = pf::Image::byReferencingFile(path->string());
  return image && image->isValid() ? image : nullptr;
}

pf::Size GSImageSize(const std::string& name) {
  pf::Ref<pf::Image> image = GSImage(name);
  return image ? image->size() : pf::Size{0, 0};
}

// The words that go with a picture: a heading and a line of text, or a button's label.
struct GSWords {
  const char* image;
  const char* heading;
  // Null for a button's label. drawRect and label() tell pages from buttons by this field alone.
  const char* text;
};
constexpr GSWords kWords[] = {
    {"gsPage1_front", "Sync your libraries",
     "Keep the same library on every computer you use, and online."},
    {"gsPage1_back", "How Sync works",
     "Sign in once: references, groups and attachments are copied to your online library and "
     "to your other computers."},
    {"gsPage2_front", "Share your library",
     "Invite colleagues to read a library of yours and to add to it."},
    {"gsPage2_back", "You stay in charge",
     "Decide for each person whether they may change the library or only read it."},
    {"gsPage3_front", "Learn more",
     "Short courses and recorded sessions show the program step by step."},
    {"gsText_SyncRegister", "Set Up Sync and Register", nullptr},
    {"gsText_ShareLibrary", "Share Your Library", nullptr},
    {"gsText_RefloomTraining", "Refloom Training", nullptr},
    {"gsText_NewLibrary", "Create a New Library", nullptr},
    {"gsText_OpenLibrary", "Open a Library", nullptr},
    {"gsText_FFTSetup", "Set Up Find Full Text", nullptr},
    {"gsText_myRefloomUrl", "Your Online Library", nullptr},
    {"gsText_RefloomConnect", "Connect Online", nullptr},
    {"gsText_NewInRefloom", "What Is New", nullptr},
    {"gsAppStoreIpad", "Tablet edition", nullptr},
};

// Null for a picture without words, such as the background, which is then drawn bare. The result
// points into the constant table and so stays valid.
const GSWords* WordsFor(const std::string& image) {
  for (const GSWords& w : kWords)
    if (image == w.image) return &w;
  return nullptr;
}

pf::AttributedString Styled(const char* key, const pf::Ref<pf::Font>& font,
                            const pf::Ref<pf::Color>& color) {
  pf::AttributedString::Attributes a;
  a[pf::FontAttributeName] = pf::Value(font);
  a[pf::ForegroundColorAttributeName] = pf::Value(color);
  return pf::AttributedString(GSText(key), a);
}

// Smooth start and end, as the platform's ease-in-ease-out timing.
double Ease(double t) {
  // A late tick can pass a value above 1; the clamp makes the last step land exactly on 1. For
  // example 0.25 gives 0.15625, 0.5 gives 0.5 and 0.75 gives 0.84375.
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Without border or title, a button that gets no image is an invisible click area. The text, store
// and flip buttons work like that, over pictures drawn by separate views.
void ConfigureButton(pf::Button& b, const pf::Selector& action, pf::Object* target) {
  b.setBordered(false);
  b.setButtonType(pf::ButtonType::MomentaryChange);
  b.setTitle(pf::String());
  b.setTarget(target);
  b.setAction(action);
}

// What shared() obtains from the runtime. Its reference owns the controller, so the controller
// lives on when the window is closed.
struct SharedGettingStarted {
  pf::Ref<OZGSController> controller = pf::make<OZGSController>();
};

}  // namespace

// --- the picture views

GSImageView::GSImageView(pf::Rect frame) : pf::View(frame) {}

// The name is kept even when no picture is found; the view then has an empty imageRect and draws
// nothing.
void GSImageView::setImageName(const std::string& name) {
  m_name = name;
  m_image = GSImage(name);
  setNeedsDisplay(true);
}

pf::Rect GSImageView::imageRect() const {
  if (!m_image) return pf::Rect();
  // A picture without width or height leaves that factor at 1 below, which avoids a division by
  // zero.
  pf::Size s = m_image->size();
  const pf::Rect b = bounds();
  // Proportionally down when larger than the view, never up; centred.
  const double k = std::min(
      {1.0, s.width > 0 ? b.width() / s.width : 1.0, s.height > 0 ? b.height() / s.height : 1.0});
  // A 400 by 100 picture in a 200 by 100 view gets k = 0.5, so it is drawn 200 by 50, starting 25
  // above minY.
  s = pf::Size{s.width * k, s.height * k};
  return pf::Rect(b.minX() + (b.width() - s.width) / 2, b.minY() + (b.height() - s.height) / 2,
                  s.width, s.height);
}

// Lets clicks pass through the picture to the button beneath it, while subviews, such as the dots
// in m_pcbMatrix and the arrows on the background, are still hit. Without this the picture views
// would swallow the clicks meant for the text and store buttons.
pf::View* GSImageView::hitTest(pf::Point p) {
  pf::View* hit = pf::View::hitTest(p);
  return hit == this ? nullptr : hit;
}

void GSImageView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  if (!m_image) return;
  const pf::Rect r = imageRect();
  m_image->drawInRect(context, r);
  const GSWords* words = WordsFor(m_name);
  if (!words) return;
  if (words->text) {
    // A page: the heading and its text on the card's white lower part.
    context.drawAttributedString(
        Styled(words->heading, pf::Font::boldSystemFontOfSize(17), pf::Color::textColor()),
        pf::Rect(r.minX() + 24, r.minY() + 136, r.width() - 48, 24));
    // The text box reaches from 62 to 62 + 70 = 132 above the picture's lower edge, 4 points below
    // the heading, which starts at 136. The offsets are plain points and do not shrink with a
    // scaled picture.
    context.drawAttributedString(
        Styled(words->text, pf::Font::systemFontOfSize(13), pf::Color::textColor()),
        pf::Rect(r.minX() + 24, r.minY() + 62, r.width() - 48, 70));
    return;
  }
  const Label shown = label();
  // label() leaves the font null when there is nothing to write, and the lines below need one.
  if (!shown.font) return;
  context.drawAttributedString(Styled(words->heading, shown.font, pf::Color::whiteColor()),
                               shown.rect);
}

pf::Rect GSImageView::iconRect() const {
  const pf::Rect r = imageRect();
  if (m_name != kStoreBadge || !m_image || m_image->size().width <= 0) return pf::Rect();
  // The device icon at the badge's left end, in the picture's own points.
  const double k = r.width() / m_image->size().width;
  // The constants are points of the unscaled picture. Drawn at half its width, k = 0.5, the icon
  // starts 5 points from the left and is 7 wide.
  return pf::Rect(r.minX() + kBadgeIconLeft * k, r.minY(), (kBadgeIconEnd - kBadgeIconLeft) * k,
                  r.height());
}

GSImageView::Label GSImageView::label() const {
  const GSWords* words = WordsFor(m_name);
  if (!m_image || !words || words->text) return {};
  // Centred on the picture, after the icon when it has one; a longer label takes a
  // smaller size rather than run over the icon or past the picture's ends.
  const pf::Rect r = imageRect();
  const pf::Rect icon = iconRect();
  const double left = icon.isEmpty() ? r.minX() : icon.maxX() + kLabelMargin;
  // The right margin is taken off, and the left one only after an icon. On an unscaled badge 150
  // points wide that starts at 0, left is 24 + 6 = 30 and room is 150 - 6 - 30 = 114. A very
  // narrow picture gives 0 and not a negative width.
  const double room = std::max(0.0, r.maxX() - kLabelMargin - left);
  const pf::FontMetricsModel& metrics = pf::FontCatalog::shared().metrics();
  Label shown;
  shown.text = GSText(words->heading);
  // Tries 13, 12, 11, 10 and 9 and stops at the first size that fits, with 2 points of slack. If
  // none does, the font stays at 9 and the width below is cut to the room there is.
  for (double size = kLabelSize; size >= kLeastLabelSize; size -= 1) {
    shown.font = pf::Font::boldSystemFontOfSize(size);
    if (metrics.width(*shown.font, shown.text) + 2 <= room) break;
  }
  const double width = std::min(room, metrics.width(*shown.font, shown.text) + 2);
  const double height = metrics.lineHeight(*shown.font);
  shown.rect =
      pf::Rect(left + (room - width) / 2, r.minY() + (r.height() - height) / 2, width, height);
  return shown;
}

// The two picture views are not added as subviews: they only hold the pictures and work out their
// places, and drawRect paints the side in sight itself, narrowed to the angle.
GSFlipView::GSFlipView(pf::Rect frame, std::string leaving, std::string coming, int flipMode)
    : pf::View(frame),
      m_leaving(pf::make<GSImageView>(pf::Rect(0, 0, frame.width(), frame.height()))),
      m_coming(pf::make<GSImageView>(pf::Rect(0, 0, frame.width(), frame.height()))),
      m_flipMode(flipMode) {
  m_leaving->setImageName(leaving);
  m_coming->setImageName(coming);
}

void GSFlipView::setProgress(double progress) {
  m_progress = std::clamp(progress, 0.0, 1.0);
  setNeedsDisplay(true);
}

// The turn is read by progress and not by time, so the duration passed is 0. scale() passes the
// same factor and flip mode, so that angle and size belong to one movement; change them together.
double GSFlipView::angle() const {
  const auto top =
      OZGSController::flipAnimationWithDuration_forLayerBeginningOnTop_scaleFactor_flipMode(
          0, true, 0.75, m_flipMode);
  return top.angleAt(m_progress);
}

double GSFlipView::scale() const {
  return OZGSController::flipAnimationWithDuration_forLayerBeginningOnTop_scaleFactor_flipMode(
             0, true, 0.75, m_flipMode)
      .scaleAt(m_progress);
}

const std::string& GSFlipView::visibleImageName() const {
  // Both sides are single-sided: the leaving one faces away once past a quarter turn.
  return std::abs(angle()) < M_PI / 2 ? m_leaving->imageName() : m_coming->imageName();
}

void GSFlipView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  // The same quarter-turn test as in visibleImageName, so that the side drawn is the side named
  // there.
  const bool leavingInSight = std::abs(angle()) < M_PI / 2;
  GSImageView& side = leavingInSight ? *m_leaving : *m_coming;
  pf::Image* image = side.image();
  if (!image) return;
  // The card seen edge-on narrows with the cosine of its angle and shrinks towards the middle.
  const pf::Rect r = side.imageRect();
  // The cosine is negative past a quarter turn; without the outer abs the coming side would get no
  // width. At 60 degrees and a scale of 0.8 the card is 0.5 * 0.8 = 0.4 of its width and 0.8 of
  // its height.
  const double across = std::abs(std::cos(angle())) * scale();
  const double w = r.width() * across;
  const double h = r.height() * scale();
  pf::Ref<pf::Image> keep(image);
  const double midX = r.minX() + r.width() / 2;
  const double midY = r.minY() + r.height() / 2;
  context.drawImage(keep, pf::Rect(midX - w / 2, midY - h / 2, std::max(0.0, w), h),
                    pf::CompositingOperation::SourceOver, 1, true);
}

// --- the controller

OZGSController::OZGSController() = default;

// Both timers must be stopped here: the idle timer is aimed at this object, and the frame timer
// would go on repeating in the run loop.
OZGSController::~OZGSController() {
  if (m_idleTimer) m_idleTimer->invalidate();
  if (m_frameTimer) m_frameTimer->invalidate();
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

OZGSController& OZGSController::shared() {
  return *pf::Runtime::current()
              .obtain<SharedGettingStarted>([] { return std::make_shared<SharedGettingStarted>(); })
              .controller;
}

// An index outside the table gives kNone, so a picture table that is too short leaves a picture or
// button out. The tip tables need an entry for each page, because GSTip would show the word
// itself.
std::string OZGSController::page(const std::vector<std::string>& table, std::int64_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return kNone;
  return table[static_cast<std::size_t>(index)];
}

// Runs at each gsWindowStartup and puts all these settings back to the values below.
void OZGSController::getConfig() {
  m_queuedFlipsEnabled = true;
  m_queuedPagesEnabled = true;
  m_kioskModeFlipEnabled = true;
  m_pcbEnabled = true;
  m_pcbMargin = 8;
  m_pcbPadding = 15;
  m_appStoreButtonVerticaOffset = 71;
  m_pageTextButtonVerticalOffset = 0;
  m_pageViewVerticalOffset = -5;
  m_pageContentViewVerticalOffset = -20;
  m_flipButtonVerticalOffset = 20;
  m_navButtonVerticalOffset = 1;
  m_navButtonMargin = 39;
  m_flipDuration = 1.8f;
  m_transitionDuration = 1.0f;
  // Lower limits for steps that are sped up when the destination is several pages away. Both are
  // reached at four pages: 1.0 / 4 = 0.25 and 1.8 / 4 = 0.45.
  m_minDuration = 0.25f;
  m_minFlipDuration = 0.45f;
  m_normalIdleTime = 60;
  m_kioskIdleTime = 15;

  // The six lists below run in parallel: entry n of each belongs to page n, so a page is added or
  // removed in all of them at once.
  m_pageContentFrontImageNames = {"gsPage1_front", "gsPage2_front", "gsPage3_front"};
  m_pageContentBackImageNames = {"gsPage1_back", "gsPage2_back", kNone};
  m_pageTextButtonImageNames = {"gsText_SyncRegister", "gsText_ShareLibrary",
                                "gsText_RefloomTraining"};
  m_pageTextButtonDesc = {"Set up Sync and register your library online.", "Share your library.",
                          ""};
  m_pageFlipButtonDesc = {"Flip page for more information about Sync.",
                          "Flip page for more information on Sharing.", ""};
  m_pageAppStoreButtonImageNames = {"gsAppStoreIpad", "gsAppStoreIpad", "gsAppStoreIpad"};

  // A localization may point the links elsewhere: each address is its own key.
  m_appStoreUrl = Common::LocalString("https://www.refloom.com/tablet/");
  m_learnAboutRefloomUrl = Common::LocalString("https://www.refloom.com/training/");
  m_myRefloomUrl = Common::LocalString("https://web.refloom.com/");
  m_myRefloomConnectUrl = Common::LocalString("https://web.refloom.com/connect/");
  m_sharingRefloomUrl = Common::LocalString("https://www.refloom.com/sharing/");
}

void OZGSController::buildWindow() {
  m_newGSG = true;
  const pf::Size background = GSImageSize("gsBackground");
  m_pageBackgroundView = pf::make<GSImageView>(pf::Rect(0, 0, background.width, background.height));
  m_pageBackgroundView->setImageName("gsBackground");

  m_window = pf::make<pf::Window>(pf::Rect(0, 0, background.width - 1, background.height),
                                  pf::WindowStyleTitled | pf::WindowStyleClosable);
  m_window->setTitle(GSText("Welcome to Refloom"));
  // Before a library is open this is the program's one window: File > New and Open are here.
  m_window->setCarriesMainMenu(true);
  m_window->center();
  const pf::Rect frame = m_window->frame();

  // Starting on the last page makes destination 0 a real change. updatePageDisplay returns at once
  // when current page and destination are equal, and the window would then keep the placeholder
  // pictures and a disabled text button.
  m_currPageNum = numPages() - 1;
  m_prevPageNum = 0;

  // The arrows, centred on the window's height.
  const pf::Size prevSize = GSImageSize("gsPrevPageButtonImage");
  const pf::Size nextSize = GSImageSize("gsNextPageButtonImage");
  const double arrowY =
      std::round((frame.height() - prevSize.height) / 2) + m_navButtonVerticalOffset;
  m_prevButton =
      pf::make<pf::Button>(pf::Rect(m_navButtonMargin, arrowY, prevSize.width, prevSize.height));
  ConfigureButton(*m_prevButton, pf::Selector("goToPrevPage"), this);
  m_prevButton->setImage(GSImage("gsPrevPageButtonImage"));
  m_prevButton->setToolTip(GSTip("Go to the previous page"));
  m_nextButton =
      pf::make<pf::Button>(pf::Rect(std::round(frame.width() - nextSize.width - m_navButtonMargin),
                                    arrowY, nextSize.width, nextSize.height));
  ConfigureButton(*m_nextButton, pf::Selector("goToNextPage"), this);
  m_nextButton->setImage(GSImage("gsNextPageButtonImage"));
  m_nextButton->setToolTip(GSTip("Go to the next page"));
  m_pageBackgroundView->addSubviews({m_prevButton, m_nextButton});

  // The page dots, one row centred at the foot.
  const pf::Size dot = GSImageSize("gsPCBOn");
  // Three dots 10 points wide with a margin of 8 take 3 * 10 + 2 * 8 = 46 points. The loop below
  // puts them at 0, 18 and 36, so the last one ends at 46 too.
  const double dotsWidth = double(numPages()) * dot.width + double(numPages() - 1) * m_pcbMargin;
  m_pcbMatrix = pf::make<GSImageView>(pf::Rect(std::round((background.width - dotsWidth) / 2),
                                               m_pcbPadding, dotsWidth, dot.height));
  m_pcbArray.clear();
  for (std::int64_t i = 0; i < numPages(); ++i) {
    auto cell = pf::make<pf::Button>(
        pf::Rect(double(i) * (dot.width + m_pcbMargin), 0, dot.width, dot.height));
    ConfigureButton(*cell, pf::Selector("clickedPage:"), this);
    cell->setImage(GSImage("gsPCBOff"));
    cell->setTag(static_cast<long>(i));
    cell->setToolTip(GSTip("Go to page"));
    // The position in this array is the page number; clickedPage and updatePageDisplay both rely
    // on it.
    m_pcbArray.push_back(cell);
    m_pcbMatrix->addSubview(cell);
  }
  m_pcbMatrix->setHidden(!m_pcbEnabled);
  m_pageBackgroundView->addSubview(m_pcbMatrix);

  // The page area above the dots.
  const double dotsBand = std::trunc(dot.height + 2.0 * m_pcbPadding);
  // With dots 10 points high the band is 10 + 2 * 15 = 40, and the page area starts at -5 + 40 =
  // 35, slightly overlapping the band.
  m_pageView = pf::make<GSImageView>(pf::Rect(0, m_pageViewVerticalOffset + dotsBand,
                                              background.width - 1, background.height - dotsBand));
  const double areaWidth = m_pageView->frame().width();
  const pf::Size picture = GSImageSize("gsPageContentProto");
  const pf::Size textPicture = GSImageSize("gsTextProto");
  const pf::Size storePicture = GSImageSize("gsAppStoreProto");

  // The page picture overlaps the text button on purpose of the offsets: a text picture 50 points
  // high puts it at 50 - 20 + 0 = 30, while the text button reaches up to 65. That is why the
  // buttons have to lie above it.
  const double pictureY = std::round(textPicture.height) + m_pageContentViewVerticalOffset +
                          m_pageTextButtonVerticalOffset;
  m_pageContentView = pf::make<GSImageView>(
      pf::Rect(0, pictureY, std::round(background.width - 1), std::round(picture.height)));
  m_pageContentView->setImageName("gsPageContentProto");
  // The place of a page at rest. Slides move the views themselves, so updatePageDisplay takes its
  // start and end from this copy and not from a view that may be caught midway.
  m_pageContentFrame = m_pageContentView->frame();

  const pf::Rect textFrame(std::round((areaWidth - picture.width) / 2),
                           m_pageTextButtonVerticalOffset, std::round(picture.width),
                           std::round(textPicture.height) + 15);
  m_pageTextButton = pf::make<pf::Button>(textFrame);
  ConfigureButton(*m_pageTextButton, pf::Selector("openTextLink"), this);
  // Off until updatePageDisplay has given it a page's picture, since openTextLink picks its
  // command by page.
  m_pageTextButton->setEnabled(false);
  m_pageTextButtonView = pf::make<GSImageView>(textFrame);
  m_pageTextButtonView->setImageName("gsTextProto");

  // The offset is counted without the dots' band: with a band of 40 the button lies at 71 - 40 =
  // 31 inside the page view.
  const pf::Rect storeFrame(0, m_appStoreButtonVerticaOffset - dotsBand,
                            std::round(storePicture.width + 1),
                            std::round(storePicture.height + 1));
  m_appStoreButton = pf::make<pf::Button>(storeFrame);
  ConfigureButton(*m_appStoreButton, pf::Selector("openAppStore"), this);
  m_appStoreButton->setToolTip(GSTip("Go to the App Store"));
  m_appStoreButtonView = pf::make<GSImageView>(storeFrame);
  m_appStoreButtonView->setImageName("gsAppStoreProto");

  // Covers the page picture up to its top edge but leaves its lowest 20 points free: the origin
  // goes up by the offset and the height loses the same amount.
  m_pageFlipButton = pf::make<pf::Button>(
      pf::Rect((areaWidth - picture.width) / 2, pictureY + m_flipButtonVerticalOffset,
               picture.width, picture.height - m_flipButtonVerticalOffset));
  ConfigureButton(*m_pageFlipButton, pf::Selector("requestPageFlip"), this);

  // Added from bottom to top: the page picture first, then each button followed by the view that
  // draws it. raiseButtons repeats this order.
  m_pageView->addSubviews({m_pageContentView, m_pageTextButton, m_pageTextButtonView,
                           m_appStoreButton, m_appStoreButtonView, m_pageFlipButton});

  pf::View* content = m_window->contentView();
  content->addSubview(m_pageBackgroundView);
  content->addSubview(m_pageView);

  // Tied to this window, so that the closing of another one does not stop the idle timer. The
  // destructor removes the observer.
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::Window::WillCloseNotification, pf::Value(pf::Ref<pf::Object>(m_window.get())),
      [this](const pf::Notification& n) { closedGSWindow(n); });
}

void OZGSController::gsWindowStartup() {
  pf::Ref<pf::Object> keep(this);
  getConfig();
  // The window is built once and reused; a later call shows the same one again.
  if (!m_window) buildWindow();
  updatePageDisplay();
  m_window->makeKeyAndOrderFront(this);
  if (m_newGSG) {
    // The first updatePageDisplay above may already have begun a slide. This call sets the
    // destination to the first page and, if that is not yet the current one, cuts the slide short
    // and goes on from there.
    m_destPageNum = 0;
    goToDestPage();
  }
}

// Called first by the navigation and link commands. It ends the self-running mode, 1, that
// idleTimerExceeded sets, and goes back to the longer wait.
void OZGSController::userActed() {
  m_displayMode = 0;
  resetIdleTimer();
}

void OZGSController::goToPrevPage() {
  userActed();
  if (m_isUpdating && !m_queuedPagesEnabled) return;
  // Counts from the destination and not from the page in sight, so quick clicks add up. It stops
  // at the first page, whereas idleTimerExceeded wraps round at the last.
  if (m_destPageNum > 0) {
    --m_destPageNum;
    goToDestPage();
  }
}

void OZGSController::goToNextPage() {
  userActed();
  if (m_isUpdating && !m_queuedPagesEnabled) return;
  if (m_destPageNum < numPages() - 1) {
    ++m_destPageNum;
    goToDestPage();
  }
}

void OZGSController::clickedPage(pf::Object* sender) {
  userActed();
  if (m_isUpdating && !m_queuedPagesEnabled) return;
  // The dot is found by identity, not by its tag; a sender that is no dot is ignored.
  auto it = std::find_if(m_pcbArray.begin(), m_pcbArray.end(),
                         [&](const pf::Ref<pf::Button>& b) { return b.get() == sender; });
  if (it == m_pcbArray.end()) return;
  m_destPageNum = it - m_pcbArray.begin();
  goToDestPage();
}

void OZGSController::goToDestPage() {
  resetIdleTimer();
  // A page that shows its back is turned to the front first. The page change follows when that
  // flip ends and animationDidStop_finished calls here again.
  if (m_isPageFlipped) {
    std::int64_t d = std::abs(m_destPageNum - m_currPageNum);
    // The destination can be the page itself, and the division below needs at least 1. With two
    // pages to go a flip takes 1.8 / 2 = 0.9, and half of that, 0.45, in the self-running mode.
    if (d == 0) d = 1;
    float duration = m_flipDuration / float(d);
    if (m_displayMode == 1) duration /= 2;
    flipContent_duration(0, std::max(duration, m_minFlipDuration));
    return;
  }
  if (m_currPageNum != m_destPageNum) updatePageDisplay();
}

void OZGSController::updatePageDisplay() {
  // The cancelling below has to come before anything is changed: it makes
  // animationDidStop_finished remove the old m_leavingView, which would otherwise stay in the page
  // view once the member is set anew.
  if (!m_window || m_destPageNum == m_currPageNum) return;
  // A flip still turning gives way: the step ends on the new page's front.
  cancelAnimations([](const std::string& type) { return type != kPageTransition; });
  // So does a page still sliding in: this step starts from where it was going.
  cancelAnimations([](const std::string& type) { return type == kPageTransition; });

  m_isUpdating = true;
  // Flips still waiting were meant for the page being left and are dropped with it.
  m_numFlipsRequested = 0;
  m_numReverseFlipsRequested = 0;
  m_transitionMode = m_destPageNum < m_currPageNum ? 1 : 2;
  const std::int64_t d = std::abs(m_destPageNum - m_currPageNum);

  m_prevPageNum = m_currPageNum;
  // Moves by a single page even when the destination is further off. The rest follows from
  // animationDidStop_finished, so a jump from 0 to 2 passes page 1.
  m_currPageNum += m_transitionMode == 2 ? 1 : -1;
  m_isPageFlipped = false;

  if (m_pcbEnabled) {
    auto cell = [&](std::int64_t i) -> pf::Button* {
      return i >= 0 && static_cast<std::size_t>(i) < m_pcbArray.size()
                 ? m_pcbArray[static_cast<std::size_t>(i)].get()
                 : nullptr;
    };
    if (pf::Button* old = cell(m_prevPageNum)) {
      old->setImage(GSImage("gsPCBOff"));
      old->setEnabled(true);
    }
    if (pf::Button* now = cell(m_currPageNum)) {
      now->setImage(GSImage("gsPCBOn"));
      // The current page's dot cannot be clicked; it is enabled again when the page is left.
      now->setEnabled(false);
    }
  }

  // The new page pushes the old one out, from the right going forwards.
  const pf::Rect frame = m_pageContentFrame;
  auto incoming = pf::make<GSImageView>(frame);
  incoming->setImageName(page(m_pageContentFrontImageNames, m_currPageNum));
  m_leavingView = m_pageContentView;
  m_pageView->addSubview(incoming);
  // The incoming picture was added last and would cover the buttons.
  raiseButtons();
  m_pageContentView = incoming;
  const double direction = m_transitionMode == 2 ? 1 : -1;
  // The further the destination, the faster the step: going from 0 to 2 the first slide takes 1.0
  // / 2 = 0.5 and the second, with one page left, 1.0.
  const double duration = std::max(double(m_minDuration), double(m_transitionDuration) / double(d));
  // Weak, because the step function must neither keep a removed view alive nor touch one that is
  // gone.
  pf::Weak<GSImageView> leaving(m_leavingView.get());
  pf::Weak<GSImageView> coming(incoming.get());
  startAnimation(kPageTransition, duration, [leaving, coming, frame, direction](double p) {
    // Both pictures move by the same shift, so their edges stay joined. Forwards with a width of
    // 700 and p = 0.25, the shift is 175: the new page is 525 right of its place and the old one
    // 175 left of it.
    const double shift = frame.width() * p;
    if (auto* v = coming.get())
      v->setFrameOrigin(
          pf::Point{frame.minX() + direction * (frame.width() - shift), frame.minY()});
    if (auto* v = leaving.get())
      v->setFrameOrigin(pf::Point{frame.minX() - direction * shift, frame.minY()});
  });

  const std::string textImage = page(m_pageTextButtonImageNames, m_currPageNum);
  if (textImage == kNone) {
    m_pageTextButton->setEnabled(false);
    m_pageTextButtonView->setHidden(true);
  } else {
    m_pageTextButtonView->setImageName(textImage);
    m_pageTextButtonView->setHidden(false);
    m_pageTextButton->setToolTip(GSTip(page(m_pageTextButtonDesc, m_currPageNum)));
    m_pageTextButton->setEnabled(true);
  }

  const std::string storeImage = page(m_pageAppStoreButtonImageNames, m_currPageNum);
  m_appStoreButtonView->setImageName(storeImage);
  m_appStoreButton->setEnabled(storeImage != kNone);
  m_appStoreButtonView->setHidden(storeImage == kNone);

  m_pageFlipButton->setEnabled(isPageFlippable(m_currPageNum));
  m_pageFlipButton->setTitle(pf::String());
  m_pageFlipButton->setToolTip(GSTip(page(m_pageFlipButtonDesc, m_currPageNum)));

  enablePageButtons(m_currPageNum);
}

void OZGSController::raiseButtons() {
  // The buttons and their pictures stay above the page's picture.
  pf::View* const buttons[] = {m_pageTextButton.get(), m_pageTextButtonView.get(),
                               m_appStoreButton.get(), m_appStoreButtonView.get(),
                               m_pageFlipButton.get()};
  // Adding the views again brings them to the top, in the order of the array.
  for (pf::View* v : buttons)
    if (v) m_pageView->addSubview(pf::Ref<pf::View>(v));
}

void OZGSController::enablePageButtons(std::int64_t p) {
  m_prevButton->setEnabled(p != 0);
  m_prevButton->setHidden(p == 0);
  m_nextButton->setEnabled(p + 1 != numPages());
  m_nextButton->setHidden(p + 1 == numPages());
}

void OZGSController::animationDidStop_finished(const std::string& type, bool finished) {
  // Keeps the controller alive while the calls below run.
  pf::Ref<pf::Object> keep(this);
  if (!m_window) {
    m_isUpdating = false;
    return;
  }
  // A flip has a top and a bottom side that end separately. Only the bottom one counts, so that
  // the end of a flip is handled once.
  const bool bottom = type == kBottomLayerFlip || type == kBottomLayerReverseFlip;
  if (type == kPageTransition) {
    // The page that slid out goes once its slide has ended or given way.
    if (m_leavingView) {
      m_leavingView->removeFromSuperview();
      m_leavingView.reset();
    }
    if (m_pageContentView) m_pageContentView->setFrameOrigin(m_pageContentView->frame().origin);
  }
  if (bottom) endFlip(type, finished);
  // A cancelled animation is only cleaned up. Going on to goToDestPage here would re-enter
  // updatePageDisplay, which does the cancelling and is about to start the next step itself.
  if (!finished) return;
  if (type != kPageTransition && !bottom) return;  // the top side's end does nothing
  m_isUpdating = false;
  // Pages still to go come before flips that wait; those run only once the destination is reached.
  if (m_destPageNum != m_currPageNum)
    goToDestPage();
  else
    runWaitingFlips();
}

void OZGSController::resetIdleTimer() {
  // The old wait is stopped first, so that only one is running at a time.
  if (m_idleTimer) {
    m_idleTimer->invalidate();
    m_idleTimer.reset();
  }
  m_idleTimer = pf::Timer::scheduled(m_displayMode == 1 ? m_kioskIdleTime : m_normalIdleTime, this,
                                     pf::Selector("idleTimerExceeded"), pf::Value(), false);
}

void OZGSController::idleTimerExceeded() {
  pf::Ref<pf::Object> keep(this);
  m_displayMode = 1;
  // Left alone, a page with two sides shows its back first, with a flip of 1.8 * 0.5 = 0.9. At the
  // next timeout it counts as flipped and the pages move on.
  if (m_kioskModeFlipEnabled && isPageFlippable(m_currPageNum) && !m_isPageFlipped) {
    flipContent_duration(0, m_flipDuration * 0.5f);
    return;
  }
  // From the last of three pages, 2 + 1 is not below 3, so the destination is 0. updatePageDisplay
  // goes there backwards, a page at a time.
  m_destPageNum = m_currPageNum + 1 < numPages() ? m_currPageNum + 1 : 0;
  goToDestPage();
}

void OZGSController::closedGSWindow(const pf::Notification&) {
  // Otherwise the pages would go on turning in a closed window. goToDestPage starts a new wait
  // when the window is shown again.
  if (m_idleTimer) {
    m_idleTimer->invalidate();
    m_idleTimer.reset();
  }
}

// --- commands and links

void OZGSController::openTextLink() {
  userActed();
  // The command hangs on the picture's name, so changing a page's entry in
  // m_pageTextButtonImageNames changes its picture and its action together. A name that is not in
  // the table does nothing.
  const std::string name = page(m_pageTextButtonImageNames, m_currPageNum);
  static const std::pair<const char*, void (OZGSController::*)()> kCommands[] = {
      {"gsText_NewLibrary", &OZGSController::createRefloomLibrary},
      {"gsText_OpenLibrary", &OZGSController::openRefloomLibrary},
      {"gsText_SyncRegister", &OZGSController::openSyncPrefs},
      {"gsText_ShareLibrary", &OZGSController::openShareLibrary},
      {"gsText_RefloomTraining", &OZGSController::openLearnLink},
      {"gsText_FFTSetup", &OZGSController::openFFTSetup},
      {"gsText_myRefloomUrl", &OZGSController::openMyRefloom},
      {"gsText_RefloomConnect", &OZGSController::openRefloomConnect},
      {"gsText_NewInRefloom", &OZGSController::goToNextPage},
  };
  for (const auto& [image, command] : kCommands)
    if (name == image) {
      (this->*command)();
      return;
    }
}

void OZGSController::openURLNamed(const std::string& url) {
  if (!url.empty()) (void)pf::Workspace::shared().openURL(url);
}

void OZGSController::openAppStore() {
  userActed();
  openURLNamed(m_appStoreUrl);
}

void OZGSController::openLearnLink() {
  userActed();
  openURLNamed(m_learnAboutRefloomUrl);
}

void OZGSController::openMyRefloom() {
  userActed();
  openURLNamed(m_myRefloomUrl);
}

void OZGSController::openRefloomConnect() {
  userActed();
  openURLNamed(m_myRefloomConnectUrl);
}

void OZGSController::openShareLibrary() {
  userActed();
  openURLNamed(m_sharingRefloomUrl);
}

void OZGSController::createRefloomLibrary() {
  userActed();
  pf::DocumentController::shared().newDocument(nullptr);
}

void OZGSController::openRefloomLibrary() {
  userActed();
  auto panel = pf::make<pf::OpenPanel>();
  panel->setTitle(GSText("Select a Reference Library"));
  // Extensions, and in single quotes the four-letter file type codes.
  panel->setAllowedFileTypes({"ozk", "'OZDB'", "ozkx", "'OZKX'", "ozkp"});
  panel->setAllowsMultipleSelection(false);
  // Cancelling the panel leaves everything as it was.
  if (panel->runModal() != pf::PanelOK || panel->URLs().empty()) return;
  // The document controller reports its own failures.
  std::string error;
  (void)pf::DocumentController::shared().openDocumentWithContentsOfURL_display_error(
      panel->URLs().front(), true, &error);
}

void OZGSController::openSyncPrefs() {
  userActed();
  if (PreferencesController* prefs = PreferencesController::sharedInstance())
    prefs->showPreferences(kSyncPanel);
}

void OZGSController::openFFTSetup() {
  userActed();
  if (PreferencesController* prefs = PreferencesController::sharedInstance())
    prefs->showPreferences(kFindFullTextPanel);
}

void OZGSController::openRegistration() {
  userActed();
  PreferencesController* prefs = PreferencesController::sharedInstance();
  // Asked by selector, so a preferences controller without this action is passed over.
  // validateUserInterfaceItem makes the same test to turn the command off.
  if (prefs && prefs->respondsTo(pf::Selector("onRegisterOnline:")))
    (void)prefs->performAction(pf::Selector("onRegisterOnline:"),
                               pf::Value(pf::Ref<pf::Object>(this)));
}

void OZGSController::openHelp() {
  userActed();
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  if (!bundle) return;
  const pf::Value bookName = bundle->infoValue("CFBundleHelpBookName");
  const pf::Value whatsNew = bundle->infoValue("OZHelpWhatsNew");
  const std::string* book = bookName.ifString();
  const std::string* pagePath = whatsNew.ifString();
  // The help book's name and the page's path both come from the bundle's information; if either is
  // absent or not a string, the command quietly does nothing.
  if (!book || !pagePath) return;
  auto folder = pf::HelpBook::bookFolder(*book);
  if (!folder) return;
  const std::filesystem::path file = *folder / *pagePath;
  // With an error code the test does not throw; a path that cannot be examined counts as missing.
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;
  (void)pf::Workspace::shared().openURL(pf::Workspace::fileURL(file));
}

// A command whose subsystem is not there is off rather than silent.
bool OZGSController::validateUserInterfaceItem(pf::ValidatedItem& item) {
  const pf::Selector action = item.action();
  if (action == pf::Selector("openRegistration")) {
    PreferencesController* prefs = PreferencesController::sharedInstance();
    return prefs && prefs->respondsTo(pf::Selector("onRegisterOnline:"));
  }
  if (action == pf::Selector("openSyncPrefs") || action == pf::Selector("openFFTSetup"))
    return PreferencesController::sharedInstance() != nullptr;
  return true;
}

bool OZGSController::validateMenuItem(pf::MenuItem& item) {
  return validateUserInterfaceItem(item);
}

// --- the running animations

void OZGSController::startAnimation(std::string type, double duration,
                                    std::function<void(double)> step) {
  // A monotonic clock, so that setting the system time neither jumps nor stalls a running
  // animation.
  const double now = pf::Runtime::current().clock().monotonic();
  // Kept to the millisecond: the durations are single-precision numbers.
  m_started.emplace_back(type, std::round(duration * 1000) / 1000);
  // Puts the views in their starting places at once; an incoming page would otherwise show at its
  // resting place until the first tick.
  step(0);
  // The type and the step are moved from here, so their other uses have to stay above.
  m_animations.push_back(Animation{std::move(type), duration, now, std::move(step)});
  if (!m_frameTimer || !m_frameTimer->isValid()) {
    // Weak, so that a tick arriving after the controller is gone does nothing.
    pf::Weak<OZGSController> self(this);
    m_frameTimer = pf::Timer::make(kFrameInterval, true, [self](pf::Timer&) {
      if (auto* c = self.get()) c->tick();
    });
    // Common modes: the pages move on while a menu is open.
    pf::RunLoop::main().addTimer(m_frameTimer, {pf::RunLoop::Common});
  }
}

void OZGSController::tick() {
  pf::Ref<pf::Object> keep(this);
  const double now = pf::Runtime::current().clock().monotonic();
  // The ended types are collected and reported after the loop, because animationDidStop_finished
  // can start or cancel animations and so change the list being walked.
  std::vector<std::string> ended;
  for (auto it = m_animations.begin(); it != m_animations.end();) {
    // The plain fraction decides the end, the eased one only the position. A duration of 0 ends at
    // the first tick.
    const double p = it->duration > 0 ? (now - it->start) / it->duration : 1;
    // A step may move or redraw views but must not start or cancel an animation, as that would
    // invalidate the iterator.
    it->step(Ease(p));
    if (p >= 1) {
      ended.push_back(it->type);
      it = m_animations.erase(it);
    } else {
      ++it;
    }
  }
  // With nothing left to move the timer stops; an animation started by the reports below makes a
  // new one.
  if (m_animations.empty() && m_frameTimer) {
    m_frameTimer->invalidate();
    m_frameTimer.reset();
  }
  for (const std::string& type : ended)
    animationDidStop_finished(type, true);
}

// Takes the matching animations out without a last step, so their views stay where they were, and
// reports them as unfinished. The frame timer is left alone: the next tick stops it if the list is
// still empty.
void OZGSController::cancelAnimations(const std::function<bool(const std::string&)>& which) {
  std::vector<std::string> cancelled;
  for (auto it = m_animations.begin(); it != m_animations.end();) {
    if (which(it->type)) {
      cancelled.push_back(it->type);
      it = m_animations.erase(it);
    } else {
      ++it;
    }
  }
  for (const std::string& type : cancelled)
    animationDidStop_finished(type, false);
}

const pf::MethodTable& OZGSController::classMethods() {
  // Built once, on top of the responder's own table. The selectors given to the buttons and the
  // idle timer are looked up by these names, so a name changed here has to change there too,
  // including the colon.
  static const auto t =
      pf::MethodTable::of<OZGSController>(pf::Responder::classMethods())
          .action("goToPrevPage", &OZGSController::goToPrevPage)
          .action("goToNextPage", &OZGSController::goToNextPage)
          .action("clickedPage:", &OZGSController::clickedPage)
          .action("idleTimerExceeded", &OZGSController::idleTimerExceeded)
          .action("requestPageFlip", &OZGSController::requestPageFlip)
          .action("requestReversePageFlip", &OZGSController::requestReversePageFlip)
          .action("openTextLink", &OZGSController::openTextLink)
          .action("openAppStore", &OZGSController::openAppStore)
          .action("openLearnLink", &OZGSController::openLearnLink)
          .action("openMyRefloom", &OZGSController::openMyRefloom)
          .action("openRefloomConnect", &OZGSController::openRefloomConnect)
          .action("openShareLibrary", &OZGSController::openShareLibrary)
          .action("createRefloomLibrary", &OZGSController::createRefloomLibrary)
          .action("openRefloomLibrary", &OZGSController::openRefloomLibrary)
          .action("openSyncPrefs", &OZGSController::openSyncPrefs)
          .action("openFFTSetup", &OZGSController::openFFTSetup)
          .action("openRegistration", &OZGSController::openRegistration)
          .action("openHelp", &OZGSController::openHelp)
          .method("validateMenuItem:", &OZGSController::validateMenuItem)
          .method("validateUserInterfaceItem:", &OZGSController::validateUserInterfaceItem);
  return t;
}

const pf::MethodTable& OZGSController::methods() const {
  return classMethods();
}
