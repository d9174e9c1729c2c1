#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pf/Object.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

// What the compressed-library dialog asks of the library being compressed; the library
// document answers it.
class ICompressRecsSource {
 public:
  struct Group {
    std::wstring id, name;
  };
  struct GroupSet {
    std::wstring id, name;
    std::vector<Group> groups;  // in the set's order
  };

  virtual ~ICompressRecsSource() = default;
  virtual std::wstring getDatabaseName() = 0;
  // The displayed group's part codes (parameters 1 and 2 of the displayed-group message),
  // or nothing when the message is not answered.
  virtual std::optional<std::pair<std::int64_t, std::int64_t>> displayedGroupCodes() = 0;
  // How many references are selected; nothing when the document or its list is not there.
  virtual std::optional<std::int64_t> selectedReferenceCount() = 0;
  // The group sets in order, each with those of its groups that hold at least one
  // reference of the library. An engine failure throws (its alert already queued).
  virtual std::vector<GroupSet> groupSetsWithLibraryReferences() = 0;
};

// One entry of the dialog's group pop-up.
class CompressRecsDlg_GroupMenuItem : public pf::Object {
 public:
  CompressRecsDlg_GroupMenuItem(pf::String title, std::wstring id, bool set)
      : name(std::move(title)), groupID(std::move(id)), isGroupSet(set) {}
  pf::String name;
  std::wstring groupID;
  bool isGroupSet;
};

// Before a library is written as a compressed library, asks which references go in (all,
// the selected ones, or those of a group or group set), whether file attachments stay and
// whether the archive is then e-mailed. The document reads the choices after OK.
class CompressRecsDlgController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "CompressRecords";

  explicit CompressRecsDlgController(ICompressRecsSource* library);

  // 1 OK, 0 Cancel, -1001 when the window cannot be loaded or preparing it failed.
  std::int64_t doModal();
  void onOK(pf::Object* sender);
  void onCancel(pf::Object* sender);
  void onRecsSelectMatrix(pf::Object* sender);
  void onMatrixRow(pf::Object* sender);

  std::int32_t saveOption() const { return selectedRow(radioMatrix); }
  bool emailCompressedLibrary() const { return selectedRow(emailMatrix) == 1; }
  bool excludeAttachments() const { return selectedRow(attachmentsMatrix) == 1; }
  std::wstring groupID() const;
  bool isGroupSet() const;
  CompressRecsDlg_GroupMenuItem* selectedGroupMenuItem() const;

  // Preparation, in order, before the modal run.
  void initDatabaseName();
  void initSelectedReferences();
  void initGroups();
  void addGroupSets();

  // Outlets: each matrix is its rows of radio buttons.
  std::vector<pf::Weak<pf::Button>> radioMatrix, emailMatrix, attachmentsMatrix;
  pf::Weak<pf::PopUpButton> userGroupsPopup;
  pf::Weak<pf::TextField> libraryName;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;

 private:
  static std::int32_t selectedRow(const std::vector<pf::Weak<pf::Button>>& matrix);
  static void chooseRow(const std::vector<pf::Weak<pf::Button>>& matrix, pf::Object* sender);

  ICompressRecsSource* m_library;
};
