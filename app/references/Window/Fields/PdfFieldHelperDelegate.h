#pragma once

namespace pf {
class OpenPanel;
class SavePanel;
}  // namespace pf
class LinkToPdfAccViewCtrlr;

// Whoever runs a file-attachment helper's attach or save-as panel: told when it ends.
class PdfFieldHelperDelegate {
 public:
  // code 1: a file was chosen; the accessory's check box says whether it is copied into the
  // data folder.
  virtual void linkToPDFDidEnd_returnCode_contextInfo(pf::OpenPanel& panel, long code,
                                                      LinkToPdfAccViewCtrlr* accessory) = 0;
  // code 1: the user saved; the delegate copies the attachment (CPdfFieldHelper::SavePdfAs).
  virtual void saveAttachmentAsDidEnd_returnCode_contextInfo(pf::SavePanel& panel, long code,
                                                             void* context) = 0;

 protected:
  ~PdfFieldHelperDelegate() = default;
};
