/*
 * Splits the two field texts of a record into attachment entries once, at creation, and then hands
 * out cursor and figure objects built over those entries. Both getters run inside
 * CEngineCall::Run, so an exception becomes a result code, and each passes the caller one
 * reference to a new object.
 */
#include "engine/src/services/attachments/CRecordAttachments.h"

#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/services/attachments/CAttachmentsCursor.h"
#include "engine/src/services/attachments/CRecordAttachments.h"
#include "engine/src/services/attachments/CRecordFigure.h"
#include "engine/src/services/core/CEngineCall.h"

#include "engine/src/services/attachments/CAttachmentsCursor.h"
#include "engine/src/services/attachments/CRecordFigure.h"
#include "engine/src/services/core/CEngineCall.h"

namespace ozcore {

CRecordAttachments* CRecordAttachments::Create(const std::wstring& links,
                                               const std::wstring& figure,
                                               const std::filesystem::path& dataFolder) {
  auto* made = new CRecordAttachments();
  for (auto& line : AttachmentPaths::Lines(links)) {
    // The target is worked out before the next line moves the text into the entry; after the move
    // there would be nothing left to resolve.
    auto target = AttachmentPaths::LinkTarget(line, dataFolder);
    made->m_links.emplace_back(CAttachmentEntry::Create(std::move(line), std::move(target)));
  }
  // Without figure text m_figure stays null, which later makes GetFileEntry answer kErrNoProperty.
  if (!figure.empty())
    made->m_figure =
        CAttachmentEntry::Create(figure, AttachmentPaths::FigureTarget(figure, dataFolder));
  return made;
}

HVServices::HVResult CRecordAttachments::GetAttachmentsCursor(
    HVServices::IRecordAttachments::IAttachmentsCursor** cursor) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!cursor) return CEngineCall::Fail(HVServices::kErrNullParameter, "No cursor out.");
    CAttachmentsCursor* made = CAttachmentsCursor::Create(m_links);
    // This reference belongs to the caller, who must release it.
    made->AddRef();
    *cursor = made;
    return HVServices::kNoError;
  });
}

HVServices::HVResult CRecordAttachments::GetFigure(
    HVServices::IRecordAttachments::IRecordFigure** figure) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!figure) return CEngineCall::Fail(HVServices::kErrNullParameter, "No figure out.");
    // A record without a figure still gets a figure object, made with a null entry, and kNoError.
    CRecordFigure* made = CRecordFigure::Create(m_figure.get());
    made->AddRef();
    *figure = made;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
