/*
 * Loads a document on the first request for a path, hands the same object to later callers and
 * drops it when the last owner leaves. A revert swaps the document inside the entry and then calls
 * the owners, which may come back into the registry during that call. Owners are kept as raw
 * pointers, so each one has to close before it is destroyed.
 */
#include "app/pdfview/Window/PDFDocumentRegistry.h"

#include <algorithm>

namespace Refloom {

pf::Ref<OZPDFDocument> PDFDocumentRegistry::getPDFDoc_owner(const std::string& path,
                                                            PDFDocumentOwner* owner) {
  if (auto it = m_entries.find(path); it != m_entries.end()) {
    std::vector<PDFDocumentOwner*>& owners = it->second.owners;
    // Asking twice registers once, so a single close is enough. A null owner gets the shared
    // document without being counted.
    if (owner && std::find(owners.begin(), owners.end(), owner) == owners.end())
      owners.push_back(owner);
    return it->second.document;
  }
  pf::Ref<OZPDFDocument> document = OZPDFDocument::initWithURL(path);
  // Nobody to share it with: the caller alone holds it, and the registry stays as it was.
  if (!document || !owner) return document;
  m_entries.emplace(path, Entry{document, {owner}});
  return document;
}

void PDFDocumentRegistry::closePDFDoc_owner(const std::string& path, PDFDocumentOwner* owner) {
  auto it = m_entries.find(path);
  if (it == m_entries.end()) return;
  std::vector<PDFDocumentOwner*>& owners = it->second.owners;
  owners.erase(std::remove(owners.begin(), owners.end(), owner), owners.end());
  if (owners.empty()) m_entries.erase(it);
}

bool PDFDocumentRegistry::revertPDFDoc(const std::string& path) {
  auto it = m_entries.find(path);
  if (it == m_entries.end()) return false;
  pf::Ref<OZPDFDocument> fresh = OZPDFDocument::initWithURL(path);
  if (!fresh) return false;
  // Stored before any owner is called, so a lookup made during a reload already finds the new
  // document.
  it->second.document = fresh;
  // An owner may close itself while it reloads: walk a copy, and skip the ones gone.
  const std::vector<PDFDocumentOwner*> owners = it->second.owners;
  for (PDFDocumentOwner* owner : owners) {
    // Looked up again each round: if an owner's close removed the entry, the earlier iterator no
    // longer points at anything.
    auto now = m_entries.find(path);
    if (now == m_entries.end()) break;
    const std::vector<PDFDocumentOwner*>& current = now->second.owners;
    if (std::find(current.begin(), current.end(), owner) == current.end()) continue;
    owner->reloadPDFDocument(path, fresh);
  }
  return true;
}

OZPDFDocument* PDFDocumentRegistry::documentForPath(const std::string& path) const {
  auto it = m_entries.find(path);
  return it == m_entries.end() ? nullptr : it->second.document.get();
}

std::size_t PDFDocumentRegistry::numberOfOwners(const std::string& path) const {
  auto it = m_entries.find(path);
  return it == m_entries.end() ? 0 : it->second.owners.size();
}

}  // namespace Refloom
