#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Url.h"
#include "pf/ui/Responder.h"

namespace pf {

class WindowController;
class Window;

// A document: a file of some type, its window controllers, and its edited state. The
// document controller keeps the open documents; a document keeps its window controllers.
// A subclass reads its file and makes its windows.
class Document : public Responder {
 public:
  Document();
  ~Document() override;

  const std::optional<Url>& fileURL() const { return fileURL_; }
  void setFileURL(const std::optional<Url>& url);
  // The file's path (empty for an untitled document), and the same set from a path.
  String fileName() const;
  void setFileName(const String& path);
  const std::string& fileType() const { return fileType_; }
  void setFileType(std::string type) { fileType_ = std::move(type); }

  // The name shown in titles and menus: the one set, else the file's name, else
  // "Untitled".
  virtual String displayName() const;
  void setDisplayName(const String& name) { displayName_ = name; }

  // Reading: by URL, which by default reads the file by path. The base class reads no
  // files: a subclass overrides one of them.
  virtual bool readFromURL_ofType_error(const Url& url, const std::string& type,
                                        std::string* error);
  virtual bool readFromFile_ofType(const String& path, const std::string& type);
  // Sets the file, type and contents; false with the reason when the file is not read.
  bool initWithContentsOfURL_ofType_error(const Url& url, const std::string& type,
                                          std::string* error);

  // Windows: the default makes one controller for windowNibName() when there is one.
  virtual std::string windowNibName() const { return {}; }
  virtual void makeWindowControllers();
  virtual void windowControllerDidLoadNib(WindowController& wc) {}
  const std::vector<Ref<WindowController>>& windowControllers() const { return controllers_; }
  void addWindowController(const Ref<WindowController>& wc);
  void removeWindowController(WindowController* wc);
  void showWindows();
  // The window of the first controller, for sheets.
  Window* windowForSheet() const;

  bool isDocumentEdited() const { return edited_; }
  void setDocumentEdited(bool edited);

  // Closes the windows and leaves the document controller.
  virtual void close();

 private:
  std::optional<Url> fileURL_;
  std::string fileType_;
  String displayName_;
  std::vector<Ref<WindowController>> controllers_;
  bool edited_ = false;
  bool closing_ = false;
};

}  // namespace pf
