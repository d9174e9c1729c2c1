#include "engine/src/attachments/AttachmentNames.h"

#include <unistd.h>

#include <cwctype>

#include "engine/src/storage/TextCodec.h"
#include "pf/TextCase.h"

namespace ozcore {

using OZ::Store::TextCodec;

namespace {

bool IsRefusedNameChar(wchar_t c) {
  return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == L'/' || c == L'\\' || c == L':' ||
         c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' || c == L'|' ||
         c == 0x2028 || c == 0x2029 || c == 0xfeff;
}

bool IsNameSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == 0xa0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200b);
}

std::size_t Utf8Size(const std::wstring& text) {
  return TextCodec::toUtf8(text).size();
}

}  // namespace

std::size_t AttachmentNames::NameLimit(const std::string& folder) {
  const long limit = folder.empty() ? -1 : ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 && limit < 4096 ? static_cast<std::size_t>(limit) : 255;
}

std::wstring AttachmentNames::Clean(const std::wstring& text) {
  std::wstring line = text.substr(0, text.find_first_of(L"\r\n"));
  std::wstring out;
  bool gap = false;
  for (wchar_t c : line) {
    if (IsRefusedNameChar(c) || IsNameSpace(c)) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out.push_back(L' ');
    gap = false;
    out.push_back(c);
  }
  const auto edge = [](wchar_t c) { return c == L'.' || c == L' '; };
  while (!out.empty() && edge(out.front()))
    out.erase(0, 1);
  while (!out.empty() && edge(out.back()))
    out.pop_back();
  return out;
}

std::wstring AttachmentNames::Extension(const std::wstring& name) {
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0 || dot + 1 == name.size()) return {};
  const std::wstring ext = name.substr(dot);
  for (wchar_t c : ext.substr(1))
    if (!std::iswalnum(static_cast<wint_t>(c))) return {};
  return ext.size() <= 16 ? ext : std::wstring();
}

std::wstring AttachmentNames::Fit(const std::wstring& name, std::size_t limit) {
  if (Utf8Size(name) <= limit) return name;
  const std::wstring ext = Extension(name);
  std::wstring stem = name.substr(0, name.size() - ext.size());
  const std::size_t extSize = Utf8Size(ext);
  if (extSize >= limit) return {};
  // Whole characters only: drop from the end until it fits.
  std::size_t size = Utf8Size(stem);
  while (!stem.empty() && size + extSize > limit) {
    size -= Utf8Size(std::wstring(1, stem.back()));
    stem.pop_back();
  }
  while (!stem.empty() && (stem.back() == L' ' || stem.back() == L'.'))
    stem.pop_back();
  return stem.empty() ? std::wstring() : stem + ext;
}

std::wstring AttachmentNames::FromFields(const std::vector<std::wstring>& texts,
                                         const std::wstring& extension, std::size_t limit) {
  std::wstring stem;
  for (const std::wstring& text : texts) {
    const std::wstring part = Clean(text);
    if (part.empty()) continue;
    if (!stem.empty()) stem += L'_';
    stem += part;
  }
  if (stem.empty()) return {};
  return Fit(stem + Clean(extension).insert(0, extension.empty() ? L"" : L"."), limit);
}

std::wstring AttachmentNames::Unique(const std::wstring& name,
                                     const std::vector<std::wstring>& taken, std::size_t limit) {
  std::vector<std::wstring> lowered;
  for (const std::wstring& t : taken)
    lowered.push_back(pf::lowercased(t));
  const auto free = [&](const std::wstring& candidate) {
    const std::wstring low = pf::lowercased(candidate);
    for (const std::wstring& t : lowered)
      if (t == low) return false;
    return true;
  };
  std::wstring fitted = Fit(name, limit);
  if (fitted.empty()) return {};
  if (free(fitted)) return fitted;
  const std::wstring ext = Extension(fitted);
  for (int n = 2; n < 100000; ++n) {
    const std::wstring suffix = L"_" + std::to_wstring(n) + ext;
    std::wstring stem = Fit(fitted.substr(0, fitted.size() - ext.size()),
                            limit - std::min(limit, Utf8Size(suffix)));
    const std::wstring candidate = stem + suffix;
    if (!stem.empty() && free(candidate)) return candidate;
  }
  return {};
}

std::vector<std::int32_t> AttachmentNames::PatternFieldIds(const wchar_t* pattern) {
  std::vector<std::int32_t> ids;
  const std::wstring text = pattern ? pattern : L"";
  std::size_t at = 0;
  for (int read = 0; read < 3; ++read) {
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at])))
      ++at;
    std::size_t end = at;
    while (end < text.size() && std::iswdigit(static_cast<wint_t>(text[end])))
      ++end;
    if (end == at || end - at > 9) break;
    const long id = std::stol(text.substr(at, end - at));
    if (id != 0) ids.push_back(static_cast<std::int32_t>(id));
    at = end;
  }
  return ids;
}

}  // namespace ozcore
