#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/pdfview/Window/OZPDFDocument.h"
#include "app/pdfview/Window/OZReadingBar.h"
#include "pf/Event.h"
#include "pf/NotificationCenter.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/pdf/Annotation.h"
#include "pf/pdf/Page.h"
#include "pf/pdf/Selection.h"
#include "pf/print/PrintOperation.h"
#include "pf/ui/Button.h"
#include "pf/ui/Cursor.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Image.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/TextField.h"
#include "pf/ui/UndoManager.h"
#include "pf/ui/ValidatedItem.h"
#include "pf/ui/View.h"

namespace Refloom {

class AnnotationContentController;
class OZTextNoteEditor;

// Told when in-place editing of a note starts and ends, and handed editable notes that are
// not free text; every message is optional.
class PDFDisplayViewEditingDelegate {
 public:
  virtual void PDFViewDidBeginEditing(class PDFDisplayView& view) {}
  virtual void PDFViewDidEndEditing(class PDFDisplayView& view) {}
  virtual void PDFView_editAnnotation(class PDFDisplayView& view, pf::pdf::Annotation& note) {}

 protected:
  ~PDFDisplayViewEditingDelegate() = default;
};

// A note's font as the font panel and the stored defaults carry it.
struct PDFNoteFont {
  std::string name;
  double size = 12;
  bool operator==(const PDFNoteFont&) const = default;
};

// The senders of the panel commands: the colour panel hands the colour chosen; the font
// panel changes a font as the user chose there.
class PDFColorPanelSender {
 public:
  virtual pf::pdf::Rgba panelColor() const = 0;

 protected:
  ~PDFColorPanelSender() = default;
};
class PDFFontPanelSender {
 public:
  virtual PDFNoteFont convertFont(const PDFNoteFont& font) const = 0;

 protected:
  ~PDFFontPanelSender() = default;
};

// The size of every colour swatch of the note menus.
inline constexpr double ColorSwatchWidth = 24.0;
inline constexpr double ColorSwatchHeight = 12.0;

// A swatch of the note menus: a colour (or, without one, a rainbow gradient: no tool is
// chosen) with a black border.
class PDFColorSwatch : public pf::Image {
 public:
  explicit PDFColorSwatch(pf::Ref<pf::Color> fill);
  // Null for the gradient.
  pf::Color* fillColor() const { return m_fill.get(); }
  const pf::GraphicsContext& drawing() const { return m_drawing; }

 private:
  pf::Ref<pf::Color> m_fill;
  pf::GraphicsContext m_drawing;
};

// Tools of the view.
enum PDFToolMode : int {
  TextSelectToolMode = 0,
  HandToolMode = 1,
  SelectToolMode = 2,
  NoteToolMode = 3,
};

// The kind of note the note tool makes.
enum PDFAnnotationMode : int {
  FreeTextAnnotationMode = 0,
  StickyNoteAnnotationMode = 1,
  CircleAnnotationMode = 2,
  SquareAnnotationMode = 3,
  HighlightAnnotationMode = 4,
  UnderlineAnnotationMode = 5,
  StrikeOutAnnotationMode = 6,
  LineAnnotationMode = 7,
  InkAnnotationMode = 8,
};

// The view in which a PDF is read and annotated, as a model: the document shown, the
// current page and scale, the text selection, the active note, the tool, and the dirty flag
// that tells its pane whether notes changed since the file was read or saved. Pages are
// laid out in one column; the drawing is the display's.
class PDFDisplayView : public pf::View {
 public:
  static constexpr const char* PDFAnnotationsChangedOPageNotification =
      "PDFAnnotationsChangedOPageNotification";
  static constexpr const char* PDFUpdateThumbnailNotification = "PDFUpdateThumbnailNotification";
  static constexpr const char* PDFViewPageChangedNotification = "PDFViewPageChangedNotification";
  static constexpr const char* PDFViewScaleChangedNotification = "PDFViewScaleChangedNotification";
  static constexpr const char* PDFDisplayViewSelectionChangedNotification =
      "PDFDisplayViewSelectionChangedNotification";
  static constexpr const char* PDFDisplayViewActiveAnnotationDidChangeNotification =
      "PDFDisplayViewActiveAnnotationDidChangeNotification";
  static constexpr const char* PDFDisplayViewDidAddAnnotationNotification =
      "PDFDisplayViewDidAddAnnotationNotification";
  static constexpr const char* PDFDisplayViewDidRemoveAnnotationNotification =
      "PDFDisplayViewDidRemoveAnnotationNotification";
  static constexpr const char* PDFDisplayViewDidMoveAnnotationNotification =
      "PDFDisplayViewDidMoveAnnotationNotification";
  static constexpr const char* PDFDisplayViewToolModeChangedNotification =
      "PDFDisplayViewToolModeChangedNotification";
  static constexpr const char* PDFDisplayViewAnnotationModeChangedNotification =
      "PDFDisplayViewAnnotationModeChangedNotification";
  static constexpr const char* PDFViewAnnotationHitNotification =
      "PDFViewAnnotationHitNotification";
  // Observed: sent by the panes, the library window and the pane controller.
  static constexpr const char* HideNoteNotification = "HideNoteNotification";
  static constexpr const char* ShowNoteNotification = "ShowNoteNotification";
  static constexpr const char* PDFTextToolModeNotification = "PDFTextToolMode";
  static constexpr const char* PDFACCTextChangedNotification = "PDFACCTextChangedNotification";
  static constexpr const char* PDFDocumentSavedNotification = "PDFDocumentSaved";
  static constexpr double kMinimumScale = 0.1;
  static constexpr double kMaximumScale = 64.0;

  PDFDisplayView();
  ~PDFDisplayView() override;

  // --- the document
  // Shows a document (or none) from its first page; the selection, the active note and the
  // dirty flag start afresh.
  void setDocument(const pf::Ref<OZPDFDocument>& document);
  OZPDFDocument* document() const { return m_document.get(); }
  bool documentDirty() const { return m_documentDirty; }
  void setDocumentDirty(bool dirty) { m_documentDirty = dirty; }
  // A page's notes changed here: the document is dirty and every view redraws.
  void annotationsChangedOnPage(pf::pdf::Page* page);
  // The file the shown document was read from; empty without one.
  std::string documentURL() const;

  // --- what the view follows: the panes' show and hide commands, the library window's
  // text tool, saves of its file, and note changes made by other views
  void receiveHideNoteNotification(const pf::Notification& n);
  void receiveShowNoteNotification(const pf::Notification& n);
  void receiveTextToolNotification(const pf::Notification& n);
  void receiveACCTextChangedNotification(const pf::Notification& n);
  void receivePDFDocumentSavedNotification(const pf::Notification& n);
  void receivePDFAnnotationsChangedOPageNotification(const pf::Notification& n);
  void receivePDFAnnotationsChangedElsewhereNotification(const pf::Notification& n);

  // --- pages and scale
  pf::pdf::Page* currentPage() const;
  int currentPageIndex() const { return m_currentPage; }
  void goToPage(pf::pdf::Page* page);
  bool canGoToNextPage() const;
  bool canGoToPreviousPage() const;
  void goToNextPage(pf::Object* sender = nullptr);
  void goToPreviousPage(pf::Object* sender = nullptr);
  void goToFirstPage(pf::Object* sender = nullptr);
  void goToLastPage(pf::Object* sender = nullptr);
  double scaleFactor() const { return m_scaleFactor; }
  // A proposed scale held to quarter steps from 0.25 to 64.
  static double PDFViewWillChangeScaleFactor_toScale(pf::Object* sender, double scale);
  // Clamped to what the view can show.
  void setScaleFactor(double scale);
  void layoutDocumentView() { setNeedsDisplay(true); }

  // --- text selection
  pf::pdf::Selection* currentSelection() const { return m_selection.get(); }
  void setCurrentSelection(const pf::Ref<pf::pdf::Selection>& selection, bool animate = false);
  void clearSelection() { setCurrentSelection({}); }
  // Shows the selection's first page.
  void scrollSelectionToVisible(pf::Object* sender = nullptr);

  // --- notes
  pf::pdf::Annotation* selectedAnnotation() const { return m_activeAnnotation.get(); }
  bool hasSelectedAnnotation() const { return selectedAnnotation() != nullptr; }
  void setActiveAnnotationOZ(pf::pdf::Annotation* annotation);
  // Makes the note active and shows it (the note list's choice).
  void selectAnnotation(pf::pdf::Annotation* annotation);
  // The smallest note of a clickable kind under the press becomes active, and the hit is
  // posted; false when there is none.
  bool selectAnnotationWithEvent(const pf::Event& e);
  void clearSelectedAnnotation() { setActiveAnnotationOZ(nullptr); }
  // Adds a note to a page of the shown document; it becomes the active note.
  void addAnnotation_toPage(const pf::Ref<pf::pdf::Annotation>& annotation, pf::pdf::Page* page);
  void removeAnnotation(pf::pdf::Annotation* annotation);
  // Removes the active note (nothing without one).
  void deleteSelectedAnnotation();
  // --- notes from the selection
  // A sticky note at the selection's top right, holding its text; it does not become active.
  void commentSelection();
  // A free-text note, circle, square or line (annotation modes 0, 2, 3, 7) over the
  // selection (or at the current page's origin without one); it becomes active.
  pf::Ref<pf::pdf::Annotation> shapeWithSelection(int mode);
  // The add-note command: a comment on a selection that has an extent.
  void noteAction(pf::Object* sender);
  // To the pasteboard: the selected text; the select tool's rectangle as a one-page PDF,
  // its picture and its text; the active note in our own form (with its text when nothing
  // else gives one).
  void copy(pf::Object* sender);
  // The active note when notes are shown and it is one the viewer moves; null else.
  pf::pdf::Annotation* copyableAnnotation() const;
  // A note copied from a PDF view is added to the page shown, where it lay on its page (in
  // the page's box, moved off a note of its kind it would cover exactly), as an undoable
  // addition; it becomes active. Null (and a beep from paste) when the pasteboard holds no
  // such note or this document takes no notes now.
  pf::Ref<pf::pdf::Annotation> pasteAnnotation();
  void paste(pf::Object* sender);
  // While this answers true (a read-only library), no note is pasted.
  void setReadOnlyQuery(std::function<bool()> query) { m_readOnlyQuery = std::move(query); }

  // --- printing
  // Every page as the file draws it, with the notes that print over it as the view shows
  // them (hidden notes do not print).
  pf::print::PrintJob printJob() const;
  // Asks where to print and prints there; a document whose maker forbade printing is
  // refused with a message.
  void print(pf::Object* sender);
  bool canPasteAnnotation() const;
  // --- with undo: adding, removing and moving notes between pages
  // A note of the mode's kind where the pointer was last seen (or, with none, at the
  // centre of the page shown); null when nothing was added.
  pf::Ref<pf::pdf::Annotation> addAnnotationWithType(int mode);
  // What undo and redo do: each registers the other.
  void addAnnotationUndoably(const pf::Ref<pf::pdf::Annotation>& annotation, pf::pdf::Page* page);
  void removeAnnotationUndoably(pf::pdf::Annotation* annotation);
  // Removes the active note ("Remove Note"); nothing without one.
  void removeActiveAnnotation(pf::Object* sender = nullptr);
  // Removes the note the sender (a menu item) represents; nothing when it represents none.
  void removeThisAnnotation(pf::Object* sender);
  // The note goes to another page of the document, keeping its bounds ("Edit Note").
  void moveAnnotation_toPage(pf::pdf::Annotation* annotation, pf::pdf::Page* page);
  // The help areas of the notes shown: a sticky note's text over its bounds. Rebuilt when
  // the document, page, scale, tool or notes change.
  void resetPDFToolTipRects();
  void removePDFToolTipRects();
  // Line notes drop the appearance the file gave them; they are drawn anew when saved.
  void removeAllDocLineApperanceStreams();
  // Shows the note's page.
  void scrollAnnotationToVisible(pf::pdf::Annotation* annotation);
  void goToRect_onPage(const pf::Rect& rect, pf::pdf::Page* page);
  // The window's undo manager, or the view's own outside a window.
  pf::UndoManager* undoManager();
  // A highlight, underline or strike-out over the current selection, one line a rectangle;
  // null without a selection on the current document.
  pf::Ref<pf::pdf::Annotation> markupWithSelection(pf::pdf::MarkupType type);
  bool hideNotes() const { return m_hideNotes; }
  void setHideNotes(bool hide);
  // Closes every note's pop-up.
  void closePopups();

  // --- search hits, drawn apart from the selection
  const std::vector<pf::Ref<pf::pdf::Selection>>& highlightedSelections() const {
    return m_highlights;
  }
  void setHighlightedSelections(std::vector<pf::Ref<pf::pdf::Selection>> selections);

  // --- geometry: the current page is drawn alone, at the scale, centred below a margin
  bool isFlipped() const override { return true; }
  // The shown page's rectangle in the view (empty without a page).
  pf::Rect pageRectInView() const;
  // The page a view point falls on (the current page, or none off it) and points and
  // rectangles between the view and page space.
  pf::pdf::Page* pageForPoint_nearest(pf::Point p, bool nearest) const;
  pf::Point convertPoint_toPage(pf::Point p, const pf::pdf::Page* page) const;
  pf::Point convertPoint_fromPage(pf::Point p, const pf::pdf::Page* page) const;
  pf::Rect convertRect_fromPage(const pf::Rect& r, const pf::pdf::Page* page) const;
  pf::Rect convertRect_toPage(const pf::Rect& r, const pf::pdf::Page* page) const;
  // The view shows one page at a time inside its scroll view: the document view is the
  // view itself.
  pf::Rect convertRect_toDocumentViewFromPage(const pf::Rect& r, const pf::pdf::Page* page) const {
    return convertRect_fromPage(r, page);
  }
  pf::Rect convertRect_fromDocumentViewToPage(const pf::Rect& r, const pf::pdf::Page* page) const {
    return convertRect_toPage(r, page);
  }
  // The indexes of the pages shown: the current page; none without a document.
  struct PageIndexRange {
    int location = 0;
    int length = 0;
  };
  PageIndexRange displayedPageIndexRange() const;
  // Redraws a page rectangle when its page is shown (grown by the scale, cut to the view).
  void setNeedsDisplayInRect_ofPage(const pf::Rect& r, pf::pdf::Page* page);
  // Redraws what a note paints and tells every view its page changed.
  void setNeedsDisplayForAnnotation_onPage(pf::pdf::Annotation* note, pf::pdf::Page* page);
  void setNeedsDisplayForAnnotation(pf::pdf::Annotation* note) {
    if (note) setNeedsDisplayForAnnotation_onPage(note, note->page());
  }
  // The note at a view point, topmost first; null for none.
  pf::pdf::Annotation* annotationAtPoint(pf::Point p) const;
  // A note of the annotation mode's kind at a page point: markup kinds mark the selection;
  // the others get their default size there. Null when nothing could be added.
  pf::Ref<pf::pdf::Annotation> addAnnotationWithType_contents_page_bounds(
      int mode, const pf::String& contents, pf::pdf::Page* page, pf::Rect bounds);
  // A note of the mode at its default place: over the selected text when there is some,
  // else centred on a point of the current page (page space).
  pf::Ref<pf::pdf::Annotation> addAnnotationWithType_defaultPoint(int mode, pf::Point point);

  // --- attributes of the active note, or else of the current tool's next note (the
  // sender's tag picks the value; see PDFDisplayViewAttributes.cpp for the tables)
  void onAnnoColor(pf::Object* sender);
  void onAnnoFillColor(pf::Object* sender);
  void onAnnoLineWidth(pf::Object* sender);
  void onAnnoLineStyle(pf::Object* sender);
  void onAnnoLineStartEndStyle(pf::Object* sender);
  // The colour panel's choice (the panel as sender), as a colour item's / a fill colour.
  void borderColorChanged(pf::Object* sender);
  void fillColorChanged(pf::Object* sender);
  // The font panel comes up for the active free-text note (its changes go to changeFont)
  // or, without an active note, for the stored font of the free-text or sticky-note tool
  // (its changes go to fontChanged).
  void onAnnoFont(pf::Object* sender);
  void changeFont(pf::Object* sender);
  void fontChanged(pf::Object* sender);
  // The font panel, when up, shows the active free-text note's font.
  void reflectFont();
  // What the panels were last asked for: whether up, the action their changes send, and
  // the font the font panel shows.
  bool colorPanelShown() const { return m_colorPanelShown; }
  const std::string& colorPanelAction() const { return m_colorPanelAction; }
  bool fontPanelShown() const { return m_fontPanelShown; }
  const std::string& fontPanelAction() const { return m_fontPanelAction; }
  const std::optional<PDFNoteFont>& panelFont() const { return m_panelFont; }
  // The fonts the next free-text and sticky notes get ("FreeTextNoteFont",
  // "StickyNoteFont"); nullopt when none is stored.
  static std::optional<PDFNoteFont> storedNoteFont(const std::string& key);
  static void storeNoteFont(const std::string& key, const PDFNoteFont& font);
  // Whether a note command may act now.
  bool validateAction(const pf::Selector& action) const;
  // Also checks the item that holds the active note's value, or without one the current
  // tool's default, and shows the current colours in the colour menu's title items.
  bool validateMenuItem(pf::MenuItem& item);
  bool validateUserInterfaceItem(pf::ValidatedItem& item) { return validateAction(item.action()); }

  // --- the context menu: copy, and the colour (with fill), line width, line style and
  // line end menus of the attribute commands
  // A right click on a note makes it the one the commands act on.
  pf::Ref<pf::Menu> menuForEvent(const pf::Event& e) override;
  pf::Menu* menu() const { return m_displayMenu.get(); }
  // The eight colour items get their swatches.
  void initColorMenu();
  // The colour menu's title items: the current colour and the current fill.
  pf::MenuItem* currentAnnoColorItem() const { return m_currentAnnoColor.get(); }
  pf::MenuItem* fillMenuItem() const { return m_fillMenuItem.get(); }
  const pf::MethodTable& methods() const override;

  // --- the reading bar: a band over the line being read, stepped by the arrow keys
  OZReadingBar* readingBar() const { return m_readingBar.get(); }
  void setReadingBar(const pf::Ref<OZReadingBar>& bar);
  // Steps the bar a line down (or up), following it to its page; false at the ends.
  bool moveReadingBar(bool down);

  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
  // The page with its notes, the search hits, the selection, the reading bar and the
  // active note's frame.
  void drawPage(pf::GraphicsContext& context, pf::pdf::Page& page);
  // The select tool's rectangle: the page dimmed around it, and its handles.
  void drawSelectionForPage(pf::GraphicsContext& context, pf::pdf::Page& page) const;
  void keyDown(const pf::Event& e) override;
  // The view grows with the page inside a scroll view, so that a zoomed page scrolls.
  void sizeToFit() override;
  bool acceptsFirstResponder() const override { return true; }
  void mouseDown(const pf::Event& e) override;
  void mouseDragged(const pf::Event& e) override;
  void mouseUp(const pf::Event& e) override;

  // --- the pop-up windows in which the text of other notes is edited
  // Opens the active note's window, or closes it when it is open.
  void doubleMouseDown(const pf::Event& e);
  void addAnnotationPanel(AnnotationContentController* panel);
  void removeAnnotationPanel(AnnotationContentController* panel);
  AnnotationContentController* annotationPanel(const pf::pdf::Annotation* note) const;
  void removeAnnotationPanels();
  // The note's text changed elsewhere (the note list): its open window shows it.
  void updateAnnotationContents(pf::pdf::Annotation* note);
  const std::vector<pf::Ref<AnnotationContentController>>& annotationDialogs() const {
    return m_annotationDialogs;
  }

  // --- in-place editing of a free-text note
  // Edits the active note: a free-text note in a field over it, another editable note by
  // the editing delegate.
  void editActiveAnnotation(pf::Object* sender = nullptr);
  // The open edit's commit (true without one); false keeps it open.
  bool commitEditing();
  void discardEditing();
  bool isEditingAnnotation(const pf::pdf::Annotation* note) const;
  pf::TextField* editTextField() const;
  OZTextNoteEditor* editor() const { return m_editor.get(); }
  void textNoteEditorDidEndEditing(OZTextNoteEditor* editor);
  void setEditingDelegate(PDFDisplayViewEditingDelegate* delegate) { m_editingDelegate = delegate; }

  // --- the select tool: a rectangle on one page, drawn, moved and resized by its handles
  static constexpr std::size_t NSNotFound = 0x7fffffffffffffff;
  // The rectangle in the select tool (page space of its page); the zero rectangle else.
  pf::Rect currentSelectionRect() const;
  void setCurrentSelectionRect(const pf::Rect& rect);
  pf::pdf::Page* currentSelectionPage() const;
  void setCurrentSelectionPage(pf::pdf::Page* page);
  const pf::Rect& selectionRect() const { return m_selectionRect; }
  std::size_t selectionPageIndex() const { return m_selectionPageIndex; }
  // A press of the select tool; the drag and the release follow through the mouse events.
  void doSelectWithEvent(const pf::Event& e);

  // --- pointer tracking: a press starts one gesture, which the drags step and the
  // release ends (moving, resizing or drawing a note, the select tool's rectangle, the
  // hand scrolling the page, or the text selection)
  // The cursor for the pointer's place; null leaves the platform's.
  pf::Ref<pf::Cursor> getCursorForEvent(const pf::Event& e) const;
  static pf::Ref<pf::Cursor> cursorForResizeHandle_rotation(unsigned handle, int rotation);
  static pf::Ref<pf::Cursor> cursorForNoteToolMode() { return pf::Cursor::arrowCursor(); }
  static pf::Ref<pf::Cursor> openHandCursor();
  static pf::Ref<pf::Cursor> crosshairCursor();
  // The cursor the view shows now.
  pf::Cursor* cursor() const { return m_cursor.get(); }
  void doUpdateCursor();
  void mouseMoved(const pf::Event& e);
  // Makes the note under the press active; true when one is. A press on a text markup
  // note (or one in ink mode) that the next event turns into a drag answers false, so the
  // drag selects text (or draws); until that event comes, the press waits for it. Shift
  // joins the note to the active one of its kind on its page ("Join Notes"). A link under
  // a line's bounds is followed in the text tool and the markup modes.
  bool doSelectAnnotationWithEvent(const pf::Event& e);
  // Starts moving or resizing the active note, or drawing a new one in the note tool.
  void doDragAnnotationWithEvent(const pf::Event& e);
  void doMoveAnnotationWithEvent_offset(const pf::Event& e, pf::Point offset);
  void doMoveLineAnnotationWithEvent_fromPoint_originalStartPoint_originalEndPoint_offset(
      const pf::Event& e, pf::Point from, pf::Point start, pf::Point end, pf::Point offset);
  // One resize step; a note being drawn turns its handle after the drag's direction.
  void doResizeAnnotationWithEvent_fromPoint_originalBounds_resizeHandle(const pf::Event& e,
                                                                         pf::Point from,
                                                                         const pf::Rect& original,
                                                                         unsigned& handle);
  void doResizeLineAnnotationWithEvent_fromPoint_originalStartPoint_originalEndPoint_resizeHandle(
      const pf::Event& e, pf::Point from, pf::Point start, pf::Point end, unsigned handle);
  // The hand scrolls the page with the pointer.
  void doDragWithEvent(const pf::Event& e);
  // The rest of the click does nothing.
  void doNothingWithEvent(const pf::Event& e);
  // The part of the view the scroll view shows (the view's bounds outside one).
  pf::Rect visibleContentRect() const;

  // --- the tool buttons' actions: with text selected a note of the tool's kind is made
  // from it at once; otherwise the button (the sender) turns the tool on or off
  void onTextSelectTool(pf::Object* sender);
  void onSelectTool(pf::Object* sender);
  void onHighlightTool(pf::Object* sender);
  void onUnderlineTool(pf::Object* sender);
  void onStrikeoutTool(pf::Object* sender);
  void onStickyNoteTool(pf::Object* sender);
  void onSquareTool(pf::Object* sender);
  void onCircleTool(pf::Object* sender);
  void onLineTool(pf::Object* sender);
  void onFreeTextTool(pf::Object* sender);

  // --- tools
  // The tool buttons of the pane the view is in: the text-select button, the note and
  // markup buttons and the font button (any may be null).
  void setToolButtons(pf::Button* textSelect, std::vector<pf::Button*> notes, pf::Button* font);
  // The text-select button on, the note buttons off, the font button disabled.
  void setToolButtonstates();
  int toolMode() const { return m_toolMode; }
  void setToolMode(int mode);
  int annotationMode() const { return m_annotationMode; }
  void setAnnotationMode(int mode);

 protected:
  void viewDidMoveToWindow() override { resetPDFToolTipRects(); }

 private:
  void postPageChanged();
  // The press's course once its note is known (or none was hit).
  void mouseDownOnNote(const pf::Event& e);
  void mouseDownWithoutNote(const pf::Event& e);
  // The rest of a press on a note once it did not turn into a drag: the join with the active
  // note, then the note made active.
  void selectHitAnnotation(pf::pdf::Annotation* hit, const pf::Event& e);
  // Shift on a second note of the active note's kind and page: one note of both, undoable
  // as "Join Notes"; null when they do not join.
  pf::Ref<pf::pdf::Annotation> joinAnnotations(pf::pdf::Annotation& active,
                                               pf::pdf::Annotation& hit);
  void followLink(const pf::pdf::Annotation& link);
  // The shown page drawn at the view's scale, as a file a renderer reads.
  pf::Ref<pf::Image> pageImage();
  void drawAnnotation(pf::GraphicsContext& context, pf::pdf::Page& page,
                      const pf::pdf::Annotation& note) const;
  // A note drawn wherever page space maps to (the view, a printed page), at a scale; a
  // lifted ink note is drawn over its shadow.
  static void drawAnnotationThrough(pf::GraphicsContext& context, const pf::pdf::Annotation& note,
                                    const std::function<pf::Point(pf::Point)>& fromPage,
                                    double scale, bool lifted);
  // The active note's frame and handles: a text markup note frames each of its lines, a
  // line shows handles at its ends, a note that resizes its eight handles.
  void drawSelectionHighlightForView(pf::GraphicsContext& context, pf::pdf::Page& page,
                                     const pf::pdf::Annotation& note) const;
  void drawSelection(pf::GraphicsContext& context, pf::pdf::Page& page,
                     const pf::pdf::Selection& selection, const pf::Ref<pf::Color>& color) const;

  pf::Ref<OZPDFDocument> m_document;
  std::function<bool()> m_readOnlyQuery;
  int m_currentPage = 0;
  double m_scaleFactor = 1.0;
  pf::Ref<pf::pdf::Selection> m_selection;
  pf::Weak<pf::pdf::Annotation> m_activeAnnotation;
  bool m_documentDirty = false;
  bool m_hideNotes = false;
  int m_toolMode = TextSelectToolMode;
  int m_annotationMode = HighlightAnnotationMode;
  std::vector<pf::Ref<pf::pdf::Selection>> m_highlights;
  // The drawn page: its file (a new name each time, as renderers cache by name) and what
  // it was drawn for.
  std::filesystem::path m_imageFolder;
  unsigned m_imagesDrawn = 0;
  pf::Ref<pf::Image> m_image;
  const void* m_imageDocument = nullptr;
  int m_imagePage = -1;
  double m_imageScale = 0;
  int m_imageRotation = -1;
  pf::Ref<OZReadingBar> m_readingBar;
  // A drag of the text tool: where it started.
  std::optional<pf::Point> m_dragStart;
  // The select tool's rectangle and its page.
  pf::Rect m_selectionRect;
  std::size_t m_selectionPageIndex = NSNotFound;
  // The gesture a press started, stepped by the drags until the release.
  enum class Gesture { None, Select, DragNote, Hand, Nothing, WaitForDrag };
  struct Tracking {
    Gesture gesture = Gesture::None;
    pf::Point from;         // page point of the press
    pf::Point windowStart;  // window point of the press (the hand)
    pf::Rect original;      // rectangle at the press
    pf::Point start, end;   // a line's end points at the press (page space)
    pf::Point offset;       // press point minus the note's origin
    unsigned handle = 0;
    bool line = false;
    bool dragged = false;
    bool startedEmpty = false;
    bool drawing = false;  // a new note is drawn by the drag
    pf::Point scrollOrigin;
    pf::Ref<pf::pdf::Annotation> placed;    // a new note placed by the press
    pf::Weak<pf::pdf::Annotation> waiting;  // the note a press waits on (WaitForDrag)
    pf::Event press;                        // that press
  } m_tracking;
  pf::Ref<pf::Cursor> m_cursor;
  pf::Ref<OZTextNoteEditor> m_editor;
  std::vector<pf::Ref<AnnotationContentController>> m_annotationDialogs;
  pf::Ref<pf::Object> m_panelObserver;
  pf::Ref<pf::UndoManager> m_undoManager;
  PDFDisplayViewEditingDelegate* m_editingDelegate = nullptr;
  std::optional<pf::Point> m_lastPointer;
  pf::Ref<pf::Object> m_observer;
  bool m_colorPanelShown = false;
  std::string m_colorPanelAction;
  bool m_fontPanelShown = false;
  std::string m_fontPanelAction;
  std::optional<PDFNoteFont> m_panelFont;
  pf::Ref<pf::Menu> m_displayMenu;
  pf::Ref<pf::MenuItem> m_currentAnnoColor;
  pf::Ref<pf::MenuItem> m_fillMenuItem;
  // Red, orange, yellow, green, blue, purple, grey, black (tags 1 to 8).
  std::vector<pf::Ref<pf::MenuItem>> m_colorMenuItems;
  void makeDisplayMenu();
  void updateColorMenuTitles();
  pf::Weak<pf::Button> m_textSelectButton;
  std::vector<pf::Weak<pf::Button>> m_noteButtons;
  pf::Weak<pf::Button> m_fontButton;
  void trackSelect(const pf::Event& e);
  void endSelect();
  void trackNote(const pf::Event& e);
  void noteTool(pf::Object* sender, int mode);
};

}  // namespace Refloom
