// Drag and drop on the display: drags the model starts run as the toolkit's, and drags
// from other programs, delivered as the toolkit delivers them.
#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "pf/Event.h"
#include "pf/qt/Display.h"
#include "pf/ui/TableView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"
#include "platform/qt/src/DisplayImpl.h"
#include "platform/qt/src/DragBridge.h"
#include "platform/qt/src/WindowCanvas.h"
#include "platform/qt/src/WindowHost.h"

namespace pf::qt {

namespace {

QPointF canvasPointOf(const Window& window, Point point) {
  const Rect content = window.contentRectForFrameRect(window.frame());
  return QPointF(point.x, content.height() - point.y);
}

}  // namespace

bool Display::Impl::beginDraggingSession(View& source, Pasteboard& pasteboard, const Event& e) {
  Window* w = source.window();
  WindowHost* h = w ? hostOf(*w) : nullptr;
  return h && drops->begin(h->canvas(), source, pasteboard, canvasPointOf(*w, Point{e.x, e.y}));
}

bool Display::dropFromOutside(const Window& window, Point point,
                              const std::vector<std::string>& files, const std::string& text) {
  processEvents();
  WindowHost* h = impl_->hostOf(window);
  if (!h) return false;
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& file : files)
    urls << QUrl::fromLocalFile(QString::fromStdString(file));
  if (!urls.isEmpty()) data.setUrls(urls);
  if (!text.empty()) data.setText(QString::fromStdString(text));
  const QPointF at = canvasPointOf(window, point);
  // A file manager offers to copy, move or link; the toolkit proposes the copy.
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  WindowCanvas& canvas = h->canvas();
  QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&canvas, &enter);
  if (!enter.isAccepted()) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(&canvas, &leave);
    return false;
  }
  QDragMoveEvent move(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&canvas, &move);
  QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&canvas, &drop);
  return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

bool Display::dragBetween(const Window& from, Point at, const Window& to, Point drop,
                          double seconds) {
  processEvents();
  WindowHost* source = impl_->hostOf(from);
  WindowHost* target = impl_->hostOf(to);
  if (!source || !target) return false;
  DragBridge& drops = *impl_->drops;
  drops.scriptNextDrop(DragBridge::ScriptedDrop{&target->canvas(), canvasPointOf(to, drop)});
  // The press and a move past the drag distance, as the mouse gives them. The pointer
  // itself is there too: the toolkit's drag starts where the pointer is.
  WindowCanvas& canvas = source->canvas();
  const QPointF a = canvasPointOf(from, at);
  const QPointF moved = a + QPointF(0, 2 * TableView::kDragDistance);
  QCursor::setPos(canvas.mapToGlobal(moved).toPoint());
  QMouseEvent press(QEvent::MouseButtonPress, a, canvas.mapToGlobal(a), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&canvas, &press);
  QMouseEvent move(QEvent::MouseMove, moved, canvas.mapToGlobal(moved), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&canvas, &move);
  const long before = drops.dragsEnded();
  const bool ended = runUntil([&] { return drops.dragsEnded() > before; }, seconds);
  // No drag started (the press was on no row, say): the script is not left for a later one.
  if (!ended) drops.scriptNextDrop(std::nullopt);
  return ended && drops.lastDragTaken();
}

std::optional<Size> Display::lastDragImageSize() const {
  const QSize size = impl_->drops->lastPictureSize();
  if (size.isEmpty()) return std::nullopt;
  return Size{double(size.width()), double(size.height())};
}

}  // namespace pf::qt
