#pragma once

#include "HVServices/Types.h"
#include "app/core/Records/OZRecord.h"
#include "app/references/IAttachmentFieldHelper.h"
#include "app/references/IFigureFieldHelper.h"

// The library's new version of a record that is open for editing, with the
// user's edits kept: fields the user edited come from the edits, the others
// from the synced record; the file attachments are merged link by link when
// an attachment helper is given (links the user removed since the last read
// are removed from the synced list, links the user added are appended to it).
// A reference type of 0 keeps the synced record's type. The helpers' revert
// values become the synced texts.
[[nodiscard]] OZRecord MergeSyncRecordWithUserEdits(const OZRecord& synced, const OZRecord& edits,
                                                    HVServices::ReferenceTypeID referenceType,
                                                    IAttachmentFieldHelper* attachmentHelper,
                                                    IFigureFieldHelper* figureHelper);

// Whether two links name the same file: their paths equal, character by character.
[[nodiscard]] bool comp_link_path(const IAttachmentFieldHelper::LinkInfoRec& a,
                                  const IAttachmentFieldHelper::LinkInfoRec& b);
