// The windows of the three search dialogs, and the pictures of the figure search.
#include <stdlib.h>

#include <filesystem>

#include "pf/Runtime.h"
#include "pf/pdf/Document.h"
#include "pf/pdf/PngFile.h"
#include "pf/ui/Image.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/StackView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"
#include "wordaddin/addin/src/dialogs/RetractionViews.h"
#include "wordaddin/addin/src/dialogs/SearchDialogs.h"
#include "wordaddin/dialogs/DialogBuilder.h"
#include "wordaddin/dialogs/DialogControls.h"
#include "wordaddin/dialogs/SecurityScopedURLManager.h"
#include "wordaddin/dialogs/StyledTextConversion.h"

namespace CocoaDialogs {

namespace {

constexpr double kSearchWidth = 760;

// A folder of this process's own for the thumbnails it draws (only its user may enter it).
std::string ThumbnailFolder() {
  // Made on the first call and then reused for the life of the process. A failure is remembered
  // too, as an empty string, and callers have to test for it.
  static const std::string folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "refloom-figures-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so pattern holds the real path once the
    // call has succeeded.
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
  }();
  return folder;
}

// The parts every search dialog has, from the top of its content down to the details.
struct SearchParts {
  // Strong references, which keep the controls while the dialog is put together; the controller
  // later takes weak ones.
  pf::Ref<pf::SearchField> search;
  pf::Ref<pf::ProgressIndicator> progress;
  pf::Ref<pf::TableView> table;
  pf::Ref<pf::TextField> cue, count, library;
};

// Places everything downward from top and takes up 280 points: the search field in the first 28,
// the table from 40 to 254 below top, and the count and library labels from 260 to 280. Callers
// start their own area 290 below top, so a change of these heights has to be carried over to them.
SearchParts BuildSearchParts(DialogBuilder& b, double top,
                             const std::vector<DialogBuilder::Column>& columns) {
  SearchParts parts;
  parts.search = b.searchField(pf::Rect(20, top - 28, 520, 24), "search", "OnSearch:");
  // Made through the nib and not through a builder method, so its identifier, resizing and parent
  // are set by hand.
  parts.progress = b.nib().make<pf::ProgressIndicator>(pf::Rect(548, top - 26, 20, 20));
  parts.progress->setIdentifier("progress");
  parts.progress->setAutoresizingMask(pf::View::MinYMargin);
  b.content().addSubview(parts.progress);
  const double tableTop = top - 40;
  parts.table = b.table<pf::TableView>(pf::Rect(20, tableTop - 214, kSearchWidth - 40, 214),
                                       "results", columns);
  // Lies within the table's rectangle, across its middle, and starts hidden so that it doesn't
  // cover the rows.
  parts.cue = b.label(pf::Rect(40, tableTop - 110, kSearchWidth - 80, 22), pf::String(), "cue");
  parts.cue->setHidden(true);
  parts.count = b.label(pf::Rect(20, tableTop - 240, 300, 20), pf::String(), "count");
  parts.library =
      b.label(pf::Rect(330, tableTop - 240, kSearchWidth - 350, 20), pf::String(), "library");
  parts.progress->setHidden(true);
  return parts;
}

// Has to run in the connect step of both search windows, as it sets the outlets their shared base
// class declares.
void ConnectSearchParts(SearchDialogController& owner, const SearchParts& parts) {
  owner.m_querySearchField = pf::Weak<pf::SearchField>(parts.search.get());
  owner.m_progressIndicator = pf::Weak<pf::ProgressIndicator>(parts.progress.get());
  owner.m_recordListTableView = pf::Weak<pf::TableView>(parts.table.get());
  owner.m_cueBannerTextField = pf::Weak<pf::TextField>(parts.cue.get());
  owner.m_recordCountTextField = pf::Weak<pf::TextField>(parts.count.get());
  owner.m_libraryTextField = pf::Weak<pf::TextField>(parts.library.get());
}

// The identifiers are the column numbers as text. The figure search uses the same three with a
// caption in place of the title.
std::vector<DialogBuilder::Column> CitationColumns() {
  return {{"0", NSLoadString("Author"), 170},
          {"1", NSLoadString("Year"), 60},
          {"2", NSLoadString("Title"), 460}};
}

// The find and resolve dialogs: the search with its kind, the table, the details (the
// retraction warning and the preview) and the Insert button with its variants.
bool BuildCitationSearch(pf::NibContext& nib, bool resolve) {
  auto& owner = nib.owner<FindCitationDialogController>();
  // The resolve window is 60 points taller to make room for the context label, which uses 56 of
  // them.
  const double height = resolve ? 640 : 580;
  DialogBuilder b(nib, owner, pf::Size{kSearchWidth, height},
                  NSLoadString(resolve ? "%s Resolve Citation" : "%s Find & Insert Citations"));
  // Stays null in the find dialog, which has no such label.
  pf::Ref<pf::TextField> context;
  double top = height - 16;
  if (resolve) {
    context = b.label(pf::Rect(20, top - 44, kSearchWidth - 40, 44), pf::String(), "context");
    // The 44 points of the label and a gap of 12.
    top -= 56;
  }
  SearchParts parts = BuildSearchParts(b, top, CitationColumns());
  auto typeLabel =
      b.label(pf::Rect(574, top - 26, 60, 20), NSLoadString("Search:"), "searchTypeLabel");
  typeLabel->setHidden(true);
  auto type = b.popup(pf::Rect(632, top - 30, 108, 26), "searchType", "OnChangeServer:");
  type->addItemsWithTitles({NSLoadString("Library"), NSLoadString("Shared Groups")});
  type->setHidden(true);
  type->setAutoresizingMask(pf::View::MinXMargin | pf::View::MinYMargin);
  // Fills the space between the buttons and the labels. In the find dialog top is 564, which gives
  // a height of 216, from 58 up to 274; in the resolve dialog top is 568 and the height 220.
  auto detailsScroll = nib.make<pf::ScrollView>(pf::Rect(20, 58, kSearchWidth - 40, top - 348));
  detailsScroll->setAutoresizingMask(pf::View::WidthSizable);
  auto details =
      nib.make<pf::StackView>(pf::Rect(0, 0, kSearchWidth - 40, detailsScroll->frame().height()));
  details->setIdentifier("details");
  details->setAutoresizingMask(pf::View::WidthSizable);
  detailsScroll->setDocumentView(details);
  b.content().addSubview(detailsScroll);

  // Starts at 498 and ends at 628, which leaves a gap of 12, 100 points for Cancel and the margin
  // of 20. It is placed by hand because the foot row makes plain buttons.
  auto insert = nib.make<SplitButton>(pf::Rect(kSearchWidth - 20 - 100 - 12 - 130, 14, 130, 28),
                                      NSLoadString("Insert"));
  insert->setIdentifier("insert");
  insert->setTag(kDialogOK);
  insert->setTarget(&owner);
  insert->setAction(pf::Selector("OnInsert:"));
  insert->setAutoresizingMask(pf::View::MinXMargin | pf::View::MaxYMargin);
  // The first item repeats the action of the button itself; the others pick a variant, each
  // through a selector of its own.
  insert->addMenuItem(NSLoadString("Insert Citation"), &owner, "OnInsert:");
  insert->addMenuItem(NSLoadString("Insert Citation as Author (Year)"), &owner,
                      "OnInsertAuthorYearFormat:");
  insert->addMenuItem(NSLoadString("Insert Citation Excluding Author"), &owner,
                      "OnInsertExcludeAuthor:");
  insert->addMenuItem(NSLoadString("Insert Citation Excluding Year"), &owner,
                      "OnInsertExcludeYear:");
  insert->addMenuItem(NSLoadString("Insert Citation in the Bibliography Only"), &owner,
                      "OnInsertHidden:");
  // Hides just the arrow with its menu, so plain inserting stays available.
  if (owner.isInsertMenuCommandHidden())
    if (pf::PopUpButton* variants = insert->popupButtonCell()) variants->setHidden(true);
  b.content().addSubview(insert);
  std::vector<DialogBuilder::FootButton> buttons = {
      {NSLoadString("Cancel"), "OnCancel:", kDialogCancel, u"\x1b", "cancel"}};
  b.foot(buttons, true);
  if (resolve) {
    DialogBuilder row = b.resizing(pf::View::MinXMargin | pf::View::MaxYMargin);
    // Ignore runs from 386 to 486, and Ignore All from 254 to 362. Ignore's code 133 is also the
    // window's default response below, so the two have to change together.
    row.button(pf::Rect(kSearchWidth - 20 - 100 - 12 - 130 - 12 - 100, 14, 100, 28),
               NSLoadString("Ignore"), "onIgnore:", 133, nullptr, "ignore");
    row.button(pf::Rect(kSearchWidth - 20 - 100 - 12 - 130 - 24 - 220, 14, 108, 28),
               NSLoadString("Ignore All"), "onIgnoreAll:", 132, nullptr, "ignoreAll");
  }
  // Nobody answering: a search dialog inserts what it found first, the resolve dialog
  // leaves the citation as typed.
  b.window().setDefaultResponse(resolve ? 133 : kDialogOK);
  // The callback copies the references, so the controls live at least until it has run; the owner
  // is captured by reference and has to exist then.
  nib.connect([&owner, b, parts, typeLabel, type, details, insert, context] {
    owner.setWindow(b.windowRef());
    ConnectSearchParts(owner, parts);
    owner.m_searchTypeButtonLabel = pf::Weak<pf::TextField>(typeLabel.get());
    owner.m_searchTypeButton = pf::Weak<pf::PopUpButton>(type.get());
    owner.detailsStackView = pf::Weak<pf::StackView>(details.get());
    owner.m_insertButton = pf::Weak<SplitButton>(insert.get());
    // Both dialogs share this builder and its owner type, and only the resolving subclass has a
    // context field.
    if (auto* resolver = dynamic_cast<ResolveUnformattedDialogController*>(&owner))
      resolver->m_contextTextField = context;
  });
  return true;
}

// Uses the same upper part as the citation search, but a picture takes the place of the details,
// and Insert is a plain button without variants.
bool BuildFigureSearch(pf::NibContext& nib) {
  auto& owner = nib.owner<FindFiguresDialogController>();
  const double height = 580;
  DialogBuilder b(nib, owner, pf::Size{kSearchWidth, height}, NSLoadString("%s Find Figures"));
  SearchParts parts = BuildSearchParts(b, height - 16,
                                       {{"0", NSLoadString("Author"), 170},
                                        {"1", NSLoadString("Year"), 60},
                                        {"2", NSLoadString("Caption"), 460}});
  // With a height of 580 this comes to 216 points, the same area the find dialog gives its
  // details.
  auto picture = nib.make<ImageView>(pf::Rect(20, 58, kSearchWidth - 40, height - 16 - 348));
  picture->setIdentifier("figure");
  picture->setAutoresizingMask(pf::View::WidthSizable);
  b.content().addSubview(picture);
  std::vector<pf::Ref<pf::Button>> foot =
      b.foot({{NSLoadString("Cancel"), "OnCancel:", kDialogCancel, u"\x1b", "cancel"},
              {NSLoadString("Insert"), "OnOK:", kDialogOK, nullptr, "insert"}},
             true);
  b.window().setDefaultResponse(kDialogOK);
  // Insert is the second entry of the list above; reordering the list would connect Cancel as the
  // insert button.
  pf::Ref<pf::Button> insert = foot[1];
  nib.connect([&owner, b, parts, picture, insert] {
    owner.setWindow(b.windowRef());
    ConnectSearchParts(owner, parts);
    owner.m_figureImageView = pf::Weak<ImageView>(picture.get());
    owner.m_insertButton = pf::Weak<pf::Button>(insert.get());
  });
  return true;
}

}  // namespace

void RegisterSearchDialogNibs(pf::NibRegistry& nibs) {
  // Two names lead to one builder, and the flag selects the taller resolve form.
  nibs.add("SearchDlg.FindCitations",
           [](pf::NibContext& nib) { return BuildCitationSearch(nib, false); });
  nibs.add("ResolveCitationDialog",
           [](pf::NibContext& nib) { return BuildCitationSearch(nib, true); });
  nibs.add("FindFiguresDialog", BuildFigureSearch);
}

// Both ways end in figureImageForAuthorizedPathname; a sandboxed process first asks for access to
// the file's folder.
pf::Ref<pf::Image> FindFiguresDialogController::figureImageForPathname(const std::string& path) {
  return isSandboxed() ? figureImageForSandboxedPathname(path)
                       : figureImageForAuthorizedPathname(path);
}

pf::Ref<pf::Image> FindFiguresDialogController::figureImageForSandboxedPathname(
    const std::string& path) {
  // Without a grant the file is tried all the same; the fallbacks then apply.
  if (SecurityScopedURLManager* manager = SecurityScopedURLManager::sharedInstance())
    (void)manager->addSecurityScopedURLForFolderContainingFile(path);
  return figureImageForAuthorizedPathname(path);
}

pf::Ref<pf::Image> FindFiguresDialogController::figureImageForAuthorizedPathname(
    const std::string& path) {
  // Returns before the path is recorded, so an empty path leaves the earlier pathname in place.
  if (path.empty()) return nullptr;
  // Recorded before loading, so the pathname is set even when the file itself can't be shown and a
  // fallback is returned.
  setImagePathname(path);
  auto image = pf::make<pf::Image>(pf::Image::FileReference{path});
  // The file is tried as an image first; only when that fails is it opened as a PDF.
  if (image->isValid()) return image;
  // The window is asked for only once it is loaded, and 512 by 512 stands in for its size until
  // then.
  pf::Window* w = isWindowLoaded() ? window() : nullptr;
  const pf::Size size = w ? w->frame().size : pf::Size{512, 512};
  if (pf::Ref<pf::Image> thumbnail = thumbnailImageForPathname_imageSize(path, size))
    return thumbnail;
  // The file's icon, at 512 points.
  auto icon = pf::make<pf::Image>(pf::Size{512, 512});
  return icon;
}

pf::Ref<pf::Image> FindFiguresDialogController::thumbnailImageForPathname_imageSize(
    const std::string& path, pf::Size size) {
  // A PDF's first page, drawn at most that size.
  std::unique_ptr<pf::pdf::Document> pdf = pf::pdf::Document::open(path);
  // Each failure from here on gives null, which tells the caller to go on to its last fallback.
  if (!pdf || pdf->pageCount() == 0) return nullptr;
  const std::optional<pf::Rect> page = pdf->pageSize(0);
  // Also keeps the divisions below from dividing by zero.
  if (!page || page->width() <= 0 || page->height() <= 0) return nullptr;
  // The smaller ratio makes the whole page fit. A page of 612 by 792 in a window of 760 by 580
  // gives about 1.24 and 0.73, so it is drawn at 0.73, about 448 by 580.
  const double scale = std::min(size.width / page->width(), size.height / page->height());
  // The floor of 0.05 keeps the picture from shrinking to almost nothing; a page more than 20
  // times the wanted size therefore comes out larger than asked for.
  std::optional<pf::pdf::Image> drawn = pdf->render(0, std::max(0.05, scale));
  if (!drawn) return nullptr;
  const std::string folder = ThumbnailFolder();
  if (folder.empty()) return nullptr;
  // The name is the same every time, so each thumbnail replaces the one before it and the folder
  // doesn't fill up.
  const std::filesystem::path file = std::filesystem::path(folder) / "thumbnail.png";
  if (!pf::pdf::writePng(*drawn, file.string())) return nullptr;
  auto image = pf::make<pf::Image>(pf::Image::FileReference{file.string()});
  if (!image->isValid()) return nullptr;
  // One point per pixel, so the size shown follows from the drawing scale and not from a
  // resolution stored in the file.
  image->setSize(pf::Size{image->pixelsWide(), image->pixelsHigh()});
  return image;
}

}  // namespace CocoaDialogs
