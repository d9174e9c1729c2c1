// The layout dialog's window: four tabs, References, Bibliography, Terms and Page.
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/DialogButtons.h"
#include "app/library/Window/SubjectBib/OZSubjBibSetupController.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

using Common::localized;

// Labels, fields and groups of one tab, placed from its top down.
class SBTab {
 public:
  // The view is 600 by 400, the same size as the tab view in registerNibs, so frames can use the
  // whole of that area. y grows upwards: a label at y 360 is near the top and one at y 56 near the
  // bottom.
  SBTab(pf::NibContext& nib, OZSubjBibSetupController& owner)
      : nib_(nib), owner_(owner), view_(nib.make<pf::View>(pf::Rect(0, 0, 600, 400))) {}

  pf::View& view() { return *view_; }
  // Hands out a share in the view, which the tab's item takes. The SBTab itself is a local of the
  // builder in registerNibs and is gone once the window is built.
  pf::Ref<pf::View> ref() { return view_; }

  // Callers pass the English text and the lookup happens here. Neither editable nor selectable,
  // the field is plain text beside a control, which is why the callers drop the result.
  pf::Ref<pf::TextField> label(pf::Rect frame, const char* text) {
    auto l = nib_.make<pf::TextField>(frame, localized(text));
    l->setEditable(false);
    l->setSelectable(false);
    view_->addSubview(l);
    return l;
  }
  pf::Ref<pf::TextField> field(pf::Rect frame) {
    auto f = nib_.make<pf::TextField>(frame);
    view_->addSubview(f);
    return f;
  }
  // Items are numbered by their place in the list, so a new one put in the middle shifts the index
  // of those after it. With no list the popup starts empty, as the font popup and the two
  // insertion pull-downs do.
  pf::Ref<pf::PopUpButton> popup(pf::Rect frame, const char* action,
                                 const std::vector<const char*>& items = {},
                                 bool pullsDown = false) {
    auto p = nib_.make<pf::PopUpButton>(frame, pullsDown);
    for (const char* item : items)
      p->addItemWithTitle(localized(item));
    // A null or empty action leaves the popup without a target. The size popup passes "", so
    // choosing a size sends the controller nothing; its value has to be read from the control.
    if (action && *action) {
      p->setTarget(&owner_);
      p->setAction(pf::Selector(action));
    }
    view_->addSubview(p);
    return p;
  }
  // The button goes through DialogButtons with this tab's view as its parent, as a switch instead
  // of a push button. The default action is empty, for checks whose state is simply read later.
  pf::Ref<pf::Button> check(pf::Rect frame, const char* title, const char* action = "") {
    return DialogButtons(nib_, owner_, view_.get())
        .ofType(pf::ButtonType::Switch)(frame, localized(title), action);
  }
  pf::Ref<pf::Button> button(pf::Rect frame, const char* title, const char* action) {
    return DialogButtons(nib_, owner_, view_.get())(frame, localized(title), action);
  }
  // The titles become rows in the order given. setRows is left at its row height of 22, and the
  // frames are sized for that: two rows need 44, four need 88, and the six reference orders take
  // 132 of their 136. A longer list needs a taller frame.
  pf::Ref<SBRadioRows> rows(pf::Rect frame, const std::vector<const char*>& titles) {
    auto r = nib_.make<SBRadioRows>(frame);
    std::vector<pf::String> shown;
    for (const char* t : titles)
      shown.push_back(localized(t));
    r->setRows(shown);
    view_->addSubview(r);
    return r;
  }
  // The frame is that of the scroll view; the text view inside is 4 smaller each way, so 420 by 56
  // gives a text of 416 by 52. The text view is returned, not the scroll view, because the
  // controller's outlet is for the text.
  pf::Ref<pf::TextView> text(pf::Rect frame) {
    auto t = nib_.make<pf::TextView>(pf::Rect(0, 0, frame.width() - 4, frame.height() - 4));
    t->setEditable(true);
    auto scroll = nib_.make<pf::ScrollView>(frame);
    scroll->setDocumentView(t);
    view_->addSubview(scroll);
    return t;
  }

 private:
  pf::NibContext& nib_;
  OZSubjBibSetupController& owner_;
  pf::Ref<pf::View> view_;
};

// Builds the tab's controls, adds the tab and then sets the controller's outlets. The outlets are
// pf::Weak and keep nothing alive: a control lives on because it was added to the tab's view, so
// one that is made but not added would leave its outlet empty.
void sbReferencesTab(SBTab& t, OZSubjBibSetupController& o, pf::TabView& tabs) {
  (void)t.label(pf::Rect(20, 360, 140, 20), "Title of the list:");
  auto title = t.field(pf::Rect(160, 358, 400, 22));
  (void)t.label(pf::Rect(20, 326, 140, 20), "Output style:");
  // Starts with the prompt alone as item 0; the names of the styles are not known here.
  auto style = t.popup(pf::Rect(160, 322, 300, 26), "onStylePopup:", {"Choose a Style"});
  (void)t.label(pf::Rect(20, 290, 300, 20), "Order of each term's references:");
  auto order =
      t.rows(pf::Rect(40, 150, 300, 136),
             {"As they were gathered", "Author, Title", "Author, Year, Title",
              "First Author, Year, Author", "First Author, Number of Authors, Year", "Other:"});
  // Sits just below the last row, "Other:", whose order it spells out. It is read-only, so its
  // text changes through code and not by typing; its height of 52 leaves room for several lines.
  auto other = t.field(pf::Rect(60, 92, 320, 52));
  other->setEditable(false);
  auto sort = t.button(pf::Rect(400, 116, 120, 28), "Sort Order...", "doSortDialog:");
  auto edited = t.check(pf::Rect(20, 56, 540, 20), "Sort edited works after the original works");
  // The identifier stays the same in all languages, while the label is translated.
  auto item = pf::make<pf::TabViewItem>("references", t.ref());
  item->setLabel(localized("References"));
  tabs.addTabViewItem(item);
  o.refs_refListTitle = title;
  o.refs_outputStylePopup = style;
  o.refs_sortOrderMatrix = order;
  o.refs_sortOrderOther = other;
  o.refs_sortButton = sort;
  o.refs_editedWorksCheck = edited;
}

// Follows the same steps as the References tab. Each text has its pull-down to the right, and each
// pull-down has an action of its own, so the controller can tell which of the two texts an
// insertion is meant for.
void sbBibliographyTab(SBTab& t, OZSubjBibSetupController& o, pf::TabView& tabs) {
  (void)t.label(pf::Rect(20, 360, 140, 20), "Hanging indent:");
  auto indent = t.popup(
      pf::Rect(160, 356, 300, 26), "biblio_OnIndentPopup:",
      {"None", "All paragraphs", "First line only", "Numbered, hanging", "Numbered, not indented"});
  (void)t.label(pf::Rect(20, 326, 300, 20), "Before each reference:");
  auto start = t.text(pf::Rect(20, 266, 420, 56));
  auto startInsert = t.popup(pf::Rect(450, 292, 130, 26), "biblio_OnStartFieldPopup:", {}, true);
  (void)t.label(pf::Rect(20, 236, 300, 20), "After each reference:");
  auto end = t.text(pf::Rect(20, 176, 420, 56));
  auto endInsert = t.popup(pf::Rect(450, 202, 130, 26), "biblio_OnEndFieldPopup:", {}, true);
  // The check and its field read as one line: the check spans x 20 to 300 and the field starts at
  // 300. A longer title needs both frames changed.
  auto number =
      t.check(pf::Rect(20, 136, 280, 20), "Number the references from", "onNumberRefsChecked:");
  auto from = t.field(pf::Rect(300, 134, 80, 22));
  auto item = pf::make<pf::TabViewItem>("bibliography", t.ref());
  item->setLabel(localized("Bibliography"));
  tabs.addTabViewItem(item);
  o.biblio_indentPopup = indent;
  o.biblio_startText = start;
  o.biblio_startPullDown = startInsert;
  o.biblio_endText = end;
  o.biblio_endPullDown = endInsert;
  o.biblio_numberRefsCheck = number;
  o.biblio_startingRefNum = from;
}

// The left half decides what is listed and in what order, the right half how it looks. The three
// style groups share the columns at x 300, 370 and 440, so Bold, Italic and Underline line up.
void sbTermsTab(SBTab& t, OZSubjBibSetupController& o, pf::TabView& tabs) {
  auto kind = t.rows(pf::Rect(20, 330, 280, 44), {"Terms only", "Terms and their references"});
  auto repeat = t.check(pf::Rect(300, 352, 280, 20), "Repeat the term before each reference");
  auto recycle = t.check(pf::Rect(300, 330, 280, 20), "Number each term's references anew");
  auto counts = t.check(pf::Rect(20, 300, 280, 20), "Show the number of references");
  // The one check of this tab with an action: the controller hears of its clicks. The two rows
  // below it, indented to x 40, say where the record numbers go.
  auto ids =
      t.check(pf::Rect(20, 278, 280, 20), "Show the record numbers", "onListofRecordIDsChecked:");
  auto where = t.rows(pf::Rect(40, 234, 260, 44), {"On the term's line", "On the next line"});
  (void)t.label(pf::Rect(320, 300, 60, 20), "Before:");
  auto prefix = t.field(pf::Rect(380, 298, 80, 22));
  (void)t.label(pf::Rect(320, 272, 60, 20), "After:");
  auto suffix = t.field(pf::Rect(380, 270, 80, 22));
  (void)t.label(pf::Rect(20, 206, 200, 20), "Order of the terms:");
  auto order =
      t.rows(pf::Rect(20, 114, 260, 88),
             {"Terms A to Z", "Terms Z to A", "Fewest references first", "Most references first"});
  (void)t.label(pf::Rect(300, 206, 100, 20), "Term:");
  auto termBold = t.check(pf::Rect(300, 184, 70, 20), "Bold");
  auto termItalic = t.check(pf::Rect(370, 184, 70, 20), "Italic");
  auto termUnderline = t.check(pf::Rect(440, 184, 90, 20), "Underline");
  // Capitals are offered for the term alone, not for the counts or the record numbers. The check
  // ends at x 600, the right edge of the tab.
  auto termCaps = t.check(pf::Rect(530, 184, 70, 20), "Capitals");
  (void)t.label(pf::Rect(300, 160, 200, 20), "Number of references:");
  auto countBold = t.check(pf::Rect(300, 138, 70, 20), "Bold");
  auto countItalic = t.check(pf::Rect(370, 138, 70, 20), "Italic");
  auto countUnderline = t.check(pf::Rect(440, 138, 90, 20), "Underline");
  (void)t.label(pf::Rect(300, 114, 200, 20), "Record numbers:");
  auto idsBold = t.check(pf::Rect(300, 92, 70, 20), "Bold");
  auto idsItalic = t.check(pf::Rect(370, 92, 70, 20), "Italic");
  auto idsUnderline = t.check(pf::Rect(440, 92, 90, 20), "Underline");
  auto item = pf::make<pf::TabViewItem>("terms", t.ref());
  item->setLabel(localized("Terms"));
  tabs.addTabViewItem(item);
  o.terms_refListMatrix = kind;
  o.terms_refListRepeatingCheck = repeat;
  o.terms_refListRecyclingCheck = recycle;
  o.terms_includeSubCountsCheck = counts;
  o.terms_includeListIdsCheck = ids;
  o.terms_includeWhereMatrix = where;
  o.terms_stlPrefix = prefix;
  o.terms_stlSuffix = suffix;
  o.terms_stlMatrix = order;
  o.terms_styleSTBoldCheck = termBold;
  o.terms_styleSTItalicCheck = termItalic;
  o.terms_styleSTUnderlineCheck = termUnderline;
  o.terms_styleSTUpperCaseCheck = termCaps;
  o.terms_styleSTCBoldCheck = countBold;
  o.terms_styleSTCItalicCheck = countItalic;
  o.terms_styleSTCUnderlineCheck = countUnderline;
  o.terms_styleRNLBoldCheck = idsBold;
  o.terms_styleRNLItalicCheck = idsItalic;
  o.terms_styleRNLUnderlineCheck = idsUnderline;
}

void sbPageTab(SBTab& t, OZSubjBibSetupController& o, pf::TabView& tabs) {
  (void)t.label(pf::Rect(20, 360, 80, 20), "Font:");
  // Made empty: the fonts are not listed here. The sizes beside it are fixed titles, so a size is
  // held as text such as "12" and not as a number.
  auto font = t.popup(pf::Rect(100, 356, 260, 26), "");
  (void)t.label(pf::Rect(380, 360, 50, 20), "Size:");
  auto size =
      t.popup(pf::Rect(430, 356, 80, 26), "", {"8", "9", "10", "11", "12", "14", "16", "18", "24"});
  // Reports its clicks to the controller, and reads on into the field at x 260 that holds the
  // first page's number.
  auto number =
      t.check(pf::Rect(20, 316, 240, 20), "Number the pages from", "onNumberPagesChecked:");
  auto first = t.field(pf::Rect(260, 314, 80, 22));
  auto suppress = t.check(pf::Rect(20, 290, 400, 20), "No number on the first page");
  (void)t.label(pf::Rect(20, 258, 80, 20), "Position:");
  auto location = t.popup(pf::Rect(100, 254, 140, 26), "", {"Header", "Footer"});
  (void)t.label(pf::Rect(260, 258, 80, 20), "Alignment:");
  auto alignment = t.popup(pf::Rect(340, 254, 140, 26), "", {"Left", "Centre", "Right"});
  (void)t.label(pf::Rect(20, 214, 300, 20), "Margins (inches):");
  (void)t.label(pf::Rect(40, 186, 60, 20), "Left:");
  auto left = t.field(pf::Rect(100, 184, 70, 22));
  (void)t.label(pf::Rect(200, 186, 60, 20), "Right:");
  auto right = t.field(pf::Rect(260, 184, 70, 22));
  (void)t.label(pf::Rect(40, 156, 60, 20), "Top:");
  auto top = t.field(pf::Rect(100, 154, 70, 22));
  (void)t.label(pf::Rect(200, 156, 60, 20), "Bottom:");
  auto bottom = t.field(pf::Rect(260, 154, 70, 22));
  auto item = pf::make<pf::TabViewItem>("page", t.ref());
  item->setLabel(localized("Page"));
  tabs.addTabViewItem(item);
  o.page_fontPopup = font;
  o.page_sizePopup = size;
  o.page_numberPagesCheck = number;
  o.page_firstPageNumber = first;
  o.page_suppresssFirstCheck = suppress;
  o.page_locationPopup = location;
  o.page_alignmentPopup = alignment;
  o.page_leftMargin = left;
  o.page_rightMargin = right;
  o.page_topMargin = top;
  o.page_bottomMargin = bottom;
}

}  // namespace

void OZSubjBibSetupController::registerNibs(pf::NibRegistry& nibs) {
  // The function captures nothing and takes its controller from the context, so it can build a
  // window for whichever controller loads the nib.
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<OZSubjBibSetupController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 640, 500));
    window->setTitle(localized("Subject Bibliography Layout"));
    pf::View* content = window->contentView();
    // The tab area runs from y 56 to 456. The button row below it ends at 40 and the segment bar
    // above starts at 462, so a change in height has to move the bar and the window's 500 as well.
    auto tabs = nib.make<pf::TabView>(pf::Rect(20, 56, 600, 400));
    // The tabs' buttons, above the tab shown.
    auto bar = nib.make<pf::SegmentedControl>(pf::Rect(120, 462, 400, 26));
    // The count is set first because the labels are then set by index, 0 to 3.
    bar->setSegmentCount(4);
    const char* const labels[] = {"References", "Bibliography", "Terms", "Page"};
    for (int i = 0; i < 4; ++i)
      bar->setLabel(localized(labels[i]), i);
    bar->setSelectedSegment(0);
    bar->setTarget(&owner);
    bar->setAction(pf::Selector("onTabChosen:"));
    SBTab references(nib, owner), bibliography(nib, owner), terms(nib, owner), page(nib, owner);
    // The tabs are added in the order of the bar's labels, so segment 2 and tab 2 are both Terms.
    // A new tab needs its label at the same place and a higher segment count.
    sbReferencesTab(references, owner, *tabs);
    sbBibliographyTab(bibliography, owner, *tabs);
    sbTermsTab(terms, owner, *tabs);
    sbPageTab(page, owner, *tabs);
    content->addSubviews({bar, tabs});
    // These buttons belong to the window's content and not to a tab, so they stay in view
    // whichever tab is shown. The last argument is the key: Escape for Cancel, Return for OK.
    const DialogButtons button(nib, owner, content);
    (void)button(pf::Rect(20, 12, 80, 28), localized("Help"), "onHelpButton:");
    (void)button(pf::Rect(110, 12, 160, 28), localized("Refloom Defaults"),
                 "onRefloomDefautsButton:");
    (void)button(pf::Rect(430, 12, 90, 28), localized("Cancel"), "onCancelButton:", u"\x1b");
    (void)button(pf::Rect(530, 12, 90, 28), localized("OK"), "onOKButton:", u"\r");
    // The window, tab view and bar are captured by value, so these references hold them until the
    // connection runs.
    nib.connect([&owner, window, tabs, bar] {
      owner.setWindow(window);
      owner.tabView = tabs;
      owner.tabBar = bar;
    });
    return true;
  });
}
