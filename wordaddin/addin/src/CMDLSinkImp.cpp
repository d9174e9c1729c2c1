#include "wordaddin/addin/src/CMDLSinkImp.h"

#include "formats/wt/UnformattedSpec.h"
#include "pf/TextConversion.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/ScopeGuards.h"

namespace WT {

namespace {

// Ids from a counter: two documents never share one, and a closed document's id does
// not come back while the add-in runs.
std::int32_t NextDocumentSinkID() {
  static std::int32_t next = 1;
  return next++;
}

}  // namespace

CMDLSinkImp::CMDLSinkImp(pf::word::DocumentPtr document)
    : document_(std::move(document)), id_(NextDocumentSinkID()) {}

std::wstring CMDLSinkImp::GetDocName() {
  return pf::utf16ToWideReplacing(document_->name());
}

std::vector<Citation> CMDLSinkImp::GetCitations() {
  std::vector<Citation> out;
  if (gWordApp == nullptr || !document_->valid()) return out;
  Ovalith::CBasePtr<IDocument> model = IDocument::GetDocument(document_);
  stDisableScreenUpdating screen(model.get());
  stDisableRevisionTracking tracking(model.get());
  StCacheUnformattedSpec syntax;
  for (auto field = model->GetFirstCitation(&IDocument::IsOZCitationField); field;
       field = field->Next()) {
    std::vector<Citation> group;
    if (!field->GetData(group)) continue;
    for (Citation& c : group)
      if (!c.MDL.IsEmpty() && c.SharedGroups == 0) out.push_back(std::move(c));
  }
  return out;
}

}  // namespace WT
