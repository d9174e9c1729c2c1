/*
 * Serves two kinds of formatting. A format request is parsed, run as a FormatJob and delivered by
 * FormatServices. A manuscript is searched for citation groups, which CWordLinkServer formats
 * together with a bibliography; the callback then gets the formatted citations, the manuscript
 * with them put in place, and the bibliography entries, in that order. The first callback result
 * other than zero ends the delivery and is returned.
 */
#include "engine/src/services/format/CFormatService.h"

#include <algorithm>
#include <iterator>

#include "engine/src/format/FormatRequest.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/format/FormatServices.h"
#include "engine/src/services/word/CWordLinkServer.h"
#include "formats/papers/PaperText.h"
#include "foundation/Common/CStyleRunElement.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"

namespace ozcore {

HVServices::HVResult CFormatService::FormatRequest(
    const char* request, HVServices::IFormatServiceCallback* callback) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!request || !callback)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No request or no callback.");
    OZ::Format::FormatRequest parsed;
    std::string error;
    // List requests are turned away here, as CFormatRecordListService takes those and needs a list
    // besides.
    if (!OZ::Format::FormatRequest::Parse(request, parsed, error) || parsed.listRequest)
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               error.empty() ? "Not a format request." : error);
    std::vector<OZ::Format::FormattedItem> items;
    // The job keeps a pointer to the samples, so parsed must live until Run returns, as it does
    // here.
    if (!m_shared.Job(&parsed.samples).Run(parsed, items, error))
      return CEngineCall::Fail(HVServices::kErrNoProperty, error);
    return FormatServices::Deliver(items, callback);
  });
}

namespace {

HVServices::IFormatServiceCallback::TextAttributes AttributesOf(const CStyleRunElement* run) {
  HVServices::IFormatServiceCallback::TextAttributes attributes;
  // A null run stands for plain text and gives the default attributes.
  if (!run) return attributes;
  const std::wstring_view name = run->FontName();
  // Copies at most one character less than the array holds, so a long font name is cut and the
  // last element is never written.
  std::copy_n(name.data(), std::min(name.size(), std::size(attributes.fontName) - 1),
              attributes.fontName);
  attributes.style = run->face;
  attributes.size = run->size;
  attributes.charset = run->charSet;
  return attributes;
}

// Styled text handed to the callback a run at a time, through cite or text calls.
template <class Each>
HVServices::HVResult EachRun(const CStyledString& text, Each each) {
  // Walks the runs with at as the position in the text. With 10 characters and runs of 4 and 8,
  // the second is cut to 6; with a single run of 4, the remaining 6 characters go out afterwards
  // with default attributes.
  int at = 0;
  for (int r = 0; r < text.runs.GetSize() && at < text.GetLength(); ++r) {
    const int length = std::min(text.runs[r].length, text.GetLength() - at);
    // An empty run would otherwise cause a call with no text.
    if (length <= 0) continue;
    const std::wstring piece =
        text.text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
    if (HVServices::HVResult rc = each(piece, AttributesOf(&text.runs[r]))) return rc;
    at += length;
  }
  if (at < text.GetLength())
    return each(text.text.substr(static_cast<std::size_t>(at)), AttributesOf(nullptr));
  return 0;
}

}  // namespace

HVServices::HVResult CFormatService::FormatManuscript(
    const char* text, HVServices::IFormatServiceCallback* callback) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!text || !callback)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No manuscript or no callback.");
    const std::wstring manuscript = pf::utf8ToWideReplacing(text);
    const wchar_t* open = Common::Preferences::strOpenExpr;
    const wchar_t* close = Common::Preferences::strCloseExpr;
    // A delimiter preference that is null or empty falls back to a brace; an empty delimiter would
    // mark nothing.
    const std::vector<Papers::CitationGroup> groups = Papers::FindCitationGroups(
        manuscript, open && *open ? open : L"{", close && *close ? close : L"}");
    // One entry per group, in the same order. The loops below depend on this, as they pair
    // formatted.groups[g] with groups[g].
    std::vector<std::vector<WT::Citation>> citations;
    for (const Papers::CitationGroup& group : groups)
      citations.push_back(CWordLinkServer::CitationsOfGroup(group.inside));
    CWordLinkServer server(m_request);
    const CWordLinkServer::TextFormatting formatted =
        server.FormatCitationGroups(citations, std::wstring(), 1);
    for (const std::optional<CStyledString>& group : formatted.groups) {
      // A group without a result gets no cite calls; its original text still appears in the
      // manuscript record below.
      if (!group) continue;
      if (HVServices::HVResult rc = callback->OnBeginCite()) return rc;
      if (HVServices::HVResult rc = EachRun(*group, [&](const std::wstring& piece, const auto& a) {
            return callback->OnFormatCite(piece.c_str(), a);
          }))
        return rc;
      if (HVServices::HVResult rc = callback->OnEndCite()) return rc;
    }
    // The manuscript with its groups formatted, then each bibliography entry.
    auto text_ = [&](const std::wstring& piece, const auto& a) {
      return callback->OnFormatText(piece.c_str(), a);
    };
    if (HVServices::HVResult rc = callback->OnBeginRecord()) return rc;
    std::size_t at = 0;
    // Here at marks the end of the text already sent. For a group at 10 with length 5, characters
    // 0 to 9 go out plain, then the formatted group, and at becomes 15. A group without a result
    // leaves at where it is, so the next plain piece includes it as it was typed.
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (!formatted.groups[g]) continue;
      if (groups[g].start > at)
        if (HVServices::HVResult rc =
                text_(manuscript.substr(at, groups[g].start - at), AttributesOf(nullptr)))
          return rc;
      if (HVServices::HVResult rc = EachRun(*formatted.groups[g], text_)) return rc;
      at = groups[g].start + groups[g].length;
    }
    if (at < manuscript.size())
      if (HVServices::HVResult rc = text_(manuscript.substr(at), AttributesOf(nullptr))) return rc;
    if (HVServices::HVResult rc = callback->OnEndRecord()) return rc;
    for (const CStyledString& entry : formatted.bibliography) {
      if (HVServices::HVResult rc = callback->OnBeginRecord()) return rc;
      if (HVServices::HVResult rc = EachRun(entry, text_)) return rc;
      if (HVServices::HVResult rc = callback->OnEndRecord()) return rc;
    }
    return 0;
  });
}

}  // namespace ozcore
