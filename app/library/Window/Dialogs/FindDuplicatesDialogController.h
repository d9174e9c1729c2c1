#pragma once

#include <cstdint>
#include <vector>

#include "app/library/Window/Dialogs/DualRefItemViewsDialogBase.h"

namespace pf {
class NibRegistry;
}

// The duplicates dialog: two references that Find Duplicates takes for duplicates, side by
// side, so that the user keeps one (2 the left, 3 the right, each saved first), skips the
// pair (1, also when the side kept turned out empty) or stops (0). Its window comes from
// the nib "FindDuplicatesDialog".
class FindDuplicatesDialogController : public DualRefItemViewsDialogBase {
 public:
  static constexpr const char* kNibName = "FindDuplicatesDialog";

  FindDuplicatesDialogController();
  ~FindDuplicatesDialogController() override;

  // The pair, the progress text ("1 and 2 of 3"), the document and the differing fields.
  void init_text_document_list(HVServices::IRecordList* records, const pf::String& text,
                               LibraryDocument* document,
                               const std::vector<HVServices::FieldID>& differing);
  // Loads the window and runs it modally; the answer. When the window cannot be loaded,
  // "Unable to load FindDuplicatesDialog" is logged and the answer is 0.
  std::int64_t doModal();
  // What the library window does for the find-duplicates controller's dialog request.
  static std::int64_t resolve(LibraryDocument* document, HVServices::IRecordList* pair,
                              const pf::String& title,
                              const std::vector<HVServices::FieldID>& differing);

  void awakeFromNib() override;
  void onClickKeepOrigRecord(pf::Object* sender);
  void onClickKeepDupeRecord(pf::Object* sender);
  void onSkip(pf::Object* sender);
  void closeWindow();
  void duplicateSetCount(pf::TextField& field);
  void setCitationHeader_textField(long side, pf::TextField& field);
  void setReferenceTypeField_textField(const OZRecord& record, pf::TextField& field);

  // Outlets.
  pf::Weak<pf::Button> keepLeftRecordButton, keepRightRecordButton, skipButton;
  pf::Weak<pf::TextField> comparingTextField;
  pf::Weak<pf::TextField> leftCitationHeader, leftRefType, leftTimeStamp;
  pf::Weak<pf::TextField> rightCitationHeader, rightReftype, rightTimeStamp;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::String m_count;
};
