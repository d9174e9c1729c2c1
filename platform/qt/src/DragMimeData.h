#pragma once

#include <QMimeData>

#include <optional>
#include <string>

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Pasteboard.h"

namespace pf::qt {

// A drag of ours as the toolkit carries it: the pasteboard's types as MIME types (file
// names as URLs, text as plain text, our own types under a private prefix), whose data the
// pasteboard gives when a receiver asks, promises included. A drop in one of our windows
// knows the drag by this class and takes the pasteboard and the source as they are.
class DragMimeData : public QMimeData {
 public:
  DragMimeData(Ref<Pasteboard> pasteboard, Weak<Object> source);

  Pasteboard& pasteboard() const { return *pasteboard_; }
  const Weak<Object>& source() const { return source_; }

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

  // The MIME type a pasteboard type travels under, and back (nothing for a MIME type that
  // stands for no pasteboard type).
  static QString mimeTypeOf(const std::string& pasteboardType);
  static std::optional<std::string> pasteboardTypeOf(const QString& mimeType);
  // A drag from another program as the model reads it, on the drag pasteboard: local file
  // URLs as file names, text as text. Our private types from another program are left out:
  // what they name lives only in the process that wrote them.
  static Ref<Pasteboard> pasteboardFromOutside(const QMimeData& data);

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  Ref<Pasteboard> pasteboard_;
  Weak<Object> source_;
};

}  // namespace pf::qt
