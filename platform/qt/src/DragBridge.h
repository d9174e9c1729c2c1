#pragma once

#include <QPointF>
#include <QPointer>
#include <QSize>

#include <functional>
#include <optional>

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/DropDispatch.h"
#include "pf/ui/Pasteboard.h"

class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QWidget;

namespace pf {
class View;
class Window;
struct Event;
}  // namespace pf

namespace pf::qt {

class WindowCanvas;

// Drag and drop between the toolkit and the model. Drags over a window's canvas go to the
// model's drop dispatch, with the model's drag pasteboard: the drag's own when it is one
// of ours, else the toolkit's data read into it; the answer at each move accepts or ignores
// that move (the entry into a canvas is always taken, so that its moves keep coming).
// A drag a view of ours starts runs as the toolkit's drag on the loop's next turn, with
// the pasteboard's types as its data; its source hears how it ended.
class DragBridge {
 public:
  // Where a scripted drag is released: a window's canvas and a point of it (y down).
  struct ScriptedDrop {
    QPointer<QWidget> canvas;
    QPointF at;
  };

  DragBridge() = default;
  DragBridge(const DragBridge&) = delete;
  DragBridge& operator=(const DragBridge&) = delete;

  // The canvas's drag events (enter and move alike, leave, drop).
  void dragMoved(WindowCanvas& canvas, QDragMoveEvent& e);
  void dragLeft();
  void dropped(WindowCanvas& canvas, QDropEvent& e);

  // A view of the window shown on canvas started a drag of the pasteboard with the mouse at
  // that point of the canvas.
  bool begin(WindowCanvas& canvas, View& source, Pasteboard& pasteboard, QPointF at);
  // Whether a drag of ours is waiting to start or running; how many ended, and whether
  // the last one was taken.
  bool dragging() const { return pending_ || running_; }
  long dragsEnded() const { return ended_; }
  bool lastDragTaken() const { return lastTaken_; }
  // The size of the picture the last drag of ours carried; empty when it carried none.
  QSize lastPictureSize() const { return lastPicture_; }
  // The next drag of ours moves to that point and is released there, as a person would.
  // (A drag still running a few seconds later is cancelled, as with Escape.)
  void scriptNextDrop(std::optional<ScriptedDrop> drop) { scripted_ = std::move(drop); }

 private:
  // The model's view of the toolkit's drag at a point of the canvas, or nothing when the
  // canvas shows no window.
  std::optional<DraggingInfo> infoFor(WindowCanvas& canvas, const QMimeData* data, QPointF at,
                                      bool entering);
  void run(QPointer<WindowCanvas> canvas);
  // Redraws the canvas under the drag, and the one it left, to show where a drop lands.
  void showOver(WindowCanvas* canvas);

  DropDispatch dispatch_;
  // The pasteboard read from another program's drag, for the drag's whole crossing.
  Ref<Pasteboard> outside_;
  const QMimeData* outsideData_ = nullptr;
  // The drag of ours waiting for the loop's next turn.
  Weak<Object> source_;
  Ref<Pasteboard> pasteboard_;
  QPointF startedAt_;
  QSize lastPicture_;
  QPointer<WindowCanvas> over_;
  bool pending_ = false;
  bool running_ = false;
  long ended_ = 0;
  bool lastTaken_ = false;
  std::optional<ScriptedDrop> scripted_;
};

}  // namespace pf::qt
