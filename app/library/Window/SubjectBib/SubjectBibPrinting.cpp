/*
 * Turns the generated subject bibliography into a printable view and shows it as a preview. A
 * CProgressiveDS source feeds the text term by term into a CAttributedTextStream, which gathers
 * styled runs, and MakeSubjectBibPrintout puts the result into a CustomPrintingView with its page
 * numbers. The preview controller draws the pages of a PDF made from that view as pictures in a
 * scrolling window. Its Print button uses the same printout again, so that must outlive the
 * preview.
 */
#include "app/library/Window/SubjectBib/SubjectBibPrinting.h"
#include "app/library/Window/SubjectBib/SubjectBibText.h"

#include <algorithm>
#include <system_error>

#include "app/content/SubjectBib/IncrementalSubjectBibliography.h"
#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/DialogButtons.h"
#include "foundation/Common/TextRule.h"
#include "pf/KnownFolder.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/pdf/Document.h"
#include "pf/pdf/PngFile.h"
#include "pf/ui/Application.h"
#include "pf/ui/Color.h"
#include "pf/ui/FontManager.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Image.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/Window.h"

namespace {

// Pages of the preview are drawn at this share of their size, with this room around them.
constexpr double kPreviewScale = 0.75;
constexpr double kPreviewGap = 16;

// One page of the preview: its picture on white, framed.
class SubjectBibPageView : public pf::View {
 public:
  SubjectBibPageView(pf::Rect frame, pf::Ref<pf::Image> page)
      : pf::View(frame), m_page(std::move(page)) {}
  bool isFlipped() const override { return true; }
  // White goes down first to give the picture a paper ground, and the frame is drawn last so that
  // the picture does not cover it.
  void drawRect(pf::GraphicsContext& context, const pf::Rect&) override {
    context.fillRect(bounds(), pf::Color::whiteColor());
    if (m_page) context.drawImage(m_page, bounds(), pf::CompositingOperation::SourceOver, 1, true);
    context.strokeRect(bounds(), pf::Color::white(0.6));
  }

 private:
  pf::Ref<pf::Image> m_page;
};

// The pages one above the other, from the top.
class SubjectBibFlippedView : public pf::View {
 public:
  using pf::View::View;
  // Puts the origin at the top, which showPages relies on when it counts y downwards from page to
  // page.
  bool isFlipped() const override { return true; }
};

// Finds the named font, or the system font of the same size when there is none of that name, then
// adds the traits. Bits 1 and 2 of the face are bold and italic, so a face of 3 gives both; the
// underline bit, 4, is left to SetFont.
pf::Ref<pf::Font> sbPrintFont(const PrintStream::Font& font, double fallbackSize) {
  std::string name;
  for (const wchar_t* c = font.name; *c; ++c)
    name += SubjectBibText(std::wstring(1, *c)).displayUtf8();
  // Sizes below 4 count as not set: 0 with a fallback of 10 gives 10, while 12 stays 12.
  const double size = font.size >= 4 ? font.size : fallbackSize;
  pf::Ref<pf::Font> made = pf::Font::fontWithName(name, size);
  if (!made) made = pf::Font::systemFontOfSize(size);
  pf::FontManager& fonts = pf::FontManager::shared();
  if (font.face & 1) made = fonts.convertFont_toHaveTrait(made, pf::BoldFontMask);
  if (font.face & 2) made = fonts.convertFont_toHaveTrait(made, pf::ItalicFontMask);
  return made;
}

}  // namespace

// --- the source with its progress window

CProgressiveDS::CProgressiveDS(std::size_t terms, pf::print::PrintInfo* printInfo)
    : CDataSource(printInfo) {
  m_progress = pf::make<OZProgressWindowController>();
  // The count is capped before the cast so that it fits 32 bits. The range starts at 0, so 5 terms
  // give 0 to 4; no terms would give -1, which is raised to 0.
  const std::int32_t last = static_cast<std::int32_t>(std::min<std::size_t>(terms, INT32_MAX));
  if (!m_progress->initWithPrompt_min_max(pf::String(), 0, std::max(last - 1, 0)))
    m_progress = nullptr;
}

void CProgressiveDS::beginProgress() {
  if (m_progress) m_progress->beginProgress();
}

bool CProgressiveDS::incrementProgress() {
  // Without a window the answer is true, so a missing window does not count as a cancel.
  return !m_progress || m_progress->incrementProgress();
}

void CProgressiveDS::endProgress() {
  if (m_progress) m_progress->endProgress();
}

// --- attributed text

void CAttributedTextStream::Open(const PrintStream::PageLayout& layout) {
  PrintStream::Font font;
  std::copy(std::begin(layout.fontName), std::end(layout.fontName), font.name);
  font.size = layout.fontSize;
  // The default font serves text written before the first SetFont, and its size stands in for
  // later fonts that have none.
  m_defaultFont = sbPrintFont(font, 10);
  m_attributes = {{pf::FontAttributeName, pf::Value(m_defaultFont)}};
}

void CAttributedTextStream::SetFont(const PrintStream::Font& font) {
  // Starts from nothing, or the underline of the font before would carry over to one whose face
  // lacks bit 4.
  m_attributes.clear();
  m_attributes[pf::FontAttributeName] =
      pf::Value(sbPrintFont(font, m_defaultFont ? m_defaultFont->pointSize() : 10));
  if (font.face & 4) m_attributes[pf::UnderlineStyleAttributeName] = pf::Value(1);
}

void CAttributedTextStream::Write(const wchar_t* text, std::size_t length) {
  std::wstring piece(text, length);
  // Carriage returns become line feeds one for one: "A\rB" is stored as "A\nB".
  std::replace(piece.begin(), piece.end(), L'\r', L'\n');
  auto run = pf::make<pf::AttributedString>(SubjectBibText(piece));
  // The range is measured on the run itself, so it covers the whole text whatever length the
  // conversion gave it. Each run keeps the attributes in force when it was written.
  run->setAttributes(m_attributes, pf::Range{0, run->length()});
  m_text->append(*run);
}

// --- the printout

SubjectBibPrintout MakeSubjectBibPrintout() {
  SubjectBibPrintout out;
  const SubjectBibController& c = SubjectBibController::GetInstance();
  // The settings of this print alone: the program's page set-up keeps its own margins.
  out.info = pf::print::sharedPrintInfo();
  std::size_t terms = 0;
  {
    IncrementalSubjectBibliography counted;
    terms = counted.termCount();
  }
  CProgressiveDS source(terms, &out.info);
  CAttributedTextStream stream;
  // Each DoNext takes the text a step further until it returns false. That alone does not tell the
  // end from a cancel or a failure, so both are asked for afterwards.
  if (source.Begin(stream))
    while (source.DoNext(stream)) {
    }
  out.complete = !source.cancelled() && !source.failed();
  // The view is still null here; callers test complete and view before they use the printout.
  if (!out.complete) return out;
  // Sized after the generation, since the source was given the address of out.info.
  out.view = pf::make<CustomPrintingView>(
      pf::Rect(0, 0, out.info.printableWidth(), out.info.printableHeight()));
  out.view->setSuppressFirst(c.m_firstPageSpecial);
  if (c.m_numberPages) {
    // Keeps the first page number between 1 and 32767: 0 becomes 1 and 40000 becomes 32767.
    out.view->setPageStart(
        static_cast<std::int32_t>(std::clamp<std::int64_t>(c.m_firstPageNumber, 1, 32767)));
    pf::AttributedString token{pf::String(std::u16string(PrintViewPageNumberToken))};
    // Location 0 is the header, any other value the footer. Alignment 0 is left, 1 centre and the
    // rest right, so location 1 with alignment 1 sets the centre footer.
    const bool header = c.m_pageNumberLocation == 0;
    switch (c.m_pageNumberAlignment) {
      case 0:
        header ? out.view->setLeftHeader(token) : out.view->setLeftFooter(token);
        break;
      case 1:
        header ? out.view->setCenterHeader(token) : out.view->setCenterFooter(token);
        break;
      default:
        header ? out.view->setRightHeader(token) : out.view->setRightFooter(token);
    }
  }
  out.view->textStorage().setAttributedString(stream.text());
  return out;
}

// --- the preview

void SubjectBibPreviewController::run(const std::filesystem::path& pdf,
                                      SubjectBibPrintout& printout, const pf::String& title) {
  auto preview = pf::make<SubjectBibPreviewController>();
  if (!pf::NibRegistry::shared().load(kNibName, *preview) || !preview->window()) {
    pf::Runtime::current().log("Load of Subject Bibliography Preview NIB failed");
    return;
  }
  // Borrowed from the caller and not copied; it is used by onPrint while the modal loop below
  // runs.
  preview->m_printout = &printout;
  preview->m_title = title;
  preview->window()->setTitle(Common::localized("Preview - ") + title);
  // The pages are made before the loop starts, so a PDF that cannot be opened shows no window.
  if (!preview->showPages(pdf, pdf.parent_path())) return;
  (void)pf::Application::shared().runModalForWindow(*preview->window());
  preview->window()->close();
}

bool SubjectBibPreviewController::showPages(const std::filesystem::path& pdf,
                                            const std::filesystem::path& folder) {
  pf::View* pages = pagesView.get();
  std::unique_ptr<pf::pdf::Document> document = pf::pdf::Document::open(pdf.string());
  if (!pages || !document) return false;
  const int count = document->pageCount();
  // y is the top of the next page and starts one gap down. Two pages drawn at 459 by 594 stand at
  // 16 and 626 and leave y at 1236; the width is 459 + 32 = 491.
  double y = kPreviewGap, width = 0;
  std::vector<pf::Ref<pf::View>> views;
  for (int i = 0; i < count; ++i) {
    const std::optional<pf::pdf::Image> drawn = document->render(i, kPreviewScale);
    // A page that cannot be drawn or saved is left out, and as y has not moved, it leaves no hole.
    if (!drawn) continue;
    const std::filesystem::path png = folder / ("page-" + std::to_string(i + 1) + ".png");
    if (!pf::pdf::writePng(*drawn, png.string())) continue;
    const pf::Rect frame(kPreviewGap, y, drawn->width, drawn->height);
    // The picture is given by its file, so the files remain in the folder while the preview is
    // open.
    views.push_back(
        pf::make<SubjectBibPageView>(frame, pf::Image::byReferencingFile(png.string())));
    y += drawn->height + kPreviewGap;
    width = std::max(width, double(drawn->width) + 2 * kPreviewGap);
  }
  // Counts the pages shown, which may be fewer than the document has.
  m_pages = views.size();
  // The view does not get narrower than it was built, and its height is the y left after the last
  // page, with the gap below it.
  pages->setFrameSize(pf::Size{std::max(width, pages->frame().width()), std::max(y, 1.0)});
  for (const pf::Ref<pf::View>& view : views)
    pages->addSubview(view);
  return true;
}

void SubjectBibPreviewController::onPrint(pf::Object*) {
  // Prints the text already generated; settings changed since then do not enter it.
  if (m_printout && m_printout->view)
    (void)m_printout->view->runPrintOperation(m_printout->info, m_title.displayUtf8());
}

void SubjectBibPreviewController::onClose(pf::Object*) {
  // Takes the window off the screen before the loop stops; run closes it afterwards.
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModal();
}

void SubjectBibPreviewController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    using Common::localized;
    auto& owner = nib.owner<SubjectBibPreviewController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 520, 640));
    window->setTitle(localized("Preview"));
    pf::View* content = window->contentView();
    // Built empty; showPages enlarges it and adds the pages, and the scroll view moves over it.
    auto pages = nib.make<SubjectBibFlippedView>(pf::Rect(0, 0, 496, 580));
    auto scroll = nib.make<pf::ScrollView>(pf::Rect(0, 48, 520, 592));
    scroll->setDocumentView(pages);
    content->addSubview(scroll);
    const DialogButtons button(nib, owner, content);
    (void)button(pf::Rect(310, 10, 100, 28), localized("Print..."), "onPrint:");
    (void)button(pf::Rect(420, 10, 90, 28), localized("Close"), "onClose:", u"\x1b");
    // showPages gives up without pagesView, so the outlet has to be set while the nib loads.
    nib.connect([&owner, window, pages] {
      owner.setWindow(window);
      owner.pagesView = pages;
    });
    return true;
  });
}

const pf::MethodTable& SubjectBibPreviewController::classMethods() {
  using C = SubjectBibPreviewController;
  static const auto t = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                            .action("onPrint:", &C::onPrint)
                            .action("onClose:", &C::onClose)
                            .method("secretIdentity", &C::secretIdentity);
  return t;
}

const pf::MethodTable& SubjectBibPreviewController::methods() const {
  return classMethods();
}
