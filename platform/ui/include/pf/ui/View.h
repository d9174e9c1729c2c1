#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/Responder.h"

namespace pf {

class GraphicsContext;
class Window;
class ViewController;
class Menu;

// A rectangle in a window's view tree. A view keeps its subviews (strongly) and knows
// its superview, window and view controller weakly. Frame is in the superview's
// coordinates, bounds in the view's own.
class View : public Responder {
 public:
  // Posted with the view as object after its frame changed, when the view asks for it.
  static constexpr const char* FrameDidChangeNotification = "NSViewFrameDidChangeNotification";
  // Posted with the view as object after its bounds origin moved (a clip view scrolled), when
  // the view asks for it.
  static constexpr const char* BoundsDidChangeNotification = "NSViewBoundsDidChangeNotification";

  // Autoresizing bits.
  enum AutoresizingMask : unsigned {
    NotSizable = 0,
    MinXMargin = 1,
    WidthSizable = 2,
    MaxXMargin = 4,
    MinYMargin = 8,
    HeightSizable = 16,
    MaxYMargin = 32,
  };

  explicit View(Rect frame = {});
  ~View() override;

  const Rect& frame() const { return frame_; }
  // A change of size resizes the subviews by their autoresizing masks (when the view
  // autoresizes them), then the frame-change notice goes out (when the view posts it).
  void setFrame(const Rect& frame);
  bool postsFrameChangedNotifications() const { return postsFrameChanges_; }
  void setPostsFrameChangedNotifications(bool b) { postsFrameChanges_ = b; }
  bool postsBoundsChangedNotifications() const { return postsBoundsChanges_; }
  void setPostsBoundsChangedNotifications(bool b) { postsBoundsChanges_ = b; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool b) { autoresizesSubviews_ = b; }
  // Each subview's resizeWithOldSuperviewSize.
  virtual void resizeSubviewsWithOldSize(Size oldSize);
  // Applies the autoresizing mask: per axis the superview's change is shared by the
  // flexible parts in proportion to their sizes (equally when all are zero), none below zero.
  virtual void resizeWithOldSuperviewSize(Size oldSize);
  // Fits the view to its contents; nothing by default.
  virtual void sizeToFit() {}
  // The end of a live resize of the window; subclasses re-lay out.
  virtual void viewDidEndLiveResize() {}
  // The nearest ancestor (not this view) of class T, or null.
  template <class T>
  T* enclosing() const {
    for (View* v = superview(); v; v = v->superview())
      if (auto* t = dynamic_cast<T*>(v)) return t;
    return nullptr;
  }

  // The key-view loop: the view Tab moves to (weak).
  View* nextKeyView() const { return nextKeyView_.get(); }
  void setNextKeyView(View* v) { nextKeyView_ = Weak<View>(v); }
  void setFrameOrigin(Point origin) { setFrame(Rect(origin, frame_.size)); }
  void setFrameSize(Size size) { setFrame(Rect(frame_.origin, size)); }
  Rect bounds() const { return Rect(boundsOrigin_, frame_.size); }
  void setBoundsOrigin(Point origin);
  virtual bool isFlipped() const { return false; }
  // What the view draws of its own, in its coordinates (flipped as it is), recorded in the
  // context; a renderer replays it under the subviews. Nothing by default.
  virtual void drawRect(GraphicsContext& context, const Rect& dirty) {}

  View* superview() const { return superview_.get(); }
  const std::vector<Ref<View>>& subviews() const { return subviews_; }
  // Adds on top of the existing subviews, taking the view from its old superview.
  void addSubview(const Ref<View>& view);
  void addSubviews(std::initializer_list<Ref<View>> views);
  void removeFromSuperview();
  bool isDescendantOf(const View& ancestor) const;
  // The window of the tree the view is in, or null.
  Window* window() const { return window_.get(); }

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  bool isHiddenOrHasHiddenAncestor() const;

  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  // The first view of this tree (this one included, depth first) with that tag.
  View* viewWithTag(long tag);
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string id) { identifier_ = std::move(id); }
  // The help text shown while the pointer rests on the view; empty for none.
  const std::u16string& toolTip() const { return toolTip_; }
  void setToolTip(std::u16string text) { toolTip_ = std::move(text); }
  // Rectangles of the view (its own coordinates) with help texts of their own, for a view
  // that draws many things; an owner and an object let whoever added one find it again.
  struct ToolTipRect {
    long tag = 0;
    Rect rect;
    std::u16string text;
    Weak<Object> owner;
    Ref<Object> userData;
  };
  // Adds a rectangle on top of the others; answers its tag (never 0).
  long addToolTipRect(const Rect& rect, std::u16string text, Object* owner,
                      Ref<Object> userData = {});
  void removeToolTip(long tag);
  const std::vector<ToolTipRect>& toolTipRects() const { return toolTipRects_; }
  // The help text at a point of the view: the topmost rectangle holding it, else the
  // view's own text; null when there is none.
  virtual const std::u16string* toolTipAtPoint(Point p) const;

  // Autoresizing bits (1 min-X margin, 2 width, 4 max-X margin, 8 min-Y margin, 16 height,
  // 32 max-Y margin); kept for the geometry rules and the renderer.
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }

  bool needsDisplay() const { return needsDisplay_; }
  void setNeedsDisplay(bool needs);

  // A point of this view in the coordinates of another view of the same window (the
  // window's base coordinates when to is null), and back.
  Point convertPointTo(Point p, const View* to) const;
  Point convertPointFrom(Point p, const View* from) const;
  // convertPointTo(p, nullptr) with the chain of views read once, for many points (a table's
  // cells) while no view of the chain moves: each point lands exactly where that puts it.
  class PathToBase {
   public:
    explicit PathToBase(const View& v);
    Point operator()(Point p) const;

   private:
    friend class View;
    // A view's place in its superview: what toSuperview reads of the two.
    struct Step {
      double frameX, frameY, frameHeight, boundsX, boundsY;
      bool sameFlip;
      Point up(Point p) const;
    };
    static Step stepOf(const View& v);
    std::vector<Step> steps_;
  };
  // The deepest visible view under p (in the superview's coordinates), or null.
  virtual View* hitTest(Point p);

  // The context menu for a right click (null: none, the click goes on up the chain).
  virtual Ref<Menu> menuForEvent(const Event& e);
  // Pops up the context menu when there is one, else passes the click on.
  void rightMouseDown(const Event& e) override;

  ViewController* viewController() const;
  // A view's next responder is its view controller when it has one, else its superview;
  // a window's content view answers the window.
  Responder* nextResponder() const override;

  // Calls fn on this view and every descendant, depth first, in subview order.
  void visit(const std::function<void(View&)>& fn);

 protected:
  virtual void viewWillMoveToWindow(Window* window) {}
  virtual void viewDidMoveToWindow() {}
  virtual void viewDidMoveToSuperview() {}
  // A subview's frame changed (its superview keeps what depends on it up to date).
  virtual void subviewFrameDidChange(View& subview) {}

 private:
  friend class Window;
  friend class ViewController;
  void moveToWindow(Window* window);
  Point toSuperview(Point p) const;
  Point fromSuperview(Point p) const;

  Rect frame_;
  Point boundsOrigin_;
  Weak<View> superview_;
  Weak<Window> window_;
  Weak<ViewController> viewController_;
  bool contentOfWindow_ = false;
  std::vector<Ref<View>> subviews_;
  bool hidden_ = false;
  long tag_ = 0;
  std::string identifier_;
  std::u16string toolTip_;
  std::vector<ToolTipRect> toolTipRects_;
  long lastToolTipTag_ = 0;
  unsigned autoresizingMask_ = 0;
  bool needsDisplay_ = false;
  bool postsFrameChanges_ = false;
  bool postsBoundsChanges_ = false;
  bool autoresizesSubviews_ = true;
  Weak<View> nextKeyView_;
};

}  // namespace pf
