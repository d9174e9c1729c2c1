#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pf/word/Document.h"
#include "pf/word/Object.h"
#include "pf/word/UndoRecord.h"

namespace pf::word {

class Selection;

// The word processor: its open documents, the active one and the application-wide state
// that no file holds (screen updating, options, undo records, recent files, add-ins).
class Application : public Object {
 public:
  Application();
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  bool valid() const override { return true; }
  bool isObjectValid(const Object* object) const { return object && object->valid(); }

  // Documents.Open: a .docx (or an empty file, which opens as a new blank document named
  // after it). Raises kBadFile when the file cannot be read.
  DocumentPtr open(const std::filesystem::path& path, bool readOnly = false);
  // Documents.Add: a new document, from a template (.dotx, .dotm, or an OOXML .dot) when
  // one is given, else blank.
  DocumentPtr add(const std::filesystem::path& templatePath = {});
  // A new, untitled document holding what the source holds now, edits not yet saved
  // included; the source and its file are left as they are.
  DocumentPtr addCopy(const Document& source);
  int documentCount() const;
  DocumentPtr document(int index1) const;
  DocumentPtr document(const std::u16string& name) const;  // raises kBadIndex when missing
  // Raises E_POINTER-style kBadIndex when no document is open.
  DocumentPtr activeDocument() const;
  DocumentPtr activeDocumentOrNull() const;
  void activate(const Document& doc);
  std::shared_ptr<Selection> selection() const;

  bool screenUpdating() const { return screenUpdating_; }
  void setScreenUpdating(bool on) { screenUpdating_ = on; }
  void screenRefresh() { ++refreshes_; }
  int refreshCount() const { return refreshes_; }

  // The word processor's version, as its bundle gives it.
  static constexpr const char16_t* kVersion = u"16.0";
  std::u16string version() const { return kVersion; }
  // A line is 12 points.
  double linesToPoints(double lines) const { return lines * 12.0; }
  double pointsToLines(double points) const { return points / 12.0; }

  // Options.
  bool replaceSelection = true;
  bool autoFormatAsYouTypeReplaceHyperlinks = true;
  // Whether the word processor is the frontmost application.
  bool active = true;
  // System.Cursor: 0 wait, 2 normal.
  int cursor = 2;

  UndoRecord& undoRecord() { return undoRecord_; }

  const std::vector<std::filesystem::path>& recentFiles() const { return recent_; }
  void deleteRecentFile(int index1);

  // AddIns: the templates loaded as add-ins.
  std::vector<std::filesystem::path>& addIns() { return addIns_; }

  // Called when a document closes.
  void forget(const Document& doc);

 private:
  DocumentPtr adopt(std::shared_ptr<detail::DocState> state);

  std::vector<DocumentPtr> docs_;
  std::weak_ptr<Document> active_;
  bool screenUpdating_ = true;
  int refreshes_ = 0;
  UndoRecord undoRecord_{*this};
  std::vector<std::filesystem::path> recent_;
  std::vector<std::filesystem::path> addIns_;
  int untitled_ = 0;
};

}  // namespace pf::word
