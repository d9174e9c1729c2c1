#pragma once

namespace pf::word {
class Document;
}

namespace WT {

// The document that was active when last looked at, by address only (no reference held).
class CTrackActiveDocument {
 public:
  // True when the word processor's active document differs from the one seen last, which
  // it then remembers.
  bool HasChanged();

 private:
  const pf::word::Document* m_active = nullptr;
};

}  // namespace WT
