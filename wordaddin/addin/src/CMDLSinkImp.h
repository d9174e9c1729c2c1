#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/link/AddinEventHandler.h"
#include "pf/word/Document.h"

namespace WT {

// The document-list sink of one open document, which the application may ask about
// during a search or a resolve: its name, an id of its own, and the citations of its
// citation fields that carry their record.
class CMDLSinkImp : public IMDLSink {
 public:
  explicit CMDLSinkImp(pf::word::DocumentPtr document);

  std::wstring GetDocName() override;
  std::int32_t GetDocID() override { return id_; }
  std::vector<Citation> GetCitations() override;

  const pf::word::DocumentPtr& Document() const { return document_; }

 private:
  pf::word::DocumentPtr document_;
  std::int32_t id_;
};

}  // namespace WT
