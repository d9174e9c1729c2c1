#include "wordaddin/addin/src/commands/Dialogs.h"

#include <cstdio>
#include <memory>

#include "formats/link/IServer.h"
#include "formats/wt/SearchSpec.h"
#include "pf/Question.h"
#include "pf/TextConversion.h"
#include "pf/UserAgent.h"
#include "wordaddin/addin/src/commands/Commands.h"

namespace CocoaDialogs {

namespace {

std::string Utf8(const CString& text) {
  return pf::wideToUtf8Replacing(text.View());
}

long AskDialog(const std::string& nib, const std::string& message, const std::string& details,
               std::vector<pf::Question::Button> buttons, long defaultResponse, long cancel) {
  pf::Question q;
  q.kind = pf::Question::Kind::WordDialog;
  q.nibName = nib;
  q.messageText = message;
  q.informativeText = details;
  q.buttons = std::move(buttons);
  q.defaultResponse = defaultResponse;
  q.cancelResponse = cancel;
  return pf::UserAgent::current().ask(q).response;
}

// The rows a source finds for a text, as citations; the answer picks one (2000 + row) or the
// first (1001).
int SearchAndChoose(const std::string& nib, const CString& search, const CString& context,
                    std::int32_t sinkID, int groupCount, std::vector<pf::Question::Button> extra,
                    long defaultResponse, std::vector<WT::Citation>& chosen) {
  std::unique_ptr<WT::IServer> server = WT::IServer::CreateInstance();
  std::unique_ptr<WT::IRecordSet> set;
  std::vector<WT::RecordSetRow> rows;
  if (server && !search.IsEmpty()) {
    WT::SearchSpec spec;
    spec.Text = search;
    set = server->Search(spec, sinkID);
    const std::int32_t count = set ? set->GetCount() : 0;
    if (count > 0) rows = set->GetRange(0, count - 1);
  }
  std::string listed;
  for (const WT::RecordSetRow& row : rows)
    listed +=
        Utf8(row.Columns[0]) + "\t" + Utf8(row.Columns[1]) + "\t" + Utf8(row.Columns[2]) + "\n";
  std::vector<pf::Question::Button> buttons = {{"OK", 1001, "\r"}};
  buttons.insert(buttons.end(), extra.begin(), extra.end());
  buttons.push_back({"Cancel", 1002, "\x1b"});
  std::string message = Utf8(search);
  if (!context.IsEmpty()) message += "\n" + Utf8(context);
  const long answer = AskDialog(nib, message, listed, buttons, defaultResponse, 1002);
  std::size_t row = 0;
  if (answer > 2000 && answer <= 2000 + static_cast<long>(rows.size())) {
    row = static_cast<std::size_t>(answer - 2001);
  } else if (answer != 1001) {
    return static_cast<int>(answer);
  }
  // A group keeps at most its limit of citations.
  if (rows.empty() || groupCount >= WT::kMaxCitationsInGroup) return 1002;
  chosen.push_back(set->GetCitation(rows[row].id));
  return 1001;
}

}  // namespace

int CCitationSearchDlg::DoModal() {
  chosen_.clear();
  return SearchAndChoose("CitationSearch", search_, {}, sinkID_, groupCount_, {}, 1001, chosen_);
}

int CResolveUnformattedDlg::DoModal() {
  chosen_.clear();
  // Unattended, a citation nobody can choose for is left as typed.
  return SearchAndChoose("ResolveUnformatted", search_, context_, sinkID_, groupCount_,
                         {{"Ignore", WT::kIgnored, ""}, {"Ignore All", WT::kIgnoreAll, ""}},
                         WT::kIgnored, chosen_);
}

int CEditNoteDlg::DoModal() {
  const CString given = WT::CommandArgument();
  if (!given.IsEmpty()) text_ = given;
  const long answer =
      AskDialog("EditNote", Utf8(text_), {}, {{"OK", 1001, "\r"}, {"Cancel", 1002, ""}},
                text_.IsEmpty() ? 1002 : 1001, 1002);
  return static_cast<int>(answer);
}

int CFormatBibliographyDlg::DoModal() {
  return AskOKCancel("FormatBibliography", Utf8(document_));
}

int AskOKCancel(const std::string& nib, const std::string& message, long defaultResponse) {
  return static_cast<int>(AskDialog(nib, message, {}, {{"OK", 1001, "\r"}, {"Cancel", 1002, ""}},
                                    defaultResponse, 1002));
}

int CFieldCodesContinueDlg::DoModal() {
  return static_cast<int>(AskDialog("FieldCodesContinue", Utf8(WT::LoadCommandString(messageID_)),
                                    {}, {{"Continue", 1001, "\r"}, {"Cancel", 1002, ""}}, 1001,
                                    1002));
}

int CFieldCodesUnsavedDlg::DoModal() {
  return static_cast<int>(AskDialog(
      "FieldCodesUnsaved", "The document has not been saved.", {},
      {{"Save", 1006, "\r"}, {"Don't Save", 1007, ""}, {"Cancel", 1002, ""}}, 1007, 1002));
}

}  // namespace CocoaDialogs
