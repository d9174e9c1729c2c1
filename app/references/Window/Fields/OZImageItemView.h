#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Image.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"

class CImageFieldHelper;
class CStyledString;
namespace pf {
class GraphicsContext;
class Pasteboard;
class UndoManager;
}  // namespace pf

// The figure row's contents: the image whose key the figure field holds, as high as the
// image (the height it was made with when there is none). Delete empties the figure; Tab,
// Shift-Tab, Home and End move between rows; an image file dropped or pasted becomes the
// figure. Every change of the key made through setImageKey_isUndoable with undoable set can be
// undone and redone with the window's undo manager.
class OZImageItemView : public pf::View {
 public:
  static constexpr const char* kBecameFirstResponder = "NSTextViewBecameFirstResponderNotification";
  static constexpr const char* kResignedFirstResponder =
      "NSTextViewResignedFirstResponderNotification";
  static constexpr const char16_t* kDeleteActionName = u"Delete";
  static constexpr const char16_t* kPasteActionName = u"Paste";

  explicit OZImageItemView(pf::Rect frame = {});

  bool isFlipped() const override { return true; }
  bool acceptsFirstResponder() const override { return true; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  // The key shown; the old key, when there was one, counts as deleted for the helper.
  void setImageKey_isUndoable(const std::wstring& key, bool undoable);
  const std::wstring& imageKey() const { return m_strKey; }
  // The key as the field's value: one plain run.
  void getImageKey(CStyledString& value) const;

  // The field's helper (not owned); it turns keys into files.
  void setFieldHelper(CImageFieldHelper* helper);
  CImageFieldHelper* fieldHelper() const { return m_pImageHelper; }
  bool getReadOnly() const { return m_bIsReadOnly; }
  void setReadOnly(bool readOnly) { m_bIsReadOnly = readOnly; }
  bool changed() const { return m_changed; }
  // Marking it changed tells the row (which marks the window edited).
  void setChanged(bool changed);
  void setChangeHandler(std::function<void()> handler) { m_onChanged = std::move(handler); }

  // The paths of the files a pasteboard names, in order (none without file names).
  static std::vector<std::wstring> filesOnPasteboard(pf::Pasteboard& pasteboard);
  // The one image file the pasteboard names becomes the figure, undoably, and the view
  // counts as changed. Several files, a file that is no image, a replacement the user
  // declines or a read-only view leave everything as it was (false).
  bool insertImageFromPasteboard(pf::Pasteboard& pasteboard);
  // Whether a pasteboard names exactly one file.
  static bool PasteboardContainsSingleFile(pf::Pasteboard* pasteboard);
  // The file the user gives in the insert-object dialog becomes the figure, undoably, after
  // the user agreed to replace a figure shown; false when nothing changed.
  bool insertImage();
  // Whether count files may go in: one goes into an empty figure, or replaces the figure
  // when the user says so; several are refused with a message.
  bool canAcceptImages(std::size_t count);
  void paste(pf::Object* sender);
  void pasteAsPlainText(pf::Object* sender);

  // Empties the figure, undoably, and marks it changed; not when read-only.
  void delete_(pf::Object* sender);
  void keyDown(const pf::Event& e) override;
  void mouseDown(const pf::Event& e) override;
  // The name label is part of the view: clicks on it are the view's.
  pf::View* hitTest(pf::Point p) override;
  void openImage();

  // --- undo: the key before a change, registered on the view
  void logUndoState();
  void applyUndoState(const pf::String& key);
  void removeAllUndoActions();

  void sizeToFit() override;
  double cachedHeight() const { return m_cachedHeight; }
  // The image scaled into the bounds with its proportions kept, never above its own size;
  // a stored file that reads as no image shows its name instead (the name label).
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
  static pf::Rect imageRectInBounds(pf::Size image, pf::Rect bounds);
  const pf::TextField* nameLabel() const { return m_nameLabel.get(); }

  // The context menu: the row's items (figure, attachments, links), made on first use.
  pf::Menu& menu();
  pf::Ref<pf::Menu> menuForEvent(const pf::Event& e) override;

  bool validateMenuItem(pf::MenuItem& item);
  const pf::MethodTable& methods() const override;

 private:
  pf::UndoManager* undoManagerOfView() const;
  // The figure's stored file as an image that reads (guarded by the image header reader),
  // or null; path gets the stored file's path when the key names one.
  pf::Ref<pf::Image> loadImage(std::wstring& path) const;
  void cacheImageHeight();
  void showNameOf(const std::wstring& path, bool isImage);
  void postNotice(const char* name);

  bool m_changed = false;
  bool m_bIsReadOnly = false;
  double m_defaultHeight;
  double m_cachedHeight;
  std::wstring m_strKey;
  CImageFieldHelper* m_pImageHelper = nullptr;
  std::function<void()> m_onChanged;
  pf::Ref<pf::Menu> customMenu;
  pf::Ref<pf::TextField> m_nameLabel;
};
