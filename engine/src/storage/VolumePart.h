#pragma once

#include <cwctype>
#include <string>

// A physical part of a volume (biblatex's part: volume 7 bound as two books) rides in the
// Volume field as "7, pt. 2", where a user sees and edits it; the styles write the part in
// their own words and the BibTeX export gives it its field again.
namespace OZ::Store {

struct VolumeAndPart {
  std::wstring volume;
  std::wstring part;  // empty when the volume names none
};

inline std::wstring JoinVolumePart(const std::wstring& volume, const std::wstring& part) {
  return volume + L", pt. " + part;
}

// "7, pt. 2", "7, Pt. 2", "7, part 2": volume 7, part 2; anything else is the volume alone.
inline VolumeAndPart SplitVolumePart(const std::wstring& text) {
  const std::size_t comma = text.rfind(L", ");
  if (comma == std::wstring::npos || comma == 0) return {text, {}};
  std::wstring rest = text.substr(comma + 2);
  for (wchar_t& c : rest)
    c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
  for (const wchar_t* word : {L"pt. ", L"part "}) {
    const std::wstring w(word);
    if (rest.rfind(w, 0) == 0 && rest.size() > w.size())
      return {text.substr(0, comma), text.substr(comma + 2 + w.size())};
  }
  return {text, {}};
}

}  // namespace OZ::Store
