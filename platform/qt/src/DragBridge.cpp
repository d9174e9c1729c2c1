#include "platform/qt/src/DragBridge.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include "pf/ui/DraggingInfo.h"
#include "pf/ui/Screen.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"
#include "platform/qt/src/DragMimeData.h"
#include "platform/qt/src/ViewPainter.h"
#include "platform/qt/src/WindowCanvas.h"

namespace pf::qt {

namespace {

void acceptDrag(QDropEvent& e, DragOperation operation) {
  // Copy is all a drop here does; a drag that cannot be copied is not taken.
  if (operation == DragOperation::Copy && (e.possibleActions() & Qt::CopyAction)) {
    e.setDropAction(Qt::CopyAction);
    e.accept();
  } else {
    e.ignore();
  }
}

// The part of the canvas that shows the dragged rows in sight: the picture a drag of rows
// carries. Empty for another view.
QRect canvasRectOfDraggedRows(WindowCanvas& canvas, View& source) {
  auto* table = dynamic_cast<TableView*>(&source);
  Window* w = canvas.window();
  if (!table || !w || table->window() != w) return {};
  Rect visible = table->bounds();
  if (auto* clip = dynamic_cast<ClipView*>(table->superview()))
    visible = clip->documentVisibleRect();
  QRectF shown;
  for (long row : table->selectedRowIndexes()) {
    const Rect r = table->rectOfRow(row);
    const double top = std::max(r.minY(), visible.minY());
    const double bottom = std::min(r.maxY(), visible.maxY());
    if (bottom <= top) continue;
    shown |= ViewPainter::rectOnCanvas(*w, *table,
                                       Rect(visible.minX(), top, visible.width(), bottom - top));
  }
  return shown.toAlignedRect() & canvas.rect();
}

}  // namespace

void DragBridge::showOver(WindowCanvas* canvas) {
  // The toolkit's drag runs a loop of its own, where the display's flush does not run: the
  // canvases are drawn again from the model at once.
  if (over_ && over_ != canvas) over_->update();
  over_ = canvas;
  if (canvas) canvas->update();
}

std::optional<DraggingInfo> DragBridge::infoFor(WindowCanvas& canvas, const QMimeData* data,
                                                QPointF at, bool entering) {
  Window* w = canvas.window();
  if (!w || !data) return std::nullopt;
  DraggingInfo info;
  info.location = ViewPainter::toWindow(*w, at.x(), at.y());
  if (auto* ours = dynamic_cast<const DragMimeData*>(data)) {
    // A drag of ours: its own pasteboard and source, promises and all.
    info.pasteboard = Ref<Pasteboard>(&ours->pasteboard());
    info.source = ours->source();
    return info;
  }
  if (entering || !outside_ || outsideData_ != data) {
    outside_ = DragMimeData::pasteboardFromOutside(*data);
    outsideData_ = data;
  }
  info.pasteboard = outside_;
  return info;
}

void DragBridge::dragMoved(WindowCanvas& canvas, QDragMoveEvent& e) {
  const bool entering = e.type() == QEvent::DragEnter;
  std::optional<DraggingInfo> info = infoFor(canvas, e.mimeData(), e.position(), entering);
  Window* w = canvas.window();
  if (!info || !w) {
    e.ignore();
    return;
  }
  const DragOperation operation = dispatch_.draggingUpdated(*w, *info);
  // The canvas stands for a whole window of views: it takes the drag's entry wherever that
  // is, since the toolkit sends a widget that refused the entry none of the moves that
  // follow (a drag from the list, which refuses its own rows, would never reach the groups
  // pane beside it). Each move then answers for its own point.
  acceptDrag(e, entering ? DragOperation::Copy : operation);
  showOver(&canvas);
}

void DragBridge::dragLeft() {
  dispatch_.draggingExited(DraggingInfo{outside_, {}, {}});
  outside_ = nullptr;
  outsideData_ = nullptr;
  showOver(nullptr);
}

void DragBridge::dropped(WindowCanvas& canvas, QDropEvent& e) {
  std::optional<DraggingInfo> info = infoFor(canvas, e.mimeData(), e.position(), false);
  Window* w = canvas.window();
  outside_ = nullptr;
  outsideData_ = nullptr;
  if (!info || !w || !(e.possibleActions() & Qt::CopyAction)) {
    e.ignore();
    return;
  }
  Ref<Window> keep(w);
  acceptDrag(e,
             dispatch_.performDragOperation(*w, *info) ? DragOperation::Copy : DragOperation::None);
  showOver(&canvas);
  over_ = nullptr;
}

bool DragBridge::begin(WindowCanvas& canvas, View& source, Pasteboard& pasteboard, QPointF at) {
  if (dragging()) return false;
  source_ = Weak<Object>(&source);
  pasteboard_ = Ref<Pasteboard>(&pasteboard);
  startedAt_ = at;
  pending_ = true;
  // The toolkit's drag runs a loop of its own: started from the loop, never from inside
  // the model's handling of the mouse.
  QPointer<WindowCanvas> from(&canvas);
  QTimer::singleShot(0, &canvas, [this, from] { run(from); });
  return true;
}

void DragBridge::run(QPointer<WindowCanvas> canvas) {
  pending_ = false;
  Ref<Object> source = source_.lock();
  Ref<Pasteboard> pasteboard = std::move(pasteboard_);
  if (!canvas || !source || !pasteboard) {
    lastTaken_ = false;
    ++ended_;
    return;
  }
  running_ = true;
  auto* drag = new QDrag(canvas.data());
  drag->setMimeData(new DragMimeData(pasteboard, Weak<Object>(source.get())));
  lastPicture_ = QSize();
  if (auto* view = dynamic_cast<View*>(source.get())) {
    const QRect rows = canvasRectOfDraggedRows(*canvas, *view);
    if (!rows.isEmpty()) {
      drag->setPixmap(canvas->grab(rows));
      lastPicture_ = rows.size();
      // Held where the press was, within the picture.
      const QPoint at = startedAt_.toPoint() - rows.topLeft();
      drag->setHotSpot(QPoint(std::clamp(at.x(), 0, rows.width() - 1),
                              std::clamp(at.y(), 0, rows.height() - 1)));
    }
  }
  if (std::optional<ScriptedDrop> script = std::exchange(scripted_, std::nullopt)) {
    // The pointer as a person moves it: over the target, then released there. The drag's
    // own loop sees these events before any window does.
    QTimer::singleShot(50, [script] {
      QWidget* target = script->canvas.data();
      if (!target) return;
      const QPointF global = target->mapToGlobal(script->at);
      QCursor::setPos(global.toPoint());
      QMouseEvent move(QEvent::MouseMove, script->at, global, Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(target, &move);
      QMouseEvent release(QEvent::MouseButtonRelease, script->at, global, Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(target, &release);
    });
    // A script that did not end the drag must not leave it waiting for a person.
    QTimer::singleShot(3000, canvas.data(), [this, canvas] {
      if (!running_ || !canvas) return;
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(canvas.data(), &escape);
    });
  }
  const Qt::DropAction done = drag->exec(Qt::CopyAction, Qt::CopyAction);
  running_ = false;
  lastTaken_ = done == Qt::CopyAction;
  ++ended_;
  // The model's screen is y up.
  const QPoint at = QCursor::pos();
  const Point ended{double(at.x()), Screen::main().frame().height() - double(at.y())};
  DropDispatch::draggingEnded(source.get(), ended,
                              done == Qt::CopyAction ? DragOperation::Copy : DragOperation::None);
}

}  // namespace pf::qt
