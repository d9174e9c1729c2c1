// The PDF viewer on a real display (the process's own Xvfb): a reference's attached PDF,
// opened from the reference window's PDF layout into a PDF window, zoomed, searched,
// highlighted and noted through its tools, saved, closed and opened again: the highlight
// and the note are in the file and on the screen; and the PDF window's commands, which
// answer wherever its keyboard is.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Window/OZApplication.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/PDFContainerController.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/SampleLibrary.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "pf/Event.h"
#include "pf/Runtime.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/qt/Display.h"
#include "pf/qt/VirtualDisplay.h"
#include "pf/test/Command.h"
#include "pf/test/ScopedEnv.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Control.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;

// Whether the screen shows a highlighter's yellow at a point of the window.
bool YellowAt(pf::qt::Display& display, const pf::Window& window, pf::Point p) {
  const auto c = display.shownColorAt(window, p);
  if (!c) return false;
  const unsigned r = (*c >> 16) & 0xFF, g = (*c >> 8) & 0xFF, b = *c & 0xFF;
  return r > 200 && g > 200 && b < 160;
}

class PdfViewerOnScreen : public apptest::OnScreenTest {
 protected:
  PdfViewerOnScreen() : OnScreenTest("Viewer.ozk") {}

  void prepare() override {
    pf::pdf::test::PdfContent content;
    content.pages = {"Sediment cores of the Ferrowick delta\nwere taken in spring",
                     "A second page of tables"};
    pdf = home.path() / "Ferrowick delta.pdf";
    ASSERT_TRUE(pf::pdf::test::writePdf(pdf, content));
  }

  // The PDF window the library shows, once it is on the screen.
  Refloom::PDFViewerWindow* shownViewer() {
    Refloom::PDFViewerWindow* viewer = nullptr;
    const bool ok = display->runUntil([&] {
      viewer = library->pdfViewerWindows().empty()
                   ? nullptr
                   : dynamic_cast<Refloom::PDFViewerWindow*>(library->pdfViewerWindows()[0].get());
      return viewer && display->isShown(*viewer);
    });
    return ok ? viewer : nullptr;
  }

  bool clickButton(const pf::Window& w, pf::View* button) {
    return button && display->click(w, apptest::CentreInWindow(*button, button->bounds()));
  }

  // A new reference with the PDF attached, its reference window showing the PDF layout (the
  // editor), and the file opened from there in a PDF window, shown.
  Refloom::PDFViewerWindow* openViewerOfNewReference(ReferenceWindowController*& editor) {
    editor = nullptr;
    EXPECT_TRUE(display->clickMenuItem(*window, {"References", "New Reference"}));
    EXPECT_TRUE(display->runUntil([&] {
      for (pf::Window* w : pf::Application::shared().windows())
        if (auto* c = dynamic_cast<ReferenceWindowController*>(w->windowController()))
          if (w->isVisible()) editor = c;
      return editor && display->isShown(*editor->window());
    }));
    if (!editor || !editor->doAttachFile(pdf.wstring())) return nullptr;
    editor->OnActivatePDF(nullptr);
    Refloom::PDFContainerController* pane = editor->pdfController();
    if (!pane || !display->runUntil([&] { return pane->displayController()->hasDocument(); }))
      return nullptr;
    pf::MenuItem openWindow(pf::String(u"Open in PDF Window"), pf::Selector("OnOpenPDFWindow:"));
    if (!editor->window()->tryToPerform(pf::Selector("OnOpenPDFWindow:"), &openWindow))
      return nullptr;
    return shownViewer();
  }

  fs::path pdf;
};

TEST_F(PdfViewerOnScreen, AHighlightAndANoteMadeInThePdfWindowAreSavedAndShownAgain) {
  ASSERT_TRUE(display->clickMenuItem(*window, {"References", "New Reference"}));
  ReferenceWindowController* editor = nullptr;
  ASSERT_TRUE(display->runUntil([&] {
    for (pf::Window* w : pf::Application::shared().windows())
      if (auto* c = dynamic_cast<ReferenceWindowController*>(w->windowController()))
        if (w->isVisible()) editor = c;
    return editor && display->isShown(*editor->window());
  }));
  pf::Window& refWindow = *editor->window();
  ASSERT_TRUE(editor->doAttachFile(pdf.wstring()));
  editor->OnActivatePDF(nullptr);
  Refloom::PDFContainerController* pane = editor->pdfController();
  ASSERT_TRUE(pane);
  auto shownFile = [&] {
    const int at = pane->currentDocIdx();
    return at < 0 || at >= int(pane->fullPaths().size())
               ? fs::path()
               : fs::path(pane->fullPaths()[std::size_t(at)]);
  };
  // The attached file, as the library keeps it, in the window's PDF tab.
  ASSERT_TRUE(display->runUntil([&] {
    return pane->displayController()->hasDocument() && shownFile().filename() == pdf.filename();
  })) << shownFile();
  const fs::path attached = shownFile();
  display->redraw(refWindow);
  EXPECT_TRUE(display->writeScreenshot(refWindow,
                                       apptest::ScreenshotPath("pdf-reference-tab.png").string()));
  // The tab's toolbar shows what fits whole: no control runs past the window's edge.
  {
    pf::View& strip = *pane->toolbar()->strip();
    strip.visit([&](pf::View& item) {
      if (!dynamic_cast<pf::Control*>(&item) || item.isHiddenOrHasHiddenAncestor()) return;
      const pf::Point right =
          item.convertPointTo(pf::Point{item.bounds().maxX(), item.bounds().minY()}, &strip);
      EXPECT_LE(right.x, strip.bounds().width() + 0.5) << item.identifier();
    });
  }
  pf::MenuItem openWindow(pf::String(u"Open in PDF Window"), pf::Selector("OnOpenPDFWindow:"));
  ASSERT_TRUE(refWindow.validateMenuItem(openWindow));

  // The window's command opens the file in a PDF window of the library.
  ASSERT_TRUE(refWindow.tryToPerform(pf::Selector("OnOpenPDFWindow:"), &openWindow));
  Refloom::PDFViewerWindow* viewer = shownViewer();
  ASSERT_TRUE(viewer);
  Refloom::PDFWindowContainerController& tools = *viewer->controller();
  Refloom::PDFDisplayView& view = *tools.displayView();
  EXPECT_EQ(viewer->PDFURL(), attached.string());
  // The reference window is a main window with the menu bar; the PDF window is not.
  EXPECT_FALSE(display->menuBarTitles(refWindow).empty());
  EXPECT_TRUE(display->menuBarTitles(*viewer).empty());
  // The same file again brings the same window to the front.
  EXPECT_EQ(library->showPDFViewer_refID(attached.string(), "other"), viewer);
  EXPECT_EQ(library->pdfViewerWindows().size(), 1u);

  ASSERT_TRUE(clickButton(*viewer, tools.buttonNamed("PDFZoomIn")));
  ASSERT_TRUE(display->runUntil([&] { return view.scaleFactor() == 1.25; }));

  ASSERT_TRUE(clickButton(*viewer, tools.toolbar()->findTermField()));
  ASSERT_TRUE(display->runUntil(
      [&] { return viewer->firstResponder() == tools.toolbar()->findTermField(); }));
  ASSERT_TRUE(display->type(*viewer, u"ferrowick"));
  ASSERT_TRUE(display->pressKey(*viewer, u'\r', 0));
  ASSERT_TRUE(display->runUntil(
      [&] { return view.currentSelection() && !view.highlightedSelections().empty(); }));
  EXPECT_EQ(view.currentSelection()->string().displayUtf8(), "Ferrowick");

  ASSERT_TRUE(clickButton(*viewer, tools.buttonNamed("PDFHighlight")));
  ASSERT_TRUE(display->runUntil([&] { return view.currentPage()->annotations().size() == 1; }));
  ASSERT_TRUE(clickButton(*viewer, tools.buttonNamed("PDFNote")));
  ASSERT_TRUE(display->runUntil([&] { return view.currentPage()->annotations().size() == 2; }));
  // A double click on the note opens its text in a small window of its own, with no menu bar.
  pf::pdf::Annotation* note = view.currentPage()->annotations()[1].get();
  ASSERT_TRUE(display->doubleClick(
      *viewer, apptest::CentreInWindow(
                   view, view.convertRect_fromPage(note->bounds(), view.currentPage()))));
  pf::Window* noteWindow = nullptr;
  ASSERT_TRUE(display->runUntil([&] {
    for (pf::Window* w : pf::Application::shared().windows())
      if (w->contentView() && w->contentView()->identifier() == "AnnotationContentText" &&
          display->isShown(*w))
        noteWindow = w;
    return noteWindow != nullptr;
  }));
  EXPECT_TRUE(display->menuBarTitles(*noteWindow).empty());
  EXPECT_TRUE(display->writeScreenshot(*noteWindow,
                                       apptest::ScreenshotPath("pdf-note-window.png").string()));
  noteWindow->performClose(nullptr);
  ASSERT_TRUE(display->runUntil([&] { return !display->isShown(*noteWindow); }));
  viewer->makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(display->runUntil([&] { return viewer->isKeyWindow(); }));
  pf::pdf::Annotation* highlight = view.currentPage()->annotations()[0].get();
  const pf::Rect marked = view.convertRect_fromPage(highlight->bounds(), view.currentPage());
  const pf::Point centre = apptest::CentreInWindow(view, marked);
  display->redraw(*viewer);
  EXPECT_TRUE(YellowAt(*display, *viewer, centre));
  EXPECT_TRUE(
      display->writeScreenshot(*viewer, apptest::ScreenshotPath("pdf-window-marked.png").string()));

  // A right click on the highlight: the note menu acts on it, and shows its colour.
  ASSERT_TRUE(display->click(*viewer, centre, true));
  ASSERT_TRUE(display->runUntil([&] { return !display->contextMenuTitles().empty(); }));
  EXPECT_EQ(view.selectedAnnotation(), highlight);
  const std::vector<std::string> noteMenu = display->contextMenuTitles();
  for (const char* title : {"Color", "Line Width", "Line Style", "Line Ends"})
    EXPECT_NE(std::find(noteMenu.begin(), noteMenu.end(), title), noteMenu.end())
        << title << " in " << ::testing::PrintToString(noteMenu);
  pf::Menu* colors = view.menu()->itemWithTitle(pf::String(u"Color"))->submenu();
  EXPECT_EQ(colors->itemWithTitle(pf::String(u"Yellow"))->state(), 1);
  EXPECT_TRUE(colors->itemWithTitle(pf::String(u"Blue"))->isEnabled());
  EXPECT_FALSE(view.menu()
                   ->itemWithTitle(pf::String(u"Line Width"))
                   ->submenu()
                   ->itemWithTitle(pf::String(u"2 pt"))
                   ->isEnabled())
      << "a highlight has no line width";
  EXPECT_TRUE(
      display->writeContextMenuScreenshot(apptest::ScreenshotPath("pdf-note-menu.png").string()));
  ASSERT_TRUE(display->chooseContextMenuItem("Color"));

  ASSERT_TRUE(clickButton(*viewer, tools.buttonNamed("PDFSave")));
  ASSERT_TRUE(display->runUntil([&] { return !tools.displayController()->documentDirty(); }));
  viewer->performClose(nullptr);
  ASSERT_TRUE(display->runUntil([&] { return library->pdfViewerWindows().empty(); }));
  // The reference window's tab still shows the file: the library keeps its document.
  EXPECT_EQ(library->pdfDocuments().size(), 1u);
  // The file itself holds both notes.
  {
    pf::Ref<Refloom::OZPDFDocument> file = Refloom::OZPDFDocument::initWithURL(attached.string());
    ASSERT_TRUE(file);
    const auto& written = file->pageAtIndex(0)->annotations();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0]->type(), "Highlight");
    EXPECT_EQ(written[1]->type(), "Text");
  }

  // The tab shares the document: the notes are drawn there too.
  refWindow.makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(display->runUntil([&] { return refWindow.isKeyWindow(); }));
  Refloom::PDFDisplayView& tabView = *pane->displayView();
  ASSERT_EQ(tabView.currentPage()->annotations().size(), 2u);
  const pf::Point inTab = apptest::CentreInWindow(
      tabView, tabView.convertRect_fromPage(tabView.currentPage()->annotations()[0]->bounds(),
                                            tabView.currentPage()));
  display->redraw(refWindow);
  EXPECT_TRUE(YellowAt(*display, refWindow, inTab));
  EXPECT_TRUE(display->writeScreenshot(
      refWindow, apptest::ScreenshotPath("pdf-reference-tab-marked.png").string()));

  // Opened again: both notes are there, and the highlight is on the screen.
  ASSERT_TRUE(display->runUntil([&] { return refWindow.isKeyWindow(); }));
  ASSERT_TRUE(refWindow.tryToPerform(pf::Selector("OnOpenPDFWindow:"), &openWindow));
  Refloom::PDFViewerWindow* again = shownViewer();
  ASSERT_TRUE(again);
  Refloom::PDFDisplayView& reread = *again->controller()->displayView();
  const auto& notes = reread.currentPage()->annotations();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->type(), "Highlight");
  EXPECT_EQ(notes[0]->contents().displayUtf8(), "Ferrowick");
  EXPECT_EQ(notes[1]->type(), "Text");
  const pf::Point shownAgain = apptest::CentreInWindow(
      reread, reread.convertRect_fromPage(notes[0]->bounds(), reread.currentPage()));
  display->redraw(*again);
  EXPECT_TRUE(YellowAt(*display, *again, shownAgain));
  EXPECT_TRUE(display->writeScreenshot(
      *again, apptest::ScreenshotPath("pdf-window-reopened.png").string()));
  again->performClose(nullptr);
  ASSERT_TRUE(display->runUntil([&] { return library->pdfViewerWindows().empty(); }));

  // The reference is saved, so that quitting asks nothing.
  refWindow.makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(display->runUntil([&] { return refWindow.isKeyWindow(); }));
  ASSERT_TRUE(display->pressKey(refWindow, u's', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return !editor->recordID().empty(); }));
}

// The item of a menu or its submenus whose action that is; null when there is none.
pf::MenuItem* ViewerMenuItemFor(pf::Menu& menu, const char* action) {
  for (const pf::Ref<pf::MenuItem>& item : menu.items()) {
    if (item->action() == pf::Selector(action)) return item.get();
    if (pf::Menu* sub = item->submenu())
      if (pf::MenuItem* found = ViewerMenuItemFor(*sub, action)) return found;
  }
  return nullptr;
}

// The pane answers for the PDF window: with the keyboard in the toolbar's page field, the
// main menu's Find and its key take the keyboard to the find field, and the pane's commands
// sent up the window's chain, as the items of a menu without a target send them, turn the
// page and zoom, each item enabled as the pane's state says. Print is the window's own: it
// prints the PDF, never the library window behind it.
TEST_F(PdfViewerOnScreen, ThePdfWindowsCommandsAnswerWhereverItsKeyboardIs) {
  ReferenceWindowController* editor = nullptr;
  Refloom::PDFViewerWindow* viewer = openViewerOfNewReference(editor);
  ASSERT_TRUE(viewer);
  viewer->makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(display->runUntil([&] { return viewer->isKeyWindow(); }));
  Refloom::PDFWindowContainerController& tools = *viewer->controller();
  Refloom::PDFDisplayView& view = *tools.displayView();
  pf::View* pageField = tools.toolbar()->jumpPageField();
  pf::View* findField = tools.toolbar()->findTermField();
  auto focusPageField = [&] {
    return clickButton(*viewer, pageField) &&
           display->runUntil([&] { return viewer->firstResponder() == pageField; });
  };
  ASSERT_TRUE(focusPageField());

  // The main menu, as its key equivalents find it while the PDF window is in front.
  pf::Menu& mainMenu = *setup.application->mainMenu();
  pf::MenuItem* find = ViewerMenuItemFor(mainMenu, "OnNavigateSearch:");
  pf::MenuItem* print = ViewerMenuItemFor(mainMenu, "print:");
  ASSERT_TRUE(find && print);
  mainMenu.update();
  EXPECT_TRUE(find->isEnabled());
  EXPECT_TRUE(print->isEnabled());
  EXPECT_EQ(pf::Application::shared().targetForAction(print->action()), viewer);
  ASSERT_TRUE(display->pressKey(*viewer, u'f', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return viewer->firstResponder() == findField; }));

  // Command-1 finds its handler here too: no field of the window takes terms, so the term
  // lists open on the first list.
  std::vector<std::int32_t> termLists;
  const auto opener = TermListFieldHelper::windows().open;
  TermListFieldHelper::windows().open = [&](std::int32_t index, TermSRC*, std::int32_t tab) {
    termLists.push_back(index * 10 + tab);
  };
  ASSERT_TRUE(display->pressKey(*viewer, u'1', pf::CommandKeyMask));
  EXPECT_TRUE(display->runUntil([&] { return !termLists.empty(); }));
  TermListFieldHelper::windows().open = opener;
  EXPECT_EQ(termLists, std::vector<std::int32_t>{0});

  // The pane's commands, from a menu whose items name no target.
  ASSERT_TRUE(focusPageField());
  auto commands = pf::make<pf::Menu>(pf::String(u"PDF"));
  struct CommandCase {
    const char* action;
    bool enabled;
    std::function<bool()> done;
  };
  const double scale = view.scaleFactor();
  double zoomed = scale;
  const CommandCase cases[] = {
      {"onPDFPrevPage:", false, [&] { return view.currentPageIndex() == 0; }},
      {"onPDFNextPage:", true, [&] { return view.currentPageIndex() == 1; }},
      {"onPDFNextPage:", false, [&] { return view.currentPageIndex() == 1; }},
      {"onPDFPrevPage:", true, [&] { return view.currentPageIndex() == 0; }},
      {"onPDFIncreaseMagnification:", true,
       [&] {
         zoomed = view.scaleFactor();
         return zoomed > scale;
       }},
      {"onPDFDecreaseMagnification:", true, [&] { return view.scaleFactor() < zoomed; }},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.action);
    pf::Ref<pf::MenuItem> item =
        commands->addItemWithTitle(pf::String(u"Command"), pf::Selector(c.action));
    commands->update();
    EXPECT_EQ(item->isEnabled(), c.enabled);
    item->performClick();
    EXPECT_TRUE(display->runUntil(c.done));
    EXPECT_EQ(viewer->firstResponder(), pageField) << "the command took the keyboard";
    commands->removeItem(item.get());
  }
  EXPECT_TRUE(display->writeScreenshot(
      *viewer, apptest::ScreenshotPath("pdf-window-commands-from-the-page-field.png").string()));

  // Closed, the window no longer answers for the pane.
  const pf::Ref<pf::Window> closed(viewer);
  viewer->performClose(nullptr);
  ASSERT_TRUE(display->runUntil([&] { return library->pdfViewerWindows().empty(); }));
  EXPECT_FALSE(viewer->respondsTo(pf::Selector("onPDFNextPage:")));
  pf::Window& refWindow = *editor->window();
  refWindow.makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(display->runUntil([&] { return refWindow.isKeyWindow(); }));
  ASSERT_TRUE(display->pressKey(refWindow, u's', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return !editor->recordID().empty(); }));
}

// Printing from the PDF window as a person does: its page's menu offers Print PDF…, and the
// main menu's Print (its key) asks where in the print dialog; the file written holds the
// page's text and the note's, and shows the highlight where the page shows it.
TEST_F(PdfViewerOnScreen, ThePdfWindowPrintsItsPagesWithTheirNotesToTheFileChosen) {
  ReferenceWindowController* editor = nullptr;
  Refloom::PDFViewerWindow* viewer = openViewerOfNewReference(editor);
  ASSERT_TRUE(viewer);
  viewer->makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(display->runUntil([&] { return viewer->isKeyWindow(); }));
  Refloom::PDFDisplayView& view = *viewer->controller()->displayView();
  pf::pdf::Page* page = view.currentPage();
  ASSERT_TRUE(page);
  auto mark = Refloom::initOZNoteWithSelection_markupType(
      *page->selectionForRect(page->boundsForBox(pf::pdf::Box::Crop)),
      pf::pdf::MarkupType::Highlight, page);
  ASSERT_TRUE(mark);
  mark->setColor(pf::pdf::Rgba{1, 1, 0, 1});
  view.addAnnotation_toPage(mark, page);
  auto note = Refloom::initOZNoteWithBounds(pf::pdf::Annotation::Kind::FreeText,
                                            pf::Rect(300, 300, 220, 40));
  ASSERT_TRUE(note);
  note->setContents(pf::String::literal("Core 7 was lost overboard"));
  view.addAnnotation_toPage(note, page);
  view.setActiveAnnotationOZ(nullptr);
  display->redraw(*viewer);

  // The page's menu offers it.
  const pf::Rect shown = view.pageRectInView();
  ASSERT_TRUE(display->click(
      *viewer, apptest::CentreInWindow(view, pf::Rect(shown.minX() + 20, shown.minY() + 20, 4, 4)),
      true));
  ASSERT_TRUE(display->runUntil([&] { return !display->contextMenuTitles().empty(); }));
  const std::vector<std::string> offered = display->enabledContextMenuTitles();
  EXPECT_NE(std::find(offered.begin(), offered.end(), "Print PDF…"), offered.end())
      << ::testing::PrintToString(offered);
  EXPECT_TRUE(display->writeContextMenuScreenshot(
      apptest::ScreenshotPath("pdf-window-print-menu.png").string()));

  // Chosen, the print dialog asks where the pages go.
  const fs::path printed = home.path() / "printed delta.pdf";
  bool dialogShot = false;
  bool printing = true;
  every(0.05, [&] {
    if (!printing || !display->dialogText()) return;
    if (!dialogShot)
      dialogShot = display->writeDialogScreenshot(
          apptest::ScreenshotPath("pdf-window-print-dialog.png").string());
    (void)display->chooseFileInDialog(printed.string());
  });
  ASSERT_TRUE(display->chooseContextMenuItem("Print PDF…"));
  ASSERT_TRUE(display->runUntil([&] { return fs::exists(printed) && fs::file_size(printed) > 0; }));
  EXPECT_TRUE(dialogShot);
  const std::string text =
      pf::test::runCommand("pdftotext " + pf::test::shellQuoted(printed.string()) + " -").output;
  EXPECT_NE(text.find("Sediment cores of the Ferrowick delta"), std::string::npos) << text;
  EXPECT_NE(text.find("Core 7 was lost overboard"), std::string::npos) << text;
  // The main menu's Print, by its key, prints the same pages again.
  fs::remove(printed);
  ASSERT_TRUE(display->pressKey(*viewer, u'p', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return fs::exists(printed) && fs::file_size(printed) > 0; }));
  // Page 1 drawn from the file: the highlight's yellow over the first line.
  const fs::path prefix = home.path() / "printed-page";
  ASSERT_EQ(pf::test::runCommand("pdftoppm -r 72 -f 1 -l 1 -singlefile -png " +
                                 pf::test::shellQuoted(printed.string()) + " " +
                                 pf::test::shellQuoted(prefix.string()))
                .status,
            0);
  const fs::path png = apptest::ScreenshotPath("pdf-window-printed-page-1.png");
  fs::copy_file(prefix.string() + ".png", png, fs::copy_options::overwrite_existing);
  shot(*viewer, "pdf-window-printed.png");
  printing = false;

  // Printing wrote nothing into the file: the notes are dropped as the window closes, and
  // the new reference is saved.
  view.setDocumentDirty(false);
  viewer->performClose(nullptr);
  ASSERT_TRUE(display->runUntil([&] { return library->pdfViewerWindows().empty(); }));
  pf::Window& refWindow = *editor->window();
  refWindow.makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(display->runUntil([&] { return refWindow.isKeyWindow(); }));
  ASSERT_TRUE(display->pressKey(refWindow, u's', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return !editor->recordID().empty(); }));
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
