#pragma once

#include <cstdint>
#include <string>

#include "app/library/Window/Document/LibraryReferenceWindow.h"
#include "pf/Ref.h"

class ReferenceWindowController;

// A reference window as its library document holds it: the document's questions go to the
// window's controller, which the document keeps alive until the window closes. A store that
// fails says why and answers as a refusal, so that the document neither closes nor changes
// the record over the kept edits.
class LibraryReferenceWindowAdapter : public LibraryReferenceWindow {
 public:
  explicit LibraryReferenceWindowAdapter(pf::Ref<ReferenceWindowController> controller);
  ~LibraryReferenceWindowAdapter() override;

  ReferenceWindowController* controller() const { return m_controller.get(); }

  std::string myRefID() const override;
  std::int64_t myRecordIndex() const override;
  bool isSaving() const override;
  void refreshWithUserEdits() override;
  bool saveIfChanged_withCancel(bool saveWithoutAsking, bool withCancel) override;
  void revertReference() override;
  bool close_RefWindow() override;
  pf::Object* editorView() const override;
  void bringToFront() override;
  bool doAttachUrl_skipIfAlreadyAttached(const std::wstring& url, bool skip) override;
  bool doAttachFile(const std::wstring& path, bool relative) override;
  bool doAttachFile_url_linkData_linkDataLength_renameOptions(
      const std::wstring& fileName, const std::wstring& url, const void* data, long length,
      const HVServices::IRecordAttachments::RenameOptions* options) override;
  pf::Responder* itemView() const override;
  void openFigure(pf::Object* sender) override;
  bool doConvertPDFLinks_unconverted(std::int64_t& converted, std::int64_t& unconverted) override;
  bool doConvertFigures_unconverted(std::int64_t& converted, std::int64_t& unconverted) override;
  bool doRenamePDFs_renamedCount_emptyCount_errorCount_cancelled_useSelection(
      const std::wstring& fieldSpec, std::int64_t& renamed, std::int64_t& empty,
      std::int64_t& failed, bool& cancelled, bool useSelection) override;

 private:
  pf::Ref<ReferenceWindowController> m_controller;
};
