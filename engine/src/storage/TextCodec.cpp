#include "engine/src/storage/TextCodec.h"

#include <cstdint>

#include "pf/TextConversion.h"
#include "pf/Utf8.h"

namespace OZ::Store {

std::wstring TextCodec::toWide(std::string_view utf8) {
  return pf::utf8ToWideReplacing(utf8);
}

void TextCodec::toWide(std::string_view utf8, std::wstring& out) {
  pf::utf8ToWideReplacing(utf8, out);
}

void TextCodec::appendUtf8(std::string& out, std::wstring_view wide) {
  pf::appendUtf8Replacing(out, wide);
}

std::string TextCodec::toUtf8(std::wstring_view wide) {
  return pf::wideToUtf8Replacing(wide);
}

bool TextCodec::isValidUtf8(std::string_view bytes) {
  return pf::isValidUtf8(bytes);
}

std::string TextCodec::cp1252ToUtf8(std::string_view bytes) {
  return pf::cp1252ToUtf8(bytes);
}

std::string TextCodec::toUtf8FromCaller(std::string_view bytes) {
  return pf::utf8OrCp1252ToUtf8(bytes);
}

std::filesystem::path TextCodec::pathFromCaller(std::string_view bytes) {
  return std::filesystem::path(pf::utf8OrCp1252ToUtf8(bytes));
}

}  // namespace OZ::Store
