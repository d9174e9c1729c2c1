/*
 * Combines a freshly synced record with the edits of an open editor. Edited fields are laid over
 * the synced ones first; the attachments field is then merged again link by link, by comparing the
 * synced, user and last read link lists. The helpers' revert frames move to the synced texts only
 * after the merge, which needs the old frame.
 */
#include "app/references/MergeSyncRecordWithUserEdits.h"

#include <algorithm>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"

namespace {

using LinkInfoRec = IAttachmentFieldHelper::LinkInfoRec;

// The non-empty lines of a field text split at carriage returns.
std::vector<std::wstring> nonEmptyLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  // A missing return makes end the text's size, so the last line is taken too and start then
  // passes the size and ends the loop. "a\r\rb" gives "a" and "b".
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(L'\r', start), text.size());
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool holdsPath(const std::vector<LinkInfoRec>& links, const LinkInfoRec& link) {
  return std::any_of(links.begin(), links.end(),
                     [&](const LinkInfoRec& other) { return comp_link_path(other, link); });
}

// The synced attachments with the user's removals and additions since the
// editor last read the field.
CStyledString mergeAttachments(const CStyledString& syncedField, const std::wstring& userText,
                               IAttachmentFieldHelper& helper) {
  const std::vector<std::wstring> userLines = nonEmptyLines(userText);
  CStyledString merged = syncedField;

  // Example: last read A, B; the user has B, C; synced is A, B, D. A is missing from the user's
  // links and is deleted, C is missing from the last read ones and is appended, so the result is
  // B, D, C.
  std::vector<LinkInfoRec> syncedLinks, userLinks, lastReadLinks;
  helper.GetInfo(syncedField.text, syncedLinks);
  helper.GetInfo(userText, userLinks);
  helper.GetInfo(helper.GetRevertFrame(), lastReadLinks);

  for (const LinkInfoRec& removed : lastReadLinks) {
    if (holdsPath(userLinks, removed)) continue;
    const auto found =
        std::find_if(syncedLinks.begin(), syncedLinks.end(),
                     [&](const LinkInfoRec& s) { return comp_link_path(s, removed); });
    // The sync has dropped this link already, so there is nothing left to delete.
    if (found == syncedLinks.end()) continue;
    // Later positions count without the deleted link, as the merged text does.
    if (helper.DeleteLink(static_cast<int>(found - syncedLinks.begin()), merged))
      syncedLinks.erase(found);
  }

  // The same index serves links and lines, which relies on GetInfo giving one link per non-empty
  // line in order.
  for (std::size_t i = 0; i < userLinks.size(); ++i) {
    if (holdsPath(lastReadLinks, userLinks[i])) continue;
    // A link without a line of its own adds nothing, not even a separator.
    if (i >= userLines.size()) continue;
    if (!merged.IsEmpty()) merged += L'\r';
    merged += userLines[i].c_str();
  }
  return merged;
}

}  // namespace

bool comp_link_path(const LinkInfoRec& a, const LinkInfoRec& b) {
  return a.path == b.path;
}

OZRecord MergeSyncRecordWithUserEdits(const OZRecord& synced, const OZRecord& edits,
                                      HVServices::ReferenceTypeID referenceType,
                                      IAttachmentFieldHelper* attachmentHelper,
                                      IFigureFieldHelper* figureHelper) {
  OZRecord result = synced;
  if (referenceType != 0) result.SetReferenceType(referenceType);
  // This also copies the user's raw attachments text, which stands when no attachment helper is
  // given.
  for (const auto& [id, value] : edits.Fields())
    result.SetField(id, value);

  const CStyledString syncedAttachments = synced.GetField(HVServices::Fields::kFileAttachments);
  const auto userAttachments = edits.Fields().find(HVServices::Fields::kFileAttachments);
  if (userAttachments != edits.Fields().end() && attachmentHelper) {
    result.SetField(
        HVServices::Fields::kFileAttachments,
        mergeAttachments(syncedAttachments, userAttachments->second.text, *attachmentHelper));
    // The commit comes before the new frame is set, since the helper compares the synced text with
    // the frame it still holds.
    attachmentHelper->CommitSyncChanges(syncedAttachments.text);
    attachmentHelper->SetRevertFrame(syncedAttachments.text);
  }
  if (attachmentHelper) attachmentHelper->SetRevertFrame(syncedAttachments.text);
  if (figureHelper) figureHelper->SetRevertFrame(synced.GetField(HVServices::Fields::kFigure).text);
  return result;
}
