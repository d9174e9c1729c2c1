#include "wordaddin/addin/src/CMDLSinkImp.h"

#include "pf/TextConversion.h"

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

}  // namespace WT
