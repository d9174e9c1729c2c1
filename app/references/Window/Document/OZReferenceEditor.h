#pragma once

#include <cstdint>
#include <string>

#include "HVServices/IRecordAttachments.h"

// An open editor of one reference (the reference panel): the library's batch commands ask
// it to do their work on that reference, so that the editor's unsaved edits are neither
// lost nor written over.
class OZReferenceEditor {
 public:
  virtual ~OZReferenceEditor() = default;
  // Attaches one file; false when nothing was attached.
  virtual bool doAppendPdfLink_useRelative_suppressErrorMsg(const std::wstring& path, bool relative,
                                                            bool quiet) = 0;
  // Copies linked files into the library's data folder; false when nothing changed.
  virtual bool doConvertPDFLinks_unconverted(std::int64_t* converted,
                                             std::int64_t* unconverted) = 0;
  // Renames the stored files of the reference after the options; cancelled when the edits
  // could not be stored first. False when the library did not rename.
  virtual bool doRenamePDFs_renamedCount_emptyCount_errorCount_cancelled_useSelection(
      const HVServices::IRecordAttachments::RenameOptions& options, std::int64_t* renamed,
      std::int64_t* empty, std::int64_t* errors, bool* cancelled, bool useSelection) = 0;
  // Stores pending edits; false when they are still unsaved.
  virtual bool saveIfChanged_withCancel(bool saveWithoutAsking, bool offerCancel) = 0;
};
