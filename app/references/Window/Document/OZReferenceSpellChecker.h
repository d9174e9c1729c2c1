#pragma once

#include <cstdint>
#include <functional>

#include "HVServices/Types.h"

namespace pf {
class TextView;
}
class OZRefAutoCompleteText;

// A container of field editors that are spell-checked as one document: the editors find it
// as their text delegate. The check goes on from one field to the following ones, and all
// fields share one spelling document, so a word ignored in one is ignored in all.
class OZReferenceSpellChecker {
 public:
  using FieldVisitor =
      std::function<bool(OZRefAutoCompleteText& editor, HVServices::FieldID field)>;

  virtual ~OZReferenceSpellChecker() = default;
  virtual std::int64_t spellCheckerDocumentTag() = 0;
  virtual HVServices::FieldID fieldIDForTextView(pf::TextView& textView) = 0;
  // Calls visit with each editor after the given one until it answers true: round the rows
  // of one reference, or in list mode down the rows and on through the following references.
  virtual void getNextReferenceField_nextReferenceField(pf::TextView& after,
                                                        const FieldVisitor& visit) = 0;
  virtual pf::TextView* firstTextView() const = 0;
  virtual bool spellCheckListMode() const = 0;
  virtual void setSpellCheckListMode(bool listMode) = 0;
};
