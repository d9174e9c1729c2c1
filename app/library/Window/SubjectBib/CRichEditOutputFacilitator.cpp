/*
 * Bibliography text is shaped for the window's text view and appended there directly, while a long
 * list of references is cut into pieces for the renderer. The stage 2 facilitator uses the same
 * shaping through Rendered and TitleBlock, so both routes give the same look. The reference number
 * runs on from list to list, whichever route a list takes.
 */
#include "app/library/Window/SubjectBib/CRichEditOutputFacilitator.h"
#include "app/library/Window/SubjectBib/SubjectBibText.h"

#include <cstdlib>

#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/library/Window/SubjectBib/AsynchronousRenderer.h"
#include "foundation/Common/TextRule.h"
#include "pf/ui/FontManager.h"

CRichEditOutputFacilitator::CRichEditOutputFacilitator(pf::TextView* view,
                                                       AsynchronousRenderer* renderer)
    : m_view(view), m_renderer(renderer) {}

pf::Ref<pf::Font> CRichEditOutputFacilitator::font() {
  if (!m_font) {
    const SubjectBibController& c = SubjectBibController::GetInstance();
    // A size that is empty or not a number reads as 0 and, like anything below 4, becomes 10. An
    // unknown font name falls back to the system font.
    const double size = std::wcstod(c.m_fontSize.c_str(), nullptr);
    m_font =
        pf::Font::fontWithName(SubjectBibText(c.m_fontName).displayUtf8(), size >= 4 ? size : 10);
    if (!m_font) m_font = pf::Font::systemFontOfSize(size >= 4 ? size : 10);
  }
  return m_font;
}

pf::Ref<pf::AttributedString> CRichEditOutputFacilitator::TitleBlock() {
  const SubjectBibController& c = SubjectBibController::GetInstance();
  pf::Ref<pf::Font> bold =
      pf::FontManager::shared().convertFont_toHaveTrait(font(), pf::BoldFontMask);
  auto title = pf::make<pf::AttributedString>(SubjectBibText(c.m_title + L"\n\n"));
  title->addAttribute(pf::FontAttributeName, pf::Value(bold ? bold : font()),
                      pf::Range{0, title->length()});
  return title;
}

void CRichEditOutputFacilitator::SetMargins(std::int64_t, std::int64_t, std::int64_t,
                                            std::int64_t) {
  if (!m_view) return;
  m_view->textStorage().setAttributedString(*TitleBlock());
  m_view->didChangeText();
}

pf::Ref<pf::AttributedString> CRichEditOutputFacilitator::Rendered(const CStyledString& text) {
  CStyledString shown = text;
  // Each reference after the first of the list starts with the term's heading again.
  if (SubjectBibController::GetInstance().m_repeatingTerms && !m_termHeading.IsEmpty()) {
    CStyledString heading = m_termHeading;
    // A line break inside the heading would split the reference's line, so it becomes a space.
    CStyledString::ReplaceStyledStr(heading, L"\r", L" ");
    LeftTrim(heading, L" ");
    RightTrim(heading, L" ");
    heading += L" ";
    bool first = true;
    for (int at = 0; at < shown.GetLength(); ++at) {
      if (shown.text[std::size_t(at)] != kLineSeparator) continue;
      if (first) {
        first = false;
        continue;
      }
      // The index then skips the inserted text. With the heading "Birds " of 6 characters and a
      // separator at 40, the heading fills 41 to 46 and the scan goes on at 47.
      shown.Insert(at + 1, heading.text.c_str(), heading.GetLength());
      at += heading.GetLength();
    }
  }
  // The view starts a line at a line feed; the separators have done their work.
  CStyledString::ReplaceStyledStr(shown, L"\v", L"");
  CStyledString::ReplaceStyledStr(shown, L"\r", L"\n");
  pf::Ref<pf::AttributedString> out = attributedStringFromStyledString(shown, font());
  return out ? out : pf::make<pf::AttributedString>();
}

// This appends at once, so text written while pieces still wait in the renderer comes before them.
void CRichEditOutputFacilitator::WriteStyledText(const CStyledString& text) {
  if (!m_view) return;
  m_view->textStorage().append(*Rendered(text));
  m_view->didChangeText();
}

void CRichEditOutputFacilitator::WriteRecList(HVServices::IRecordList* list) {
  if (!list) return;
  const std::int64_t count = list->GetCount();
  // A list of 200 is still written whole; 201 references make two pieces.
  if (!m_renderer || !m_view || count <= kPieceRecords) {
    ISBOutputFacilitator::WriteRecList(list);
    return;
  }
  // Queued in pieces, each numbered where the one before it ends.
  if (CAssyncOutputFacilitatorStage2* stage2 = m_renderer->getFacilitator())
    stage2->m_termHeading = m_termHeading;
  // With 450 references and m_refNumber at 1, the pieces hold 200, 200 and 50 and start at 1, 201
  // and 401.
  for (std::int64_t first = 0; first < count; first += kPieceRecords) {
    Ovalith::CBasePtr<HVServices::IRecordList> piece;
    HVServices::FailOnError(
        list->CopyRange(first, std::min(kPieceRecords, count - first), piece.Out()));
    auto container = pf::make<RecordListContainer>();
    container->setList(piece.get());
    container->m_startNumber = m_refNumber + static_cast<std::uint64_t>(first);
    m_renderer->addObject(container);
  }
  // Moved on at once, before the pieces are written, so the next list starts at 451 in that
  // example.
  m_refNumber += static_cast<std::uint64_t>(count);
}
