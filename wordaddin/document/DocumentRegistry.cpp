// The registry of document models: one per open document, found for the active document,
// by name or by the word processor's object, and dropped when its document closes.

#include <map>

#include "formats/link/WTServer.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/Window.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/CTrackActiveDocument.h"
#include "wordaddin/document/WTDocumentImp.h"

namespace WT {

namespace {

// The key is the bare address of the word processor's object, so an entry stays until
// OnDocumentChange finds that object invalid or OnAppQuit clears the map.
struct DocumentRegistry {
  std::map<const pf::word::Document*, Ovalith::CBasePtr<IDocument>> models;
  CTrackActiveDocument tracker;
  bool keysBound = false;
};

DocumentRegistry& Registry() {
  static DocumentRegistry registry;
  return registry;
}

// Makes the model on the first request and returns the same one afterwards, so callers share the
// settings it caches. The document must not be null; the callers check that first.
Ovalith::CBasePtr<IDocument> ModelOf(const pf::word::DocumentPtr& document) {
  auto& models = Registry().models;
  auto found = models.find(document.get());
  if (found == models.end())
    found = models.emplace(document.get(), WTDocumentImp::Make(document)).first;
  return found->second;
}

}  // namespace

bool CTrackActiveDocument::HasChanged() {
  // Null counts as a value here: going from a document to none is a change, while a first look
  // that finds none is not.
  const pf::word::Document* active = IDocument::GetActiveWordDocument().get();
  if (active == m_active) return false;
  m_active = active;
  return true;
}

pf::word::DocumentPtr IDocument::GetActiveWordDocument() {
  pf::word::DocumentPtr document = WordApp().activeDocumentOrNull();
  // A document without a window does not count as active.
  if (!document || !document->activeWindow()) return nullptr;
  return document;
}

Ovalith::CBasePtr<IDocument> IDocument::GetActiveDocument() {
  pf::word::DocumentPtr document = GetActiveWordDocument();
  if (!document) return nullptr;
  return ModelOf(document);
}

Ovalith::CBasePtr<IDocument> IDocument::GetDocument(const CString& name) {
  return ModelOf(pf::word::com::required(WordApp().document(ToWord(name.View()))));
}

Ovalith::CBasePtr<IDocument> IDocument::GetDocument(const pf::word::DocumentPtr& document) {
  return ModelOf(pf::word::com::required(document));
}

void IDocument::OnAppQuit() {
  Registry().models.clear();
}

// The sweep and the steps after it run only when the active document has changed.
void IDocument::OnDocumentChange() {
  DocumentRegistry& registry = Registry();
  if (!registry.tracker.HasChanged()) return;
  for (auto it = registry.models.begin(); it != registry.models.end();) {
    if (WordApp().isObjectValid(it->first)) {
      ++it;
      continue;
    }
    // The id comes from the model, so the sink is told before erase drops the entry.
    if (auto sink = IServerSinkImp::GetActiveInstance())
      sink->OnDocumentClosed(it->second->GetDocID());
    it = registry.models.erase(it);
  }
  if (gAddinState != nullptr) {
    // May add a model for the newly active document, after those of closed documents are gone.
    auto active = GetActiveDocument();
    if (active && active->NeedsBackgroundTask())
      gAddinState->ResumeBackgroundTasks();
    else
      gAddinState->SuspendBackgroundTasks();
  }
  // Command keys are bound once per session, at the first change of document.
  if (!registry.keysBound) {
    BindCommandKeys();
    registry.keysBound = true;
  }
}

}  // namespace WT
