#include "engine/src/services/import/CImportTranslation.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "Refloom/ImportTypes.h"
#include "engine/src/import/BibTexReader.h"
#include "engine/src/import/FilterFile.h"
#include "engine/src/import/ImportFormats.h"
#include "engine/src/import/ImportLimits.h"
#include "engine/src/import/MappedFile.h"
#include "engine/src/import/TaggedFilter.h"
#include "engine/src/import/TaggedReader.h"
#include "engine/src/import/TextDecoder.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/import/CFilterService.h"
#include "engine/src/services/library/CReferenceTypeService.h"
#include "engine/src/storage/RecordXml.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

namespace fs = std::filesystem;
namespace T = Refloom::ImportType;
using HVServices::HVResult;
using OZ::Import::ImportBatch;
using OZ::Store::Status;
using OZ::Store::TextCodec;

Status CImportTranslation::Read(std::int32_t type, std::string_view bytes,
                                std::wstring_view translation, const fs::path& filterPath,
                                ImportBatch& out, const OZ::Import::ReadProgress& progress) {
  using OZ::Import::TextDecoder;
  // A binary file is told before any of it is decoded.
  if (Status s = TextDecoder::checkText(bytes.substr(0, TextDecoder::kHeadBytes), translation); !s)
    return s;
  if (type == T::kAnyFile) {
    // The kind is told from the first lines.
    TextDecoder::Pieces head(bytes, translation, std::size_t{256} << 10);
    std::wstring first;
    (void)head.next(first);
    if (!head.status()) return head.status();
    type = OZ::Import::ImportFormats::sniff(first);
    if (type == 0)
      return Status::error(HVServices::kErrMemory,
                           "The kind of the file cannot be told from its text; choose the filter "
                           "that reads it.");
  }
  if (type == T::kBibTeX || type == T::kRecordXmlFile || type == T::kRecordXml) {
    std::wstring text;
    if (Status s = TextDecoder::decode(bytes, translation, text); !s) return s;
    if (type == T::kBibTeX) return OZ::Import::BibTexReader().read(text, out, progress);
    const std::string utf8 = TextCodec::toUtf8(text);
    std::size_t number = 0;
    Status status = OZ::Store::RecordXml::readEach(utf8, [&](OZ::Store::RecordData& record) {
      ++number;
      if (!OZ::Import::ImportLimits::fits(record)) {
        out.leaveOut(OZ::Import::LeftOut::kTooLarge, [&] {
          using OZ::Import::ImportLimits;
          return "Record " + std::to_string(number) +
                 " of the file holds more text than a record " + "may (" +
                 ImportLimits::inWords(ImportLimits::kValueChars) + " in one field, " +
                 ImportLimits::inWords(ImportLimits::kRecordChars) +
                 " in all); it was not imported.";
        });
        return Status::ok();
      }
      out.records.push_back(std::move(record));
      return Status::ok();
    });
    out.sumUp();
    return status;
  }
  fs::path filter = filterPath;
  if (const wchar_t* shipped = OZ::Import::ImportFormats::shippedFilter(type)) {
    auto found = m_filters.Find(shipped);
    if (!found)
      return Status::error(
          HVServices::kErrNoProperty,
          "The " + TextCodec::toUtf8(shipped) + " filter that comes with Refloom is missing.");
    filter = *found;
  } else if (type != T::kFilter) {
    return Status::error(HVServices::kErrMemory,
                         "Import type " + std::to_string(type) + " is not one the importer knows.");
  }
  OZ::Import::FilterDocument document;
  if (Status s = OZ::Import::FilterFile::read(filter, document); !s) return s;
  const OZ::Import::TaggedFilter compiled(document, *m_types.Table());
  if (!compiled.hasTags())
    return Status::error(HVServices::kErrMemory, "The filter " + filter.filename().string() +
                                                     " has no tags; it cannot read any file.");
  // Tagged text is read a piece at a time: a large file never stands whole as wide text.
  TextDecoder::Pieces pieces(bytes, translation);
  return OZ::Import::TaggedReader(compiled).read(pieces, out, progress);
}

Status CImportTranslation::ReadInParts(std::int32_t type, OZ::Import::MappedFile& file,
                                       std::wstring_view translation, const fs::path& filterPath,
                                       bool whole, ImportBatch& out,
                                       const OZ::Import::ReadProgress& progress,
                                       const TakePart& take, bool& crossed, double& looked) {
  using OZ::Import::TextDecoder;
  crossed = false;
  const auto lookStart = std::chrono::steady_clock::now();
  const std::string_view bytes = file.view();
  if (Status s = TextDecoder::checkText(bytes.substr(0, TextDecoder::kHeadBytes), translation); !s)
    return s;
  if (type == T::kAnyFile) {
    // The kind is told from the first lines.
    const std::size_t head = std::size_t{256} << 10;
    TextDecoder::Pieces first(bytes.substr(0, head), translation, head);
    std::wstring line;
    (void)first.next(line);
    if (!first.status()) return first.status();
    type = OZ::Import::ImportFormats::sniff(line);
    if (type == 0)
      return Status::error(HVServices::kErrMemory,
                           "The kind of the file cannot be told from its text; choose the filter "
                           "that reads it.");
  }
  const bool tagged = type != T::kBibTeX && type != T::kRecordXmlFile && type != T::kRecordXml;
  auto readWhole = [&]() -> Status {
    if (Status s = Read(type, bytes, translation, filterPath, out, progress); !s) return s;
    return take(out);
  };
  if (whole || type == T::kRecordXmlFile || type == T::kRecordXml) return readWhole();

  // The encoding is told from the whole file, which is let go behind as it is looked at.
  TextDecoder::Chosen chosen;
  if (Status s = TextDecoder::choose(bytes, translation, chosen,
                                     [&file](std::size_t at) { file.release(at); });
      !s)
    return s;
  looked = std::chrono::duration<double>(std::chrono::steady_clock::now() - lookStart).count();
  file.rewind();
  if (!TextDecoder::bytewise(chosen)) return readWhole();

  if (tagged) {
    fs::path filter = filterPath;
    if (const wchar_t* shipped = OZ::Import::ImportFormats::shippedFilter(type)) {
      auto found = m_filters.Find(shipped);
      if (!found)
        return Status::error(
            HVServices::kErrNoProperty,
            "The " + TextCodec::toUtf8(shipped) + " filter that comes with Refloom is missing.");
      filter = *found;
    } else if (type != T::kFilter) {
      return Status::error(HVServices::kErrMemory, "Import type " + std::to_string(type) +
                                                       " is not one the importer knows.");
    }
    OZ::Import::FilterDocument document;
    if (Status s = OZ::Import::FilterFile::read(filter, document); !s) return s;
    const OZ::Import::TaggedFilter compiled(document, *m_types.Table());
    if (!compiled.hasTags())
      return Status::error(HVServices::kErrMemory, "The filter " + filter.filename().string() +
                                                       " has no tags; it cannot read any file.");
    TextDecoder::Pieces pieces(bytes, chosen);
    OZ::Import::TaggedReader reader(compiled);
    reader.takeAsMade([&](ImportBatch& made, std::size_t before) {
      file.release(before + chosen.mark);
      return take(made);
    });
    if (Status s = reader.read(pieces, out, progress); !s) return s;
    return take(out);
  }

  // BibTeX: parts of about kPart bytes, cut after a line end, or in a line longer than a
  // part, between two characters. The reader says where an entry that runs on past a
  // part's end starts, and reads it again with the next part: parts end at entry starts
  // wherever the entries stand, and a value never closed is refused a part at a time.
  constexpr std::size_t kPart = std::size_t{4} << 20;
  OZ::Import::BibTexReader reader;
  std::wstring text, piece;
  for (std::size_t at = std::min(chosen.mark, bytes.size()); at < bytes.size();) {
    std::size_t end = bytes.size();
    if (bytes.size() - at > kPart) end = TextDecoder::cutAt(bytes, at + kPart, kPart, chosen);
    if (Status s = TextDecoder::decode(bytes.substr(at, end - at), chosen, piece); !s) return s;
    text.erase(0, reader.consumed());
    // An entry left over from the part before is a little more than a part: grown by
    // doubling, the text would hold room for two parts (16 MB of wide text) it never uses.
    if (text.capacity() < text.size() + piece.size()) {
      std::wstring joined;
      joined.reserve(text.size() + piece.size() + piece.size() / 16);
      joined += text;
      text.swap(joined);
    }
    text += piece;
    const std::size_t from = at, to = end;
    OZ::Import::ReadProgress part;
    if (progress)
      part = [&](int permille) {
        const std::size_t done = from + (to - from) * static_cast<std::size_t>(permille) / 1000;
        return progress(static_cast<int>(done * 1000 / bytes.size()));
      };
    if (Status s = reader.readPart(text, out, part, end < bytes.size()); !s) return s;
    if (reader.crossedParts()) {
      crossed = true;
      return Status::ok();
    }
    if (Status s = take(out); !s) return s;
    file.release(end);
    at = end;
  }
  reader.endParts(out);
  return Status::ok();
}

std::shared_ptr<const OZ::Store::RefTypeTable> CImportTranslation::Types() {
  return m_types.Table();
}

std::vector<std::string> CImportTranslation::XmlParts(const ImportBatch& batch,
                                                      const OZ::Store::RefTypeTable& types) {
  const auto* table = &types;
  const std::string open = OZ::Store::RecordXml::wrap("", true);
  const std::size_t split = open.find("</records>");
  const auto& records = batch.records;
  // A large import makes a text of hundreds of megabytes: its parts are
  // written on several threads, each straight into one buffer.
  auto write = [&](std::size_t first, std::size_t last, std::string& out) {
    std::size_t guess = 0;
    const std::size_t sample = std::min<std::size_t>(last - first, 64);
    for (std::size_t i = first; i < first + sample; ++i)
      guess += OZ::Store::RecordXml::write(records[i], {}).size() + 64;
    if (sample) out.reserve(out.size() + guess / sample * (last - first) * 9 / 8);
    OZ::Store::RecordXml::Identity identity;
    for (std::size_t i = first; i < last; ++i) {
      const auto* entry = table->byId(records[i].refType);
      identity.typeName = entry ? entry->name : std::string();
      OZ::Store::RecordXml::append(out, records[i], identity);
    }
  };
  constexpr std::size_t kPerThread = 4096;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = std::clamp<std::size_t>(records.size() / kPerThread, 1, cores);
  std::vector<std::string> texts(parts + 2);
  texts.front() = open.substr(0, split);
  texts.back() = open.substr(split);
  std::vector<std::future<void>> running;
  const std::size_t each = (records.size() + parts - 1) / parts;
  for (std::size_t p = 1; p < parts; ++p) {
    const std::size_t first = std::min(records.size(), p * each);
    const std::size_t last = std::min(records.size(), first + each);
    try {
      running.push_back(std::async(std::launch::async, write, first, last, std::ref(texts[p + 1])));
    } catch (const std::system_error&) {
      write(first, last, texts[p + 1]);
    }
  }
  write(0, std::min(records.size(), each), texts[1]);
  for (auto& part : running)
    part.get();
  return texts;
}

std::string CImportTranslation::ToXml(const ImportBatch& batch) {
  std::vector<std::string> texts = XmlParts(batch, *m_types.Table());
  std::size_t total = 0;
  for (const std::string& text : texts)
    total += text.size();
  std::string out;
  out.reserve(total);
  for (std::string& text : texts) {
    out += text;
    std::string().swap(text);
  }
  return out;
}

CImportTranslation::XmlText CImportTranslation::ToXmlText(const ImportBatch& batch) {
  return ToXmlText(batch, *m_types.Table());
}

CImportTranslation::XmlText CImportTranslation::ToXmlText(const ImportBatch& batch,
                                                          const OZ::Store::RefTypeTable& types) {
  std::vector<std::string> texts = XmlParts(batch, types);
  XmlText out;
  std::vector<std::size_t> at;
  for (const std::string& text : texts) {
    at.push_back(out.size);
    out.size += text.size();
  }
  out.data = std::make_unique_for_overwrite<char[]>(out.size + 1);
  out.data[out.size] = '\0';
  // The parts are copied in on several threads too: the copy is as long as the text.
  auto copy = [&](std::size_t i) {
    std::copy(texts[i].begin(), texts[i].end(), out.data.get() + at[i]);
    std::string().swap(texts[i]);
  };
  std::vector<std::future<void>> running;
  for (std::size_t i = 1; i < texts.size(); ++i) {
    if (texts[i].size() < (std::size_t{1} << 20)) {
      copy(i);
      continue;
    }
    try {
      running.push_back(std::async(std::launch::async, copy, i));
    } catch (const std::system_error&) {
      copy(i);
    }
  }
  copy(0);
  for (auto& part : running)
    part.get();
  return out;
}

HVResult CImportTranslation::TranslateText(const wchar_t* filterPath, std::int32_t codePage,
                                           HVServices::IDatabase*, const char* text,
                                           HVServices::IString** recordsXml) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!recordsXml) return CEngineCall::Fail(HVServices::kErrNullParameter, "No text out.");
    *recordsXml = nullptr;
    ImportBatch batch;
    const fs::path filter(TextCodec::toUtf8(filterPath ? filterPath : L""));
    if (HVResult rc = CEngineCall::Result(
            Read(T::kFilter, text ? text : "",
                 OZ::Import::TextDecoder::translationForCodePage(codePage), filter, batch, {})))
      return rc;
    return CEngineCall::SetString(recordsXml, ToXml(batch));
  });
}

HVResult CImportTranslation::GetTranslation(std::int32_t index,
                                            HVServices::IWideString** name) noexcept {
  const auto& names = OZ::Import::TextDecoder::translations();
  if (index < 0 || static_cast<std::size_t>(index) >= names.size())
    return CEngineCall::Fail(HVServices::kErrMemory,
                             "No translation " + std::to_string(index) + ".");
  return CEngineCall::SetWideString(name, names[static_cast<std::size_t>(index)]);
}

}  // namespace ozcore
