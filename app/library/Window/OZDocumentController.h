#pragma once

#include <string>
#include <vector>

#include "pf/ui/DocumentController.h"

// The application's document controller. Until launch has finished it only records the
// files it is asked to open (answering a placeholder document) and makes no windows;
// openDeferredDocuments opens them afterwards. Libraries open as library documents.
class OZDocumentController : public pf::DocumentController {
 public:
  OZDocumentController();
  ~OZDocumentController() override;

  pf::Ref<pf::Document> openDocumentWithContentsOfFile_display(const pf::String& path,
                                                               bool display) override;
  bool shouldCreateUI() const override;
  pf::Ref<pf::Document> reopenDocumentForURL_withContentsOfURL_error(const pf::Url& url,
                                                                     const pf::Url& contentsURL,
                                                                     std::string* error) override;
  // Library files only, whatever types are asked for.
  long runModalOpenPanel_forTypes(pf::OpenPanel& panel,
                                  const std::vector<std::string>& types) override;

  // Opens, with display, every path asked for before launch had finished, in order.
  void openDeferredDocuments();
  // The open documents that are library documents.
  std::vector<pf::Document*> libraryDocuments() const;
  const std::vector<pf::String>& deferredPaths() const { return m_librariesBeforeLaunchIsDone; }

  // The extension test ignores case; a file's type code 'OZDB' counts too.
  static bool isLibrary(const pf::String& path);

 private:
  std::vector<pf::String> m_librariesBeforeLaunchIsDone;
};
