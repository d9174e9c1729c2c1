#pragma once

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"

// One row of a tiled field column: a title above a contents view (a text view by default)
// that grows and shrinks with its text. The row is selected while its contents view is the
// window's first responder; the column marks the row that last had the focus as its
// inactive selection.
//
// Rows are made with create<T>(frame), which calls the overridable initWithFrame() once the
// object is complete, so a subclass's makeContentViewWithFrame is the one used.
class TitledTextView : public pf::View {
 public:
  static constexpr const char* kFieldBecameFirstResponder = "fieldBecameFirstResponder";
  static constexpr const char* kFieldResignedFirstResponder = "fieldResignedFirstResponder";
  static constexpr double kInset = 6.0;
  static constexpr double kTitleGap = 1.0;
  static constexpr double kFocusRingInset = 3.0;
  static constexpr double kNonTextTitleOffset = 5.0;

  explicit TitledTextView(pf::Rect frame = {});
  ~TitledTextView() override;

  template <class T = TitledTextView>
  static pf::Ref<T> create(pf::Rect frame) {
    auto row = pf::make<T>(frame);
    row->initWithFrame();
    return row;
  }
  virtual void initWithFrame();
  virtual pf::Ref<pf::View> makeContentViewWithFrame(pf::Rect frame);

  bool isFlipped() const override { return true; }
  pf::View* contentsView() const { return m_contentsView.get(); }
  // The contents view when it is a text view, else null.
  pf::TextView* textContents() const;

  void setTitle(const pf::String& title);
  virtual void setAttributedTitle(const pf::AttributedString& title);
  pf::String getTitle() const { return m_title->string(); }
  const pf::Ref<pf::AttributedString>& getAttributedTitle() const { return m_title; }
  // The drawn height of the title, 0 when it is empty.
  double titleHeight() const;
  // Where the title is drawn: above the first character of the text.
  pf::Point titleOrigin() const;
  // The title, at its origin, in the width left of the row.
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;

  virtual void setAttributedContents(const pf::AttributedString& contents);
  // The contents view's text storage, or null when it is no text view.
  virtual pf::AttributedString* getAttributedContents() const;

  // Places the contents view under the title, fits it to its text and takes its height.
  virtual void adjustContentsFrame();
  virtual void subviewResized();
  virtual void subviewBecameFR();
  virtual void subviewResignedFR();

  virtual bool isSelected() const { return m_subviewIsFirstResponder; }
  virtual void select();
  virtual void selectAndHighlight();
  bool inactiveSelected() const { return m_inactiveSelected; }
  void inactiveSelect(bool b) { m_inactiveSelected = b; }
  virtual void setReadOnly(bool readOnly);
  pf::Point inset() const { return m_inset; }
  // Run first by initWithFrame: a row kind with other margins sets them here.
  virtual void setInset() { m_inset = pf::Point{kInset, kInset}; }

  void mouseDown(const pf::Event& e) override;
  void rightMouseDown(const pf::Event& e) override;

  // Edit commands go to the contents view.
  void cut(pf::Object* sender) { forward("cut:", sender); }
  void copy(pf::Object* sender) { forward("copy:", sender); }
  void delete_(pf::Object* sender) { forward("delete:", sender); }
  void pasteAsPlainText(pf::Object* sender) { forward("pasteAsPlainText:", sender); }
  const pf::MethodTable& methods() const override;

 protected:
  void viewDidMoveToSuperview() override;
  void setInsetPoint(pf::Point inset) { m_inset = inset; }
  void setSubviewIsFirstResponder(bool b) { m_subviewIsFirstResponder = b; }
  // Fits a contents view to its text with horizontal resizing off and vertical on.
  void fitContentsView();

 private:
  void forward(const char* action, pf::Object* sender);
  void observeContents();

  pf::Ref<pf::View> m_contentsView;
  pf::Ref<pf::AttributedString> m_title;
  bool m_subviewIsFirstResponder = false;
  bool m_inactiveSelected = false;
  pf::Point m_inset{kInset, kInset};
};
