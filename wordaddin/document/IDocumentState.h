#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "Ovalith/IBase.h"
#include "formats/wt/Citation.h"
#include "formats/wt/DocumentSpecs.h"
#include "mfc/CString.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "wordaddin/document/ICitation.h"
#include "wordaddin/document/ReformattingTaskMgr.h"

namespace WT {

class IDocument;

// One citation of a document's citation list: its field (shared by the citations of one
// group), the citation with its place, and the position the list is sorted by.
struct CitationFieldPair {
  Ovalith::CBasePtr<ICitation> field;
  FormattedCitation citation;
  std::int32_t position = 0;

  friend bool operator<(const CitationFieldPair& a, const CitationFieldPair& b) {
    return a.position < b.position;
  }
};

// Where the footnotes and endnotes of a document stand: for each note, the start of its
// text and of its mark in the text, read once for one build of the citation list.
class NoteInfoCache {
 public:
  explicit NoteInfoCache(const pf::word::DocumentPtr& document);
  // Whether and where the field stands in a note: footnote kind, the note's number (or the
  // story type outside notes) and the position the field sorts at.
  void CalcNoteInfo(const pf::word::FieldPtr& field, int& footnote, unsigned& noteNumber,
                    std::int32_t& position) const;

 private:
  using Notes = std::vector<std::pair<std::int32_t, std::int32_t>>;  // text start, mark start
  Notes footnotes_;
  Notes endnotes_;
};

// What formatting keeps about a document between commands and background passes: the scan
// tasks, the citation list, the format in flight and its layout, the bibliography field last
// found, and the temporary-citation texts the user chose to ignore.
class IDocumentState : public Ovalith::IBase {
 public:
  explicit IDocumentState(IDocument* document);

  virtual void OnChangeScanTasks();
  virtual bool HasScanTasks();
  virtual void StartScanTasks();
  virtual void RestartScanTasks();
  virtual unsigned GetScanTaskDelay();
  virtual int NeedsReformat();
  virtual void UpdateReformatInfo();
  virtual void ClearCitationList();
  // 1 when the list was built, 0 when the user cancelled.
  virtual int BuildCitationList();
  virtual void AddIgnoredString(const CString& text);
  virtual bool IsIgnoredString(const CString& text);
  virtual void ResetIgnoredStrings();
  virtual void ResetPendingFormat();

  IDocument* m_document;
  int m_pendingFormat = 0;
  std::vector<CitationFieldPair> m_citations;
  LayoutSpec m_formatLayout;
  pf::word::FieldPtr m_refListField;
  std::vector<CString> m_ignoredStrings;
  std::unique_ptr<ReformattingTaskMgr> m_tasks;

  // A new state with one reference for the caller.
  static Ovalith::CBasePtr<IDocumentState> Make(IDocument* document);

 protected:
  ~IDocumentState() override;
};

}  // namespace WT
