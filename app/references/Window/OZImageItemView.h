#pragma once

#include <functional>
#include <string>
#include <utility>

#include "pf/String.h"
#include "pf/ui/View.h"

class CImageFieldHelper;
namespace pf {
class MenuItem;
class UndoManager;
}  // namespace pf

// The figure row's contents: the image whose key the figure field holds, as high as the
// image (the height it was made with when there is none). Delete empties the figure; Tab,
// Shift-Tab, Home and End move between rows. Every change of the key made through
// setImageKey with undoable set can be undone and redone with the window's undo manager.
class OZImageItemView : public pf::View {
 public:
  static constexpr const char* kBecameFirstResponder = "NSTextViewBecameFirstResponderNotification";
  static constexpr const char* kResignedFirstResponder =
      "NSTextViewResignedFirstResponderNotification";
  static constexpr const char16_t* kDeleteActionName = u"Delete";

  explicit OZImageItemView(pf::Rect frame = {});

  bool isFlipped() const override { return true; }
  bool acceptsFirstResponder() const override { return true; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  // The key shown; the old key, when there was one, counts as deleted for the helper.
  void setImageKey(const std::wstring& key, bool undoable);
  const std::wstring& imageKey() const { return m_strKey; }

  // The field's helper (not owned); it turns keys into files.
  void setFieldHelper(CImageFieldHelper* helper);
  CImageFieldHelper* fieldHelper() const { return m_pImageHelper; }
  bool getReadOnly() const { return m_bIsReadOnly; }
  void setReadOnly(bool readOnly) { m_bIsReadOnly = readOnly; }
  bool changed() const { return m_changed; }
  // Marking it changed tells the row (which marks the window edited).
  void setChanged(bool changed);
  void setChangeHandler(std::function<void()> handler) { m_onChanged = std::move(handler); }

  // Empties the figure, undoably, and marks it changed.
  void delete_(pf::Object* sender);
  void keyDown(const pf::Event& e) override;
  void mouseDown(const pf::Event& e) override;
  void openImage();

  // --- undo: the key before a change, registered on the view
  void logUndoState();
  void applyUndoState(const pf::String& key);
  void removeAllUndoActions();

  void sizeToFit() override;
  double cachedHeight() const { return m_cachedHeight; }

  bool validateMenuItem(pf::MenuItem& item);
  const pf::MethodTable& methods() const override;

 private:
  pf::UndoManager* undoManagerOfView() const;
  void cacheImageHeight();
  void postNotice(const char* name);

  bool m_changed = false;
  bool m_bIsReadOnly = false;
  double m_defaultHeight;
  double m_cachedHeight;
  std::wstring m_strKey;
  CImageFieldHelper* m_pImageHelper = nullptr;
  std::function<void()> m_onChanged;
};
