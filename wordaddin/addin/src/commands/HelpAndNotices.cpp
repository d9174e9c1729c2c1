// Help from the reference source, and the notices the desktop application sends about its
// records and output styles.
#include <string>
#include <vector>

#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "wordaddin/addin/src/commands/CommandScopes.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/document/AddinContext.h"

namespace WT {

namespace {
constexpr std::int32_t kHelpTopic = 6060;
constexpr std::int32_t kPromoTopic = 6061;
}  // namespace

void DoHelp() {
  // With no server instance the command does nothing and shows no message.
  if (auto server = IServer::CreateInstance()) server->Help(kHelpTopic);
}

void DoPromo() {
  if (auto server = IServer::CreateInstance()) server->Help(kPromoTopic);
}

void DoNotifyChangedStyles() {
  RefreshOutputStyle();
}

// Goes through all open documents, not just the active one, and puts the new author, year and id
// text into the citations that match the old values. With apply at 0 nothing matches, so the walk
// changes nothing.
void DoNotifyChangedRecord(const CString& author, const CString& year, const CString& newAuthor,
                           const CString& newYear, std::int32_t apply, const CString& idText,
                           const CString& newIdText) {
  WTSuspendBackgroundTasks suspend;
  pf::word::Application& app = WordApp();
  const pf::word::DocumentPtr active = app.activeDocumentOrNull();
  // The word processor numbers its documents from 1, so the count itself is a valid index.
  for (int i = 1; i <= app.documentCount(); ++i) {
    const pf::word::DocumentPtr word = app.document(i);
    const Ovalith::CBasePtr<IDocument> document = IDocument::GetDocument(word);
    if (!document) continue;
    bool changed = false;
    for (auto field = document->GetFirstCitation(&IDocument::IsOZCitationField); field;
         field = field->Next()) {
      std::vector<Citation> citations;
      // A field whose data can't be read is passed over and keeps its content.
      if (!field->GetData(citations)) continue;
      // Collects the matches of one field, so a field with two matching citations is written once,
      // not twice.
      bool rewrite = false;
      for (Citation& citation : citations) {
        // The notice names the record by what a citation shows of it; it changes documents
        // only when asked to.
        if (apply == 0 || citation.Author != author || citation.Year != year ||
            citation.IDText != idText)
          continue;
        citation.Author = newAuthor;
        citation.Year = newYear;
        citation.IDText = newIdText;
        rewrite = true;
      }
      if (rewrite) {
        field->Update(false, CStyledString(), true, citations);
        changed = true;
      }
    }
    // Only the active document is scanned again. Other changed documents hold the new data in
    // their fields but get no scan from this call.
    if (changed && word == active)
      (void)DoScanFormat(document.get(), document->GetLayoutSpec(), false, true);
  }
}

}  // namespace WT
