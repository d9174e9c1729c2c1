#pragma once

#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Responder.h"

namespace pf {

class Window;
class Document;

// Manages one window, usually built by a nib with the controller as owner. It keeps the
// window and the nib's objects; a document keeps its window controllers.
class WindowController : public Responder {
 public:
  // A controller whose window comes from the nib of that name (owner: the controller,
  // unless another is given; the owner must outlive the load).
  explicit WindowController(std::string windowNibName = {}, Object* owner = nullptr);
  // A controller of a window made in code.
  explicit WindowController(const Ref<Window>& window);
  ~WindowController() override;

  const std::string& windowNibName() const { return nibName_; }
  // The window, loading the nib on first use; null when it does not load.
  Window* window();
  void setWindow(const Ref<Window>& window);
  bool isWindowLoaded() const { return static_cast<bool>(window_); }
  // Loads the nib; the builder sets the window with setWindow.
  virtual void loadWindow();
  virtual void windowWillLoad() {}
  virtual void windowDidLoad() {}

  Document* document() const;
  void setDocument(Document* document);
  // Whether closing the window closes the document too (it does anyway for the
  // document's last window).
  bool shouldCloseDocument() const { return shouldCloseDocument_; }
  void setShouldCloseDocument(bool b) { shouldCloseDocument_ = b; }
  virtual String windowTitleForDocumentDisplayName(const String& displayName) {
    return displayName;
  }
  void synchronizeWindowTitleWithDocumentName();

  // Shows the window, making it key when it can be.
  virtual void showWindow(Object* sender = nullptr);
  void close();

  const std::vector<Ref<Object>>& nibObjects() const { return nibObjects_; }

  const MethodTable& methods() const override;
  static const MethodTable& classMethods();

 private:
  friend class Window;
  void windowDidClose(Window& w);

  std::string nibName_;
  Weak<Object> owner_;
  bool ownerIsSelf_ = true;
  bool loadTried_ = false;
  Ref<Window> window_;
  Weak<Document> document_;
  bool shouldCloseDocument_ = false;
  std::vector<Ref<Object>> nibObjects_;
};

}  // namespace pf
