#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Url.h"
#include "pf/ui/Document.h"
#include "pf/ui/Responder.h"

namespace pf {

class OpenPanel;

// A kind of document the application opens: its name, the file extensions and
// four-character type codes that mark its files, and how to make one.
struct DocumentType {
  enum class Role { Editor, Viewer, None };

  std::string name;
  std::vector<std::string> extensions;  // without the dot; compared without regard to case
  std::vector<std::string> typeCodes;   // four characters ("OZDB")
  std::function<Ref<Document>()> make;  // null: a type the application doesn't open
  Role role = Role::Editor;
};

// The application's one document controller: it opens files as documents (each file
// once), keeps the open documents and the list of recently opened files, and runs the open
// panel. A subclass installed before first use (install) routes files its own way.
//
// The URL and the path forms of opening meet in openDocumentWithContentsOfFile_display:
// a subclass that overrides it sees every open; its own call of the base version opens.
class DocumentController : public Responder {
 public:
  // Where the recent list is kept in the user defaults: an array of file URLs, most
  // recent first.
  static const std::string RecentDocumentsKey;

  static DocumentController& shared();
  static DocumentController* sharedIfAny();
  // Makes dc the current runtime's document controller; false when one exists already.
  [[nodiscard]] static bool install(const Ref<DocumentController>& dc);

  DocumentController();
  ~DocumentController() override;

  // --- types
  void registerDocumentType(DocumentType type);
  const std::vector<DocumentType>& documentTypes() const { return types_; }
  // The first type with a maker.
  std::string defaultType() const;
  // The type whose extensions or type codes (with or without single quotes) include s;
  // empty when none does.
  virtual std::string typeFromFileExtension(const std::string& s);
  virtual std::vector<std::string> fileExtensionsFromType(const std::string& type);
  // By the file's extension, then by its type code; empty with the reason when unknown.
  virtual std::string typeForContentsOfURL_error(const Url& url, std::string* error);

  // --- opening
  [[nodiscard]] virtual Ref<Document> openDocumentWithContentsOfFile_display(const String& path,
                                                                             bool display);
  [[nodiscard]] virtual Ref<Document> openDocumentWithContentsOfURL_display_error(
      const Url& url, bool display, std::string* error);
  [[nodiscard]] virtual Ref<Document> makeDocumentWithContentsOfURL_ofType_error(
      const Url& url, const std::string& type, std::string* error);
  [[nodiscard]] virtual Ref<Document> makeUntitledDocumentOfType_error(const std::string& type,
                                                                       std::string* error);
  // Whether opening a document makes its windows.
  virtual bool shouldCreateUI() const { return true; }
  // Restoring a document at launch; by default it opens the file again.
  [[nodiscard]] virtual Ref<Document> reopenDocumentForURL_withContentsOfURL_error(
      const Url& url, const Url& contentsURL, std::string* error);

  // --- actions
  // Runs the open panel and opens what is chosen.
  virtual void openDocument(Object* sender);
  virtual void newDocument(Object* sender);
  std::vector<Url> URLsFromRunningOpenPanel();
  // Runs the panel with these types; answers its response (1 OK, 0 Cancel).
  virtual long runModalOpenPanel_forTypes(OpenPanel& panel, const std::vector<std::string>& types);

  // --- open documents
  const std::vector<Ref<Document>>& documents() const { return documents_; }
  // Front to back by their windows; documents without a visible window come last.
  std::vector<Document*> orderedDocuments() const;
  virtual void addDocument(const Ref<Document>& document);
  virtual void removeDocument(Document* document);
  Document* documentForURL(const Url& url) const;
  Document* documentForFileName(const String& path) const;
  // The document of the main window, if any.
  Document* currentDocument() const;

  // --- recent documents (kept in the user defaults)
  std::vector<Url> recentDocumentURLs() const;
  virtual void noteNewRecentDocument(Document& document);
  void noteNewRecentDocumentURL(const Url& url);
  void clearRecentDocuments(Object* sender = nullptr);
  long maximumRecentDocumentCount() const { return maxRecent_; }
  void setMaximumRecentDocumentCount(long n);

  // --- errors
  // The message to show for an error; a subclass may change it (empty: show nothing).
  virtual std::string willPresentError(const std::string& error) { return error; }
  // Shows an error in an alert.
  void presentError(const std::string& error);

  const MethodTable& methods() const override;
  static const MethodTable& classMethods();

 private:
  Ref<Document> openCore(const Url& url, bool display, std::string* error);
  void saveRecent(const std::vector<std::string>& urls) const;

  std::vector<DocumentType> types_;
  std::vector<Ref<Document>> documents_;
  long maxRecent_ = 10;
  long untitledCount_ = 0;
  std::string lastOpenError_;
};

}  // namespace pf
