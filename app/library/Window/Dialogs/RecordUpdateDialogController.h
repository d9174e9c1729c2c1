#pragma once

#include <cstdint>
#include <vector>

#include "app/core/Window/TextEditWatch.h"
#include "app/library/Window/Dialogs/DualRefItemViewsDialogBase.h"
#include "pf/ui/Window.h"

namespace pf {
class NibRegistry;
class Notification;
}  // namespace pf

// The review of the update Find Reference Updates found for one reference: the found record
// on the left, the user's reference on the right, the differing fields marked. The user
// copies every differing field or only those the reference lacks (for this reference, or
// for it and every remaining one), edits the reference, saves it, skips it or stops the run.
// The answer is the record update controller's result code: 1 skip, 3 saved (1 when the
// reference was left empty), 4 cancel, 7 update all fields, 8 update empty fields, 0 when
// the window cannot be loaded.
class RecordUpdateDialogController : public DualRefItemViewsDialogBase, public pf::WindowDelegate {
 public:
  static constexpr const char* kNibName = "RecordUpdateDialog";
  static constexpr long kSkip = 1;
  static constexpr long kSaved = 3;
  static constexpr long kCancelled = 4;
  static constexpr long kUpdateAll = 7;
  static constexpr long kUpdateEmpty = 8;

  RecordUpdateDialogController();
  ~RecordUpdateDialogController() override;

  // The pair (found record, reference), the document, the differing fields, and the
  // reference's position (from 1) among the references of the run.
  void init_document_list_current_totalRecords(HVServices::IRecordList* records,
                                               LibraryDocument* document,
                                               const std::vector<HVServices::FieldID>& differing,
                                               long current, long total);
  // Loads the window and runs it modally; the answer. When the window cannot be loaded,
  // "Unable to load RecordUpdateDialog.xib" is logged and the answer is 0.
  std::int64_t doModal();
  // What the library window does for the record update controller's review request.
  static std::int64_t review(LibraryDocument* document, HVServices::IRecordList* pair,
                             const std::vector<HVServices::FieldID>& differing, long current,
                             long total);
  // The help topic of the dialog.
  pf::String secretIdentity() const { return u"HIDD_RECORDUPDATE"; }

  void awakeFromNib() override;
  void onClickMergeAllButton(pf::Object* sender);
  void onClickMergeEmptyButton(pf::Object* sender);
  void onClickEditReferenceButton(pf::Object* sender);
  void onClickSaveUpdatesButton(pf::Object* sender);
  void onClickSkipButton(pf::Object* sender);
  // Stops the whole run (hides the base's Cancel, which answers 0).
  void onCancel(pf::Object* sender);
  void onTextChange(const pf::Notification& notification);
  // The close box cancels the run, as Cancel does.
  std::optional<bool> windowShouldClose(pf::Window& window) override;

  void _updateButtonState();
  // Copies the found record's differing fields into the reference: all of them, or only
  // where the reference has no text.
  void _merge_fields(bool emptyOnly);
  // The answer to "for all remaining references?": 1 yes (the second button), 0 no.
  void _show_global_edit_option(long answer, bool emptyOnly);
  void closeWindow();

  long currentRecord() const { return m_nCurrentRecord; }
  long totalRecords() const { return m_nTotalRecords; }

  // Outlets.
  pf::Weak<pf::Button> mergeAllButton, mergeEmptyButton, editReferenceButton, saveUpdatesButton,
      skipButton;
  pf::Weak<pf::TextField> refTypeTextField;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  // Update All Fields and Update Empty Fields: at once on the last reference, otherwise
  // after asking whether the choice holds for every remaining reference.
  void mergeAndMaybeApplyToAll(bool emptyOnly);

  long m_nCurrentRecord = 1;
  long m_nTotalRecords = 1;
  // Every text view's edits, while the dialog runs.
  TextEditWatch m_textEdits;
};
