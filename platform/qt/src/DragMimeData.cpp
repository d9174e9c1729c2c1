/*
 * Translates a pasteboard into MIME data for the toolkit, and another program's MIME data into a
 * pasteboard. Outgoing, formats() offers a MIME name for each pasteboard type, and retrieveData()
 * turns the requested name back into a type before it reads the pasteboard. Incoming,
 * pasteboardFromOutside() refills the drag pasteboard and hands it back.
 */
#include "platform/qt/src/DragMimeData.h"

#include <QUrl>

#include "pf/Value.h"

namespace pf::qt {

namespace {

// Our own pasteboard types (no MIME type of their own) travel under this prefix.
const QString kPrivateMimePrefix = QStringLiteral("application/x-refloom.");
const QString kPlainText = QStringLiteral("text/plain");
const QString kUriList = QStringLiteral("text/uri-list");

QByteArray uriListOf(const Value& files) {
  QByteArray list;
  if (!files.isArray()) return list;
  for (const Value& file : files.arrayValue())
    if (const std::string* path = file.ifString())
      list += QUrl::fromLocalFile(QString::fromStdString(*path)).toEncoded() + "\r\n";
  return list;
}

}  // namespace

DragMimeData::DragMimeData(Ref<Pasteboard> pasteboard, Weak<Object> source)
    : pasteboard_(std::move(pasteboard)), source_(std::move(source)) {}

QString DragMimeData::mimeTypeOf(const std::string& pasteboardType) {
  if (pasteboardType == Pasteboard::kFileNamesType) return kUriList;
  // A type with a slash is taken for a MIME type and passes unchanged, as "image/png" does; a type
  // "rows" becomes "application/x-refloom.rows".
  if (pasteboardType.find('/') != std::string::npos) return QString::fromStdString(pasteboardType);
  return kPrivateMimePrefix + QString::fromStdString(pasteboardType);
}

std::optional<std::string> DragMimeData::pasteboardTypeOf(const QString& mimeType) {
  // Tested first, since the last line would pass "text/plain" through as a pasteboard type of that
  // name.
  if (mimeType == kPlainText) return Pasteboard::kStringType;
  if (mimeType.startsWith(kPrivateMimePrefix))
    return mimeType.mid(kPrivateMimePrefix.size()).toStdString();
  if (mimeType.isEmpty()) return std::nullopt;
  return mimeType.toStdString();
}

QStringList DragMimeData::formats() const {
  QStringList out;
  for (const std::string& type : pasteboard_->types()) {
    out << mimeTypeOf(type);
    // Programs that read only plain text find it too.
    if (type == Pasteboard::kStringType) out << kPlainText;
  }
  return out;
}

bool DragMimeData::hasFormat(const QString& mimeType) const {
  return formats().contains(mimeType);
}

QVariant DragMimeData::retrieveData(const QString& mimeType, QMetaType) const {
  const std::optional<std::string> type = pasteboardTypeOf(mimeType);
  if (!type || !pasteboard_->hasType(*type)) return {};
  if (*type == Pasteboard::kFileNamesType) {
    const std::optional<Value> files = pasteboard_->propertyListForType(*type);
    return files ? QVariant(uriListOf(*files)) : QVariant();
  }
  const std::optional<Value::Data> data = pasteboard_->dataForType(*type);
  if (!data) return {};
  // The byte array copies the bytes, so the result outlives the local data.
  return QByteArray(reinterpret_cast<const char*>(data->data()), qsizetype(data->size()));
}

Ref<Pasteboard> DragMimeData::pasteboardFromOutside(const QMimeData& data) {
  Ref<Pasteboard> board = Pasteboard::drag();
  board->declareTypes({}, nullptr);
  Value::Array files;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) files.push_back(Value(url.toLocalFile().toStdString()));
  // Set only when a local file was found, so that a drag of web links alone offers no empty list
  // of files.
  if (!files.empty()) (void)board->setPropertyList(Value(files), Pasteboard::kFileNamesType);
  // Text of its own (the toolkit would also give the URLs as text).
  if (data.hasFormat(kPlainText) || data.hasFormat(mimeTypeOf(Pasteboard::kStringType)))
    (void)board->setString(data.text().toStdString(), Pasteboard::kStringType);
  return board;
}

}  // namespace pf::qt
