/*
 * Holds a private copy of a styled string and hands it out through plain pointers, counts and a
 * caller-filled struct. A reader takes the text, asks for the run count, then fetches runs by
 * index. Replacing the value affects later reads.
 */
#include "app/core/Controllers/IWideStyledStringImp.h"

#include <string_view>

#include "foundation/Common/CaughtFailure.h"

namespace Refloom {

namespace {
// Bold, italic, underline, superscript and subscript reach the engine.
constexpr std::uint16_t kEngineStyleMask = 0x67;
}  // namespace

IWideStyledStringImp* IWideStyledStringImp::CreateInstance(const CStyledString* text) noexcept {
  try {
    auto* object = new IWideStyledStringImp();
    if (text) object->assign(*text);
    return object;
  } catch (...) {
    Common::LogCaught();
    return nullptr;
  }
}

// The pointer refers to this object's own text, so a later assign can invalidate it.
const wchar_t* IWideStyledStringImp::c_str() noexcept {
  return m_text.text.c_str();
}

std::int64_t IWideStyledStringImp::length() noexcept {
  return static_cast<std::int64_t>(m_text.text.size());
}

std::int32_t IWideStyledStringImp::count_style_runs() noexcept {
  return m_text.runs.GetSize();
}

bool IWideStyledStringImp::get_style_run(std::int32_t index, RunAttributes* attributes) noexcept {
  if (!attributes) return false;
  // Clearing comes before the index checks, so a rejected index still leaves zeroed attributes.
  attributes->length = 0;
  attributes->fontName[0] = 0;
  attributes->style = 0;
  attributes->size = 0;
  const int count = m_text.runs.GetSize();
  if (index == 0 && count == 0) return true;  // one default run
  if (index < 0 || index >= count) return false;
  const CStyleRunElement& run = m_text.runs[index];
  attributes->length = run.length;
  constexpr std::size_t kLast = sizeof(attributes->fontName) / sizeof(wchar_t) - 1;
  const std::wstring_view name = run.FontName();
  std::size_t i = 0;
  // Stops at kLast to keep room for the terminator; longer names are cut.
  for (; i < kLast && i < name.size(); ++i)
    attributes->fontName[i] = name[i];
  attributes->fontName[i] = 0;
  attributes->fontName[kLast] = 0;
  // A face of 0x1F, for example, comes out as 0x07.
  attributes->style = static_cast<std::uint16_t>(run.face & kEngineStyleMask);
  attributes->size = run.size;
  return true;
}

void IWideStyledStringImp::assign(const CStyledString& text) noexcept {
  try {
    CStyledString copy;
    copy.text = text.text;
    for (int i = 0; i < text.runs.GetSize(); ++i)
      copy.runs.Add(text.runs[i]);
    // Replaced only once the copy is complete, so a throw above leaves m_text untouched.
    m_text = std::move(copy);
  } catch (...) {
    // Out of memory: the old value stays.
    Common::LogCaught();
  }
}

}  // namespace Refloom
