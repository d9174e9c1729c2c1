// Reads the input as a BibTeX file, as an import does: text between entries, @string
// macros joined with "#", @comment and @preamble, crossref, LaTeX escapes in values and
// names. None may crash; a file that cannot be read says why, and every record made
// holds a field. The same text read in parts, cut anywhere as a large file's parts may
// be, gives the same records and the same notes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/import/BibTexReader.h"
#include "engine/src/import/TextDecoder.h"

namespace {

[[noreturn]] void FailBibTex(const char* what) {
  std::fprintf(stderr, "bibtex reader: %s\n", what);
  std::abort();
}

// Reads the text as the importer reads a large file, in parts of about `size` characters
// that do not part a carriage return from its line feed; false when the parts must be read
// as one text (an entry refers to one in another part) or the reading failed.
bool ReadInParts(std::wstring_view text, std::size_t size, OZ::Import::ImportBatch& out) {
  using namespace OZ::Import;
  BibTexReader reader;
  ImportBatch batch;
  std::wstring held;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.size(), at + size);
    if (end < text.size() && text[end - 1] == L'\r' && text[end] == L'\n') ++end;
    held.erase(0, reader.consumed());
    held.append(text.substr(at, end - at));
    if (!reader.readPart(held, batch, {}, end < text.size()) || reader.crossedParts()) return false;
    for (auto& record : batch.records)
      out.records.push_back(std::move(record));
    batch.records.clear();
    at = end;
  }
  reader.endParts(batch);
  out.notes = batch.notes;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  using namespace OZ::Import;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::wstring text;
  if (!TextDecoder::decode(bytes, TextDecoder::kNoTranslation, text)) return 0;
  ImportBatch batch;
  const OZ::Store::Status status = BibTexReader().read(text, batch);
  if (!status) {
    if (status.message().empty()) FailBibTex("reading failed without a word");
    return 0;
  }
  for (const auto& record : batch.records)
    if (record.fields.empty()) FailBibTex("a record without fields");

  // A cross-reference is looked up in its own part only, which may hold another entry of
  // the parent's key.
  std::wstring lowered(text);
  for (wchar_t& c : lowered)
    c = static_cast<wchar_t>(std::towlower(c));
  if (lowered.find(L"crossref") != std::wstring::npos) return 0;
  ImportBatch parts;
  const std::size_t partSize = size == 0 ? 1 : 1 + data[0] % 61;
  if (!ReadInParts(text, partSize, parts)) return 0;
  if (parts.notes != batch.notes) {
    for (const auto& note : batch.notes)
      std::fprintf(stderr, "whole: %s\n", note.c_str());
    for (const auto& note : parts.notes)
      std::fprintf(stderr, "parts: %s\n", note.c_str());
    FailBibTex("the parts' notes differ from the whole file's");
  }
  if (parts.records.size() != batch.records.size())
    FailBibTex("the parts hold other records than the whole file");
  for (std::size_t i = 0; i < parts.records.size(); ++i) {
    const auto& a = parts.records[i];
    const auto& b = batch.records[i];
    if (a.refType != b.refType || a.fields.size() != b.fields.size() ||
        !std::equal(a.fields.begin(), a.fields.end(), b.fields.begin(),
                    [](const auto& x, const auto& y) {
                      return x.first == y.first && x.second.text() == y.second.text();
                    }))
      FailBibTex("a record read in parts differs from the whole file's");
  }
  return 0;
}
