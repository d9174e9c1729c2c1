// The batches over the files of the selected references: links copied into the data
// folder, figures made attachments, files renamed after fields. A reference open in an
// editor is done by that editor, so that its unsaved state and the stored record never
// part; the engine does the rest.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IRecordAttachments.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IRecordListExtension.h"
#include "app/core/Application/MessageWords.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/library/Window/Dialogs/PdfRenameOptionsDialogController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryReferenceWindow.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/references/SharedRecords/LibraryRecordManager.h"
#include "app/references/Window/Dialogs/IProgressCallbackImp.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/Runtime.h"
#include "pf/ui/TableView.h"

namespace {

// The reference panels of the library's tabs that hold unsaved edits of the record; a
// panel without edits shows what is stored and follows the stored record.
std::vector<OZQuickEditController*> batchPanelsEditing(LibraryDocument& document,
                                                       const std::string& id) {
  // The pointers are borrowed from the lists that the tabs hold, so callers loop over them at once
  // and keep none. A panel without a reference view is passed over, and without a tabs controller
  // the vector stays empty. Several tabs can show the same record, which is why more than one
  // panel may come back.
  std::vector<OZQuickEditController*> panels;
  if (LibraryTabsController* tabs = document.tabsController())
    for (const pf::Ref<LibraryRecordList>& list : tabs->recordLists())
      if (OZQuickEditController* panel = list->quickEditController())
        if (panel->altReferenceViewController() && panel->recordID() == id && panel->recordEdited())
          panels.push_back(panel);
  return panels;
}

}  // namespace

// Gives the batches a list of their own to work on. walkOpenEditors takes finished records out of
// the list it is given, so it must not be handed the selection itself. An empty pointer stands for
// every case with nothing to do: no engine extension, no selection, a failed copy or a copy
// without records.
Ovalith::CBasePtr<HVServices::IRecordList> LibraryRecordList::copyOfSelection() {
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  Ovalith::CBasePtr<HVServices::IRecordList> selected = GetSelectedRecordList();
  Ovalith::CBasePtr<HVServices::IRecordList> copy;
  if (!lists || !selected) return copy;
  try {
    // A failed copy leaves through the catch below, which logs it and returns an empty pointer;
    // the caller then stops as it does for an empty selection.
    HVServices::FailOnError(lists->Copy(selected.get(), copy.Out()));
  } catch (...) {
    Common::LogCaught();
    return {};
  }
  // An empty list is turned into an empty pointer, so callers need to test only the pointer before
  // they use the count.
  if (copy && copy->GetCount() == 0) return {};
  return copy;
}

// Puts the question that comes before a batch and returns true only for answer 1. A closed library
// counts as a refusal, so callers can stop on false without asking why.
bool LibraryRecordList::confirmBatch(const char* title, const char* before, std::int64_t count) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document) return false;
  // The arguments fill the placeholders of the localized text in order: the count, its plural
  // form, the library's display name. A change in the text's placeholders has to be matched here.
  const pf::String message = pf::String::format(
      Common::localized(before), count, getPluralStr(count, false), document->displayName());
  return OZBasicAlert(Common::localized(title), message, std::nullopt, Common::localized("Cancel"),
                      std::nullopt) == 1;
}

// Offers each record to doInEditor and removes from the list the ones reported as done, so what is
// left afterwards is the engine's share. With records A, B and C, where only B is open in an
// editor, C is offered first, then B, which leaves, then A; the list ends as A and C. A nonzero
// code from the callback, a cancel or a failed removal ends the walk at once. The caller's list is
// changed, so it must be a copy.
HVServices::HVResult LibraryRecordList::walkOpenEditors(
    HVServices::IRecordList* records, HVServices::IProgress* progress,
    const std::function<HVServices::HVResult(const std::string&, bool&)>& doInEditor) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  if (!document || !records || !lists) return 0;
  // From the last record to the first, so that removing one leaves the indexes ahead valid.
  for (std::int64_t i = records->GetCount() - 1; i >= 0; --i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    // A record whose key cannot be read is not offered to an editor; it stays in the list and so
    // goes to the engine with the others.
    if (records->GetRecordKey(i, key.Out()) != 0 || !key) continue;
    const std::string id = key->c_str();
    // Reset for every record: a callback that finds no editor simply leaves it false, and the
    // record stays in the list.
    bool done = false;
    const HVServices::HVResult code = doInEditor(id, done);
    if (code != 0) return code;
    if (!done) {
      // A record left for the engine only checks for a cancel. The progress is advanced here for
      // finished records alone, since the callers pass the same progress on to the engine for the
      // rest.
      if (progress && !progress->CheckProgress()) return HVServices::kErrCancelled;
      continue;
    }
    if (progress && !progress->IncrementProgress()) return HVServices::kErrCancelled;
    // Removed so that the engine does not process it a second time over what the editor holds.
    // Removal goes by key, and the indexes still to be visited are all lower, so they do not
    // shift.
    if (const HVServices::HVResult removed = lists->RemoveRecordKey(records, id.c_str()))
      return removed;
  }
  return 0;
}

// Converts links inside the windows and edited panels that hold a record, and adds to the caller's
// counters without resetting them. A record that no such editor holds is not marked done and so
// remains for the engine.
HVServices::HVResult
LibraryRecordList::ConvertPdfLinksInOpenRefs_progress_recsCount_linksCount_unconvertedCount(
    HVServices::IRecordList* records, HVServices::IProgress* progress, std::int64_t& recsCount,
    std::int64_t& linksCount, std::int64_t& unconvertedCount) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document) return 0;
  // The lambda captures locals and the caller's counters by reference. That holds because
  // walkOpenEditors calls it only before returning.
  return walkOpenEditors(records, progress, [&](const std::string& id, bool& done) {
    // Every editor of the record converts what it holds; the record counts once.
    bool first = true, changed = false;
    // Merges one editor's result into the record's. If two editors of one record each convert 3
    // links and leave 1, linksCount grows by 3 and unconvertedCount by 1, because only the first
    // call adds. The changed flag, in contrast, is gathered from every editor.
    auto add = [&](bool editorChanged, std::int64_t converted, std::int64_t unconverted) {
      changed = changed || editorChanged;
      if (first) {
        linksCount += converted;
        unconvertedCount += unconverted;
      }
      first = false;
      // Set even if the editor found nothing to convert: the record was still handled there and
      // must leave the list.
      done = true;
    };
    for (const pf::Ref<LibraryReferenceWindow>& window : document->openRefWinCons(id)) {
      std::int64_t converted = 0, unconverted = 0;
      const bool windowChanged = window->doConvertPDFLinks_unconverted(converted, unconverted);
      add(windowChanged, converted, unconverted);
    }
    for (OZQuickEditController* panel : batchPanelsEditing(*document, id)) {
      std::int64_t converted = 0, unconverted = 0;
      // batchPanelsEditing returns only panels with a reference view, so the pointer needs no test
      // here.
      const bool panelChanged = panel->altReferenceViewController()->doConvertPDFLinks_unconverted(
          &converted, &unconverted);
      add(panelChanged, converted, unconverted);
    }
    // Counted after all editors have run, and at most once. A record whose editors report no
    // change is still done but adds nothing here.
    if (changed) ++recsCount;
    return HVServices::HVResult(0);
  });
}

// Here only windows convert. A record shown just in an edited panel has its edits stored and is
// left in the list, so the engine converts the version that was just saved.
HVServices::HVResult
LibraryRecordList::ConvertFiguresInOpenRefs_progress_recsCount_linksCount_unconvertedCount(
    HVServices::IRecordList* records, HVServices::IProgress* progress, std::int64_t& recsCount,
    std::int64_t& linksCount, std::int64_t& unconvertedCount) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document) return 0;
  return walkOpenEditors(records, progress, [&](const std::string& id, bool& done) {
    // A reference panel has no figure of its own to convert: its edits are stored first
    // and the engine converts the stored record, which the panel then shows.
    for (OZQuickEditController* panel : batchPanelsEditing(*document, id))
      if (!panel->saveIfChanged_withCancel(false, true)) return HVServices::kErrCancelled;
    // Fetched after the panels have saved. If it is empty the loop does not run, done stays false
    // and the record remains for the engine.
    const std::vector<pf::Ref<LibraryReferenceWindow>> windows = document->openRefWinCons(id);
    for (std::size_t w = 0; w < windows.size(); ++w) {
      std::int64_t converted = 0, unconverted = 0;
      (void)windows[w]->doConvertFigures_unconverted(converted, unconverted);
      // Each window converts its own copy of the record, but only the first one's figures are
      // counted, so a record open in two windows is not reported twice.
      if (w == 0) {
        linksCount += converted;
        unconvertedCount += unconverted;
        ++recsCount;
      }
      done = true;
    }
    // The cast gives this return the result type by name; a lambda without a declared return type
    // needs all its returns to deduce the same one.
    return HVServices::HVResult(0);
  });
}

// Runs one batch from the question to the report. The selection is copied and confirmed, open
// editors do their records, the engine does those left in the copy, and both sets of counts are
// added for the summary. The texts and callables of the batch are used without a test, so the
// caller has to fill in all of them. Returns true only if both stages gave code 0.
bool LibraryRecordList::runFileBatch(const FileBatch& batch) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<HVServices::IDatabase> db = document ? document->getDatabase() : nullptr;
  if (!document || !extension || !db) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> copy = copyOfSelection();
  if (!copy) return false;
  if (!confirmBatch(batch.title, batch.before, copy->GetCount())) return false;
  // One progress serves both stages, so a cancel can be noticed in the editors' part as well as in
  // the engine's.
  Ovalith::CBasePtr<HVServices::IProgress> progress(
      Refloom::IProgressCallbackImp::CreateProgress());
  std::int64_t changed = 0, converted = 0, unconverted = 0;
  HVServices::HVResult code =
      batch.inOpenRefs(copy.get(), progress.get(), changed, converted, unconverted);
  // Skipped when the editors failed or were cancelled, and also when they finished every record
  // and the copy is empty.
  if (code == 0 && copy->GetCount() > 0) {
    // The engine gets counters of its own, which are added only on success. If editors converted 2
    // links and the engine 5, the summary is given 7.
    std::int64_t engineChanged = 0, engineConverted = 0, engineUnconverted = 0;
    code = batch.run(*extension, db.get(), copy.get(), progress.get(), engineChanged,
                     engineConverted, engineUnconverted);
    if (code == 0) {
      changed += engineChanged;
      converted += engineConverted;
      unconverted += engineUnconverted;
    }
  }
  const pf::String title = Common::localized(batch.title);
  // A cancel falls through both branches: the user chose it, so no message follows, but the views
  // are still refreshed below.
  if (code == 0) {
    (void)OZBasicAlert(title, batch.summary(changed, converted, unconverted),
                       Common::localized("OK"), std::nullopt, std::nullopt);
  } else if (code != HVServices::kErrCancelled) {
    (void)OZBasicAlert(title, Common::localized(batch.failed), Common::localized("OK"),
                       std::nullopt, std::nullopt);
  }
  // What the engine did before a cancel or a failure stays, and shows; the editors' own
  // records left the copy, so their unsaved work is not reloaded over.
  document->refreshReferenceWindows(copy.get());
  reloadData();
  UpdateQuickEdit(false);
  return code == 0;
}

// Describes the link batch to runFileBatch. The callables may capture this because the batch is
// run before this method returns.
void LibraryRecordList::OnConvertPDFLinks(pf::Object*) {
  FileBatch batch;
  batch.title = "IDS_CONVERTPDFLINKS_TITLE";
  batch.before = "IDS_CONVERTPDFLINKS_BEFORE";
  batch.failed = "IDS_CONVERTPDFLINKSTORELATIVE_FAILED";
  batch.inOpenRefs = [this](HVServices::IRecordList* records, HVServices::IProgress* progress,
                            std::int64_t& changed, std::int64_t& converted,
                            std::int64_t& unconverted) {
    return ConvertPdfLinksInOpenRefs_progress_recsCount_linksCount_unconvertedCount(
        records, progress, changed, converted, unconverted);
  };
  batch.run = [](Refloom::IDatabaseExtension& extension, HVServices::IDatabase* db,
                 HVServices::IRecordList* records, HVServices::IProgress* progress,
                 std::int64_t& changed, std::int64_t& converted, std::int64_t& unconverted) {
    return extension.ConvertLinksToStored(db, records, progress, 0, &changed, &converted,
                                          &unconverted);
  };
  // The counts decide the text's parts separately. With 3 converted and 1 not, the success text is
  // followed by the failure text; with 0 converted and 1 not, the text about no links comes first
  // instead.
  batch.summary = [](std::int64_t changed, std::int64_t converted, std::int64_t unconverted) {
    pf::String text =
        converted > 0
            ? pf::String::format(Common::localized("IDS_CONVERTPDFLINKS_SUMMARY"), converted,
                                 getPluralStr(converted, false), changed,
                                 getPluralStr(changed, false), getWasWereStr(converted),
                                 getIndefiniteArticleStr(converted), getPluralStr(converted, false))
            : Common::localized("IDS_CONVERTPDFLINKS_NOLINKSCONVERTED");
    // Appended to whichever text was chosen above, so links that could not be converted are
    // reported even when others were.
    if (unconverted > 0)
      text.append(pf::String::format(Common::localized("IDS_CONVERTPDFLINKS_FAILED"), unconverted,
                                     getPluralStr(unconverted, false)));
    return text;
  };
  (void)runFileBatch(batch);
}

// Takes the same path as the link batch, with its own texts, editor step and engine call.
void LibraryRecordList::OnReferencesConvertFigures(pf::Object*) {
  FileBatch batch;
  batch.title = "IDS_CONVERTFIGURES_TITLE";
  batch.before = "IDS_CONVERTFIGURES_BEFORE";
  batch.failed = "IDS_CONVERTFIGURES_FAILED";
  batch.inOpenRefs = [this](HVServices::IRecordList* records, HVServices::IProgress* progress,
                            std::int64_t& changed, std::int64_t& converted,
                            std::int64_t& unconverted) {
    return ConvertFiguresInOpenRefs_progress_recsCount_linksCount_unconvertedCount(
        records, progress, changed, converted, unconverted);
  };
  batch.run = [](Refloom::IDatabaseExtension& extension, HVServices::IDatabase* db,
                 HVServices::IRecordList* records, HVServices::IProgress* progress,
                 std::int64_t& changed, std::int64_t& converted, std::int64_t& unconverted) {
    return extension.ConvertFiguresToAttachments(db, records, progress, 0, &changed, &converted,
                                                 &unconverted);
  };
  // The number of changed records is left unnamed because neither text uses it; the message speaks
  // only of figures.
  batch.summary = [](std::int64_t, std::int64_t converted, std::int64_t unconverted) {
    pf::String text =
        converted > 0
            ? pf::String::format(Common::localized("IDS_CONVERTFIGURES_SUMMARY"), converted,
                                 getPluralStr(converted, false), getWasWereStr(converted),
                                 getIndefiniteArticleStr(converted), getPluralStr(converted, false))
            : Common::localized("IDS_CONVERTFIGURES_NONECONVERTED");
    if (unconverted > 0)
      text.append(pf::String::format(Common::localized("IDS_CONVERTFIGURES_FAILED"), unconverted,
                                     getPluralStr(unconverted, false)));
    return text;
  };
  (void)runFileBatch(batch);
}

// --- renaming attached files after fields: confirmed, then the sheet chooses the fields

void LibraryRecordList::OnRenamePDFs(pf::Object*) {
  {
    // This copy serves only the question and its count, and is released at the end of the block.
    // renamePDFsDidEnd_returnCode makes a new one when the sheet ends.
    Ovalith::CBasePtr<HVServices::IRecordList> copy = copyOfSelection();
    if (!copy || !confirmBatch("IDS_RENAMEPDFS_TITLE", "IDS_RENAMEPDFS_BEFORE", copy->GetCount()))
      return;
  }
  auto dialog = pf::make<PdfRenameOptionsDialogController>();
  // The fields chosen last time are offered again. The preference can be null, which is replaced
  // by an empty text before the dialog sees it.
  const wchar_t* last = Common::Preferences::strPdfManualRenameFields;
  if (!dialog->initWithFieldSpec(last ? last : L"")) {
    pf::Runtime::current().log(PdfRenameOptionsDialogController::kNibError);
    return;
  }
  PdfRenameOptionsDialogController* sheet = dialog.get();
  dialog->beginSheetModalForWindow(m_table ? m_table->window() : nullptr, [this, sheet](long code) {
    renamePDFsDidEnd_returnCode(*sheet, code);
  });
}

// Carries out the renaming once the sheet ends. The sheet is taken off the screen first, whatever
// the code, so that it does not stand behind the result alert.
void LibraryRecordList::renamePDFsDidEnd_returnCode(PdfRenameOptionsDialogController& dialog,
                                                    long returnCode) {
  if (pf::Window* window = dialog.window()) window->orderOut(nullptr);
  if (returnCode == 0) return;
  const std::wstring spec = dialog.getFieldSpec();
  // Without fields there is nothing to name the files after. Returning before the preference is
  // written also keeps the previous choice for next time.
  if (spec.empty()) return;
  (void)(Common::Preferences::strPdfManualRenameFields = spec);
  Ovalith::CBasePtr<HVServices::IRecordList> copy = copyOfSelection();
  if (!copy) return;
  // Must start at zero, because both renaming stages add to these counters and do not set them.
  std::int64_t references = 0, renamed = 0, empty = 0, failed = 0;
  const HVServices::HVResult code =
      doRenamePdfs_fieldSpec_recsCount_renamedCount_emptyCount_errorCount(
          copy.get(), spec, references, renamed, empty, failed);
  const pf::String title = Common::localized("IDS_RENAMEPDFS_TITLE");
  if (pf::Ref<LibraryDocument> document = m_document.lock())
    document->refreshReferenceWindows(copy.get());
  reloadData();
  if (code == 0) {
    // With nothing renamed the panel has no new names to show. After a failure, below, it is
    // updated regardless, since the engine's counts are not added then and cannot tell what it had
    // already renamed.
    if (renamed > 0) UpdateQuickEdit(false);
    (void)OZBasicAlert(title,
                       buildRenamePdfsResultMsg_renamedCount_emptyCount_errorCount(
                           references, renamed, empty, failed),
                       Common::localized("OK"), std::nullopt, std::nullopt);
  } else if (code != HVServices::kErrCancelled) {
    UpdateQuickEdit(false);
    (void)OZBasicAlert(title, Common::localized("IDS_RENAMEPDFS_FAILED_ERROR"),
                       Common::localized("OK"), std::nullopt, std::nullopt);
  }
}

// Does the renaming in two stages, like runFileBatch: open windows first, then the engine for the
// records left in the list. An empty list is a success with nothing counted, while a missing
// library, extension or database is an error, so the caller shows the failure text.
HVServices::HVResult
LibraryRecordList::doRenamePdfs_fieldSpec_recsCount_renamedCount_emptyCount_errorCount(
    HVServices::IRecordList* records, const std::wstring& fieldSpec, std::int64_t& recsCount,
    std::int64_t& renamedCount, std::int64_t& emptyCount, std::int64_t& errorCount) {
  if (!records || records->GetCount() == 0) return 0;
  pf::Ref<LibraryDocument> document = m_document.lock();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<HVServices::IDatabase> db = document ? document->getDatabase() : nullptr;
  if (!document || !extension || !db) return HVServices::kErrGeneric;
  HVServices::IRecordAttachments::RenameOptions options;
  options.kind = 5;
  // If pattern keeps just the pointer, it points into fieldSpec, so the options must not be used
  // after this call returns.
  options.pattern = fieldSpec.c_str();
  Ovalith::CBasePtr<HVServices::IProgress> progress(
      Refloom::IProgressCallbackImp::CreateProgress());
  const std::wstring prompt = Common::wLocalString("IDS_RENAMEPDFS_PROGRESS");
  // Started with the full number of records, before the walk below takes any out, so the total
  // covers both stages.
  if (progress)
    progress->BeginProgress(0, static_cast<std::int32_t>(records->GetCount()), prompt.c_str());
  HVServices::HVResult code =
      renamePdfsInOpenRefs_progressCallback_renameOptions_recsCount_renamedCount_emptyCount_errorCount(
          records, progress.get(), options, recsCount, renamedCount, emptyCount, errorCount);
  // The engine is not called once the windows have done every record, nor after a cancel or an
  // error in the first stage.
  if (code == 0 && records->GetCount() > 0) {
    std::int64_t references = 0, renamed = 0, empty = 0, failed = 0;
    code = extension->RenameAttachments(db.get(), records, progress.get(), &options, &references,
                                        &renamed, &empty, &failed, nullptr);
    if (code == 0) {
      recsCount += references;
      renamedCount += renamed;
      emptyCount += empty;
      errorCount += failed;
    }
  }
  // Reached after success, cancel and error codes alike, so a progress that was begun is also
  // ended.
  if (progress) (void)progress->EndProgress();
  return code;
}

// Renames through the windows that hold a record. One held only by a panel is saved and stays in
// the list for the engine, because done is not set for it.
HVServices::HVResult LibraryRecordList::
    renamePdfsInOpenRefs_progressCallback_renameOptions_recsCount_renamedCount_emptyCount_errorCount(
        HVServices::IRecordList* records, HVServices::IProgress* progress,
        const HVServices::IRecordAttachments::RenameOptions& options, std::int64_t& recsCount,
        std::int64_t& renamedCount, std::int64_t& emptyCount, std::int64_t& errorCount) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document) return 0;
  // The window's method takes the spec as a string, so the pattern is copied out once for all
  // records; a null pattern becomes an empty string.
  const std::wstring spec = options.pattern ? options.pattern : L"";
  return walkOpenEditors(records, progress, [&](const std::string& id, bool& done) {
    const std::vector<pf::Ref<LibraryReferenceWindow>> windows = document->openRefWinCons(id);
    if (windows.empty()) {
      // Renaming names files after the stored fields: a panel's edits are stored first,
      // and the engine renames; the panel shows the new names when it is refreshed.
      for (OZQuickEditController* panel : batchPanelsEditing(*document, id))
        if (!panel->saveIfChanged_withCancel(false, true)) return HVServices::kErrCancelled;
      return HVServices::HVResult(0);
    }
    // The first window stores its edits and renames; the others take the new names.
    std::int64_t renamed = 0, empty = 0, failed = 0;
    bool cancelled = false;
    const bool changed =
        windows.front()->doRenamePDFs_renamedCount_emptyCount_errorCount_cancelled_useSelection(
            spec, renamed, empty, failed, cancelled, false);
    // Tested before the counters are touched, so a cancelled record adds nothing to the totals and
    // the walk stops there.
    if (cancelled) return HVServices::kErrCancelled;
    for (std::size_t w = 1; w < windows.size(); ++w)
      windows[w]->refreshWithUserEdits();
    // Only a record with a change counts as a reference, but its empty and failed files are added
    // below in any case, so the report can name them.
    if (changed) ++recsCount;
    renamedCount += renamed;
    emptyCount += empty;
    errorCount += failed;
    done = true;
    return HVServices::HVResult(0);
  });
}

// Builds one opening sentence and at most one ending. With 3 files renamed in 2 references and 1
// empty, the partial-success text is followed by the one for empty names. With none renamed, 2
// empty and 1 failed, the failure text is followed by the mixed one. All zeros give the failure
// text alone.
pf::String LibraryRecordList::buildRenamePdfsResultMsg_renamedCount_emptyCount_errorCount(
    std::int64_t references, std::int64_t renamed, std::int64_t empty, std::int64_t failed) {
  pf::String text =
      renamed > 0 ? pf::String::format(Common::localized(empty != 0 || failed != 0
                                                             ? "IDS_RENAMEPDFS_LIB_PARTIAL_SUCCESS"
                                                             : "IDS_RENAMEPDFS_LIB_SUCCESS"),
                                       renamed, getPluralStr(renamed, false), references,
                                       getPluralStr(references, false), getWasWereStr(renamed))
                  : Common::localized("IDS_RENAMEPDFS_FAILURE");
  // The mixed case has to be tested first, since either of the single tests would also be true for
  // it.
  if (empty > 0 && failed > 0)
    text.append(Common::localized("IDS_RENAMEPDFS_FAILURE_MIXED"));
  else if (empty > 0)
    text.append(Common::localized("IDS_RENAMEPDFS_FAILURE_EMPTY"));
  else if (failed > 0)
    text.append(Common::localized("IDS_RENAMEPDFS_FAILURE_ERROR"));
  return text;
}
