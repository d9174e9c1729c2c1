/*
 * Decides whether a typed name may replace an attachment's file name. checkFilename corrects the
 * name in place and stops at the first refusal, asking its caller's callbacks about a changed
 * extension and about other attachments. canAccept is the lighter test made while typing and
 * changes nothing.
 */
#include "app/references/RenameAttachmentChecks.h"

#include "pf/TextCase.h"
#include "pf/TextConversion.h"

void RenameAttachmentChecks::trimWhiteSpace(std::wstring& name) {
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
  std::size_t begin = 0;
  while (begin < name.size() && blank(name[begin]))
    ++begin;
  std::size_t end = name.size();
  while (end > begin && blank(name[end - 1]))
    --end;
  name = name.substr(begin, end - begin);
}

bool RenameAttachmentChecks::containsNonPrintingChar(const std::wstring& name) {
  for (wchar_t c : name)
    if (c < 32 || c == 0x7f) return true;
  return false;
}

bool RenameAttachmentChecks::isInvalidFilenameFormat(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  return name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos;
}

std::wstring RenameAttachmentChecks::extensionOf(const std::wstring& name) {
  const std::size_t dot = name.rfind(L'.');
  // A leading dot alone starts no extension: ".notes" has none, while "a.tar.gz" has ".gz".
  if (dot == std::wstring::npos || dot == 0) return {};
  return name.substr(dot);
}

void RenameAttachmentChecks::correctDeletedExtension(std::wstring& name,
                                                     const std::wstring& original) {
  if (extensionOf(name).empty()) name += extensionOf(original);
}

bool RenameAttachmentChecks::matchesOriginalFilename(const std::wstring& name,
                                                     const std::wstring& original) {
  // A change of letter case alone counts as the old name.
  return pf::lowercased(name) == pf::lowercased(original);
}

bool RenameAttachmentChecks::isExpectedFileExtension(const std::wstring& name,
                                                     const std::wstring& original) {
  return pf::lowercased(extensionOf(name)) == pf::lowercased(extensionOf(original));
}

// Example: 100 characters of three UTF-8 bytes each take 300 bytes and are refused even when
// maxLength is 0, which only turns off the character limit.
bool RenameAttachmentChecks::isFilenameTooLong(const std::wstring& name, std::size_t maxLength) {
  // Also the file system's limit, which counts bytes: a name of many non-Latin letters
  // can pass the count of characters and still not be storable.
  return (maxLength > 0 && name.size() > maxLength) ||
         pf::wideToUtf8Replacing(name).size() > kNameBytes;
}

RenameAttachmentChecks::Refusal RenameAttachmentChecks::checkFilename(std::wstring& name,
                                                                      const std::wstring& original,
                                                                      const Questions& questions) {
  // Trimming comes first, so a name of blanks is empty by the next check and is refused as
  // invalid.
  trimWhiteSpace(name);
  if (!isInvalidFilenameFormat(name) || containsNonPrintingChar(name)) return Refusal::kInvalid;
  // The extension is restored before the comparisons: "Old" typed for "Old.pdf" becomes "Old.pdf"
  // and is refused as a duplicate.
  correctDeletedExtension(name, original);
  if (matchesOriginalFilename(name, original)) return Refusal::kDuplicate;
  // Without a callback to ask, a changed extension counts as declined.
  if (!isExpectedFileExtension(name, original) &&
      (!questions.confirmExtension ||
       !questions.confirmExtension(extensionOf(original), extensionOf(name))))
    return Refusal::kExtensionDeclined;
  // Without this callback no other attachment is taken to bear the name.
  if (questions.isDuplicateAttachmentName && questions.isDuplicateAttachmentName(name))
    return Refusal::kDuplicate;
  // The length is measured last so that a restored extension counts.
  if (isFilenameTooLong(name, questions.maxLength)) return Refusal::kTooLong;
  return Refusal::kNone;
}

bool RenameAttachmentChecks::canAccept(const std::wstring& typed, const std::wstring& original) {
  // Works on a copy, leaving the typed text alone. The extension is not restored here, so "Old"
  // for "Old.pdf" passes and is left to checkFilename.
  std::wstring name = typed;
  trimWhiteSpace(name);
  return !name.empty() && !matchesOriginalFilename(name, original);
}
