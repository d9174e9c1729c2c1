#pragma once

#include <string>

namespace pf::word {

class Application;

// Groups the edits between start and end into one undo step of the active document.
class UndoRecord {
 public:
  explicit UndoRecord(Application& app) : app_(app) {}
  bool isRecordingCustomRecord() const { return recording_; }
  void startCustomRecord(const std::u16string& name);
  void endCustomRecord();
  const std::u16string& customRecordName() const { return name_; }

 private:
  Application& app_;
  bool recording_ = false;
  std::u16string name_;
};

}  // namespace pf::word
