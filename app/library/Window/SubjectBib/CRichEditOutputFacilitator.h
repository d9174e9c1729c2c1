#pragma once

#include <cstdint>

#include "app/content/SubjectBib/SBOutputFacilitator.h"
#include "pf/Ref.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Font.h"
#include "pf/ui/TextView.h"

// Writes the subject bibliography into the window's text view: the title block replaces
// what the view held (every generation starts empty), then each heading and each term's
// references are appended in the output's font. A reference's paragraph ends with its line;
// with the heading repeated, it comes before every reference after the first.
class AsynchronousRenderer;

class CRichEditOutputFacilitator : public ISBOutputFacilitator {
 public:
  // A term with more references than this goes to the renderer in pieces of this many,
  // one written between each two passes of the window.
  static constexpr std::int64_t kPieceRecords = 200;

  explicit CRichEditOutputFacilitator(pf::TextView* view, AsynchronousRenderer* renderer = nullptr);

  void Init() override {}
  void SetMargins(std::int64_t left, std::int64_t right, std::int64_t top,
                  std::int64_t bottom) override;
  void WriteStyledText(const CStyledString& text) override;
  void WriteRecList(HVServices::IRecordList* list) override;

  // The text as the view shows it, in the font of the settings (made once a run).
  pf::Ref<pf::AttributedString> Rendered(const CStyledString& text);
  // The title block: the title and an empty line, in bold.
  pf::Ref<pf::AttributedString> TitleBlock();

 private:
  pf::Ref<pf::Font> font();

  pf::Ref<pf::TextView> m_view;
  AsynchronousRenderer* m_renderer;
  pf::Ref<pf::Font> m_font;
};
