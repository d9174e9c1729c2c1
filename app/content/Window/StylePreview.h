#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/styles/Output/PrintStream.h"

// The data source of a style's preview: the engine formats the request (service 2) into the
// stream, on a page of one-inch margins in the display font of the preferences. The
// request is borrowed; the caller keeps it while the source is in use.
class CStylePreviewDataSource : public PrintStream::IDataSource {
 public:
  explicit CStylePreviewDataSource(const std::string& request) : m_request(request) {}

  bool Begin(PrintStream::IStream& stream) override;
  // One pass: the whole preview, then false. An engine error is queued for the user and
  // thrown (HVServices::FailOnError).
  bool DoNext(PrintStream::IStream& stream) override;

  // The page: margins of 1440 twips, the font "prefFontsDisplayFont" (else the user font)
  // at "prefFontsDisplayFontSize" (else 12 points).
  static PrintStream::PageLayout PreviewPageLayout();

 private:
  const std::string& m_request;
};

// A path as XML text: "&" first, then the quotes and the angle brackets.
std::string EscapeForPreviewRequest(const std::string& path);
// A template with the escaped path in place of its first "%@" only; unchanged without one.
std::string FillPreviewTemplate(std::string request, const std::wstring& stylePath);
// The resource "PreviewTemplate.xml" with the escaped path in place of its first "%@";
// with record keys (the references selected in a library), a request of those instead of
// the template's samples. Empty text when the template cannot be read.
std::string MakePreviewRequest(const std::wstring& stylePath, const std::vector<std::string>& keys);
// The RTF of a style's preview; nothing when the engine cannot format it (its error has
// been queued for the user then).
std::optional<std::string> MakeStylePreview(const std::wstring& stylePath);
