// Reads the input as the main XML part of a paper, as the paper scan does: the first byte
// picks an OpenDocument text's content.xml or a .docx's word/document.xml, the rest is the
// part. The text that reads, and the input itself read as UTF-8 text, are searched for
// groups of temporary citations, which must lie inside the text, in order, each opening
// with the delimiter and closing with its partner.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "formats/papers/PaperText.h"
#include "pf/TextConversion.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "paper text: %s\n", what);
  std::abort();
}

void CheckGroups(std::wstring_view text, std::wstring_view open, std::wstring_view close) {
  std::size_t after = 0;
  for (const Papers::CitationGroup& group : Papers::FindCitationGroups(text, open, close)) {
    if (group.start < after || group.length > text.size() ||
        group.start > text.size() - group.length)
      Fail("a group outside the text or out of order");
    const std::wstring_view whole = text.substr(group.start, group.length);
    if (whole.substr(0, open.size()) != open || whole.size() < open.size() + close.size() ||
        whole.substr(whole.size() - close.size()) != close)
      Fail("a group without its delimiters");
    if (group.inside.empty() || group.inside.size() > Papers::kMaxGroupCharacters)
      Fail("an empty group or one past the bound");
    after = group.start + group.length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const std::string_view part(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string why;
  const std::optional<std::wstring> text = (data[0] & 1) != 0 ? Papers::WordDocumentText(part, why)
                                                              : Papers::OpenDocumentText(part, why);
  if (text) {
    CheckGroups(*text, L"{", L"}");
  } else if (why.empty()) {
    Fail("a part refused without a reason");
  }
  const std::wstring plain = pf::utf8ToWideReplacing(part);
  CheckGroups(plain, L"{", L"}");
  CheckGroups(plain, L"[[", L"]]");
  return 0;
}
