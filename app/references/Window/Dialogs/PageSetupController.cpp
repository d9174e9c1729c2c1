/*
 * Runs a modal panel that edits the paper size of a PrintInfo. The nib's builder fills two pop-ups
 * and stores them with the controller; runPageLayout loads that nib, selects the entries that
 * match the info, and waits in the modal loop. The button actions only stop that loop with a code,
 * and runPageLayout, once it wakes, reads the pop-ups and writes the info. The orientation is not
 * stored by itself: it shows in whether width or height is the larger.
 */
#include "app/references/Window/Dialogs/PageSetupController.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/DialogButtons.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Window.h"

namespace {

using Common::localized;

// The papers offered, in points, upright.
struct PageSetupPaper {
  const char* name;
  double width, height;
};
constexpr PageSetupPaper kPageSetupPapers[] = {
    {"US Letter", 612, 792}, {"US Legal", 612, 1008}, {"A4", 595, 842}, {"A5", 420, 595}};

}  // namespace

PageSetupController::PageSetupController() : pf::WindowController(kNibName) {}

void PageSetupController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<PageSetupController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 360, 150));
    window->setTitle(localized("Page Setup"));
    pf::View* content = window->contentView();
    auto paper = nib.make<pf::PopUpButton>(pf::Rect(20, 100, 320, 26));
    // The items go in table order because runPageLayout uses the item's index as the index into
    // kPageSetupPapers.
    for (const PageSetupPaper& p : kPageSetupPapers)
      paper->addItemWithTitle(localized(p.name));
    auto orientation = nib.make<pf::PopUpButton>(pf::Rect(20, 64, 320, 26));
    // Index 0 is portrait and index 1 landscape; runPageLayout relies on both numbers.
    orientation->addItemsWithTitles({localized("Portrait"), localized("Landscape")});
    content->addSubviews({paper, orientation});
    const DialogButtons button = DialogButtons(nib, owner, content).inRow(16, 28, 90);
    (void)button(150, localized("Cancel"), "onCancel:", u"\x1b");
    (void)button(250, localized("OK"), "onOK:", u"\r");
    nib.connect([&owner, window, paper, orientation] {
      owner.setWindow(window);
      owner.m_paper = paper;
      owner.m_orientation = orientation;
    });
    return true;
  });
}

long PageSetupController::runPageLayout(pf::print::PrintInfo& info) {
  // The pop-ups are tested as well as the window, since the code below uses them without further
  // checks.
  if (!pf::NibRegistry::shared().load(kNibName, *this) || !isWindowLoaded() || !paperPopup() ||
      !orientationPopup()) {
    pf::Runtime::current().log("Error loading Nib for Page Setup!");
    return -1001;
  }
  // The panel opens on the paper in use, when it is one of those offered.
  const bool landscape = info.paperWidth > info.paperHeight;
  // The table holds upright sizes, so the sides are sorted before comparing: 842 x 595 becomes 595
  // and 842 and matches A4, with landscape noted apart. A square sheet counts as portrait.
  const double shortSide = std::min(info.paperWidth, info.paperHeight);
  const double longSide = std::max(info.paperWidth, info.paperHeight);
  for (std::size_t i = 0; i < std::size(kPageSetupPapers); ++i)
    if (std::fabs(kPageSetupPapers[i].width - shortSide) < 1 &&
        std::fabs(kPageSetupPapers[i].height - longSide) < 1)
      paperPopup()->selectItemAtIndex(static_cast<long>(i));
  orientationPopup()->selectItemAtIndex(landscape ? 1 : 0);
  const long code = pf::Application::shared().runModalForWindow(*window());
  const long chosen = paperPopup()->indexOfSelectedItem();
  // Only OK with a valid selection writes to the info; otherwise it keeps its old size.
  if (code == 1 && chosen >= 0 && chosen < static_cast<long>(std::size(kPageSetupPapers))) {
    const PageSetupPaper& p = kPageSetupPapers[chosen];
    const bool wide = orientationPopup()->indexOfSelectedItem() == 1;
    // Landscape swaps the sides: A4 gives a width of 842 and a height of 595.
    info.paperWidth = wide ? p.height : p.width;
    info.paperHeight = wide ? p.width : p.height;
  }
  close();
  return code == 1 ? 1 : 0;
}

// The code given here is what runModalForWindow returns in runPageLayout: 1 for OK, 0 for Cancel.
void PageSetupController::onOK(pf::Object*) {
  pf::Application::shared().stopModalWithCode(1);
}

void PageSetupController::onCancel(pf::Object*) {
  pf::Application::shared().stopModalWithCode(0);
}

const pf::MethodTable& PageSetupController::methods() const {
  // The names must match those given to the buttons in registerNibs.
  static const auto t = pf::MethodTable::of<PageSetupController>(pf::Object::classMethods())
                            .action("onOK:", &PageSetupController::onOK)
                            .action("onCancel:", &PageSetupController::onCancel);
  return t;
}
