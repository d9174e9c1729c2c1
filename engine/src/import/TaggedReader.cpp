#include "engine/src/import/TaggedReader.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "engine/src/import/ImportLimits.h"
#include "engine/src/import/ImportText.h"
#include "engine/src/import/SourceParser.h"
#include "engine/src/storage/InParts.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Import {

using Store::FieldId;
using Store::Fields;
using Store::RecordData;
using Store::Status;
using Store::StyledText;
using Store::TextCodec;
using Store::TypeId;

namespace {

bool isNameField(FieldId id) {
  return id == Fields::kAuthor || id == Fields::kSecondaryAuthor || id == Fields::kTertiaryAuthor ||
         id == Fields::kSubsidiaryAuthor || id == Fields::kTranslatedAuthor;
}
// Fields that keep one value per line.
bool isListField(FieldId id) {
  return isNameField(id) || id == Fields::kKeywords || id == Fields::kUrl ||
         id == Fields::kFileAttachments;
}

// A tag as people name it: "ER" for "ER  -".
std::string tagName(std::wstring_view key) {
  while (!key.empty() && !std::iswalnum(key.back()))
    key.remove_suffix(1);
  return TextCodec::toUtf8(key);
}

// Leading blanks, a tab counting to the next multiple of 8.
int indentOf(std::wstring_view line) {
  int depth = 0;
  for (wchar_t c : line) {
    if (c == L' ')
      ++depth;
    else if (c == L'\t')
      depth = (depth / 8 + 1) * 8;
    else
      break;
  }
  return depth;
}

bool isSmallWord(std::wstring_view w) {
  static const wchar_t* const kSmall[] = {L"a",  L"an",  L"and",  L"as", L"at",   L"but",
                                          L"by", L"for", L"from", L"in", L"into", L"of",
                                          L"on", L"or",  L"the",  L"to", L"with"};
  for (const wchar_t* s : kSmall)
    if (w == s) return true;
  return false;
}

std::wstring changeCase(const std::wstring& text, wchar_t code) {
  std::wstring out = text;
  switch (code) {
    case L'L':
      for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towlower(c));
      break;
    case L'S': {
      bool first = true;
      for (wchar_t& c : out) {
        if (!std::iswalpha(c)) {
          if (c == L'\r') first = true;
          continue;
        }
        c = static_cast<wchar_t>(first ? std::towupper(c) : std::towlower(c));
        first = false;
      }
      break;
    }
    case L'H': {
      std::size_t i = 0;
      bool firstWord = true;
      while (i < out.size()) {
        while (i < out.size() && !std::iswalpha(out[i])) {
          if (out[i] == L'\r') firstWord = true;
          ++i;
        }
        std::size_t j = i;
        while (j < out.size() && (std::iswalpha(out[j]) || out[j] == L'\''))
          ++j;
        if (j == i) break;
        for (std::size_t k = i; k < j; ++k)
          out[k] = static_cast<wchar_t>(std::towlower(out[k]));
        if (firstWord || !isSmallWord(std::wstring_view(out).substr(i, j - i)))
          out[i] = static_cast<wchar_t>(std::towupper(out[i]));
        firstWord = false;
        i = j;
      }
      break;
    }
    default:
      break;
  }
  return out;
}

std::wstring omit(std::wstring value, const std::vector<std::wstring>& entries) {
  bool changed = true;
  while (changed && !value.empty()) {
    changed = false;
    for (const std::wstring& e : entries) {
      if (e.empty() || value.size() < e.size()) continue;
      if (value.compare(value.size() - e.size(), e.size(), e) == 0) {
        value.erase(value.size() - e.size());
        changed = true;
      } else if (value.compare(0, e.size(), e) == 0) {
        value.erase(0, e.size());
        changed = true;
      }
    }
    value = std::wstring(trim(value));
  }
  return value;
}

// The text of a MARC field: its subfields without their codes, joined by blanks.
std::wstring marcText(std::wstring_view data, const std::wstring& delimiter, bool codeIsData) {
  if (data.find(delimiter) == std::wstring_view::npos) return std::wstring(trim(data));
  std::wstring out;
  std::size_t at = data.find(delimiter);
  while (at != std::wstring_view::npos) {
    std::size_t start = at + delimiter.size();
    const std::size_t next = data.find(delimiter, start);
    if (!codeIsData && start < data.size()) ++start;
    const std::wstring_view piece =
        trim(data.substr(start, next == std::wstring_view::npos ? data.npos : next - start));
    if (!piece.empty()) {
      if (!out.empty()) out += L' ';
      out += piece;
    }
    at = next;
  }
  return out;
}

}  // namespace

Status TaggedReader::read(std::wstring_view text, ImportBatch& out, const ReadProgress& progress) {
  State state;
  if (Status s = readPiece(text, state, out, progress, 0, text.size(), text.size()); !s) return s;
  finishClosed(state, out);
  return end(state, out, progress);
}

Status TaggedReader::read(TextDecoder::Pieces& pieces, ImportBatch& out,
                          const ReadProgress& progress) {
  State state;
  // Three pieces are at work at once: the next one decoded on a thread of its
  // own, this one split into lines here, and the records closed in the one
  // before made on other threads; they join the batch in file order.
  // A piece's text is let go on whichever thread made its records last; its room goes
  // back to a few kept for the pieces after, so a large file does not fault in fresh
  // megabytes for every piece. Declared first: the futures below wait on their work
  // before it goes.
  struct Spare {
    std::mutex mutex;
    std::vector<std::unique_ptr<std::wstring>> texts;
  };
  const auto spare = std::make_shared<Spare>();
  const auto pieceText = [spare]() -> std::shared_ptr<std::wstring> {
    std::unique_ptr<std::wstring> text;
    {
      std::lock_guard<std::mutex> lock(spare->mutex);
      if (!spare->texts.empty()) {
        text = std::move(spare->texts.back());
        spare->texts.pop_back();
      }
    }
    if (!text) text = std::make_unique<std::wstring>();
    return {text.release(), [spare](std::wstring* done) {
              std::unique_ptr<std::wstring> owned(done);
              constexpr std::size_t kKept = 3;
              std::lock_guard<std::mutex> lock(spare->mutex);
              if (spare->texts.size() < kKept) spare->texts.push_back(std::move(owned));
            }};
  };
  struct Decoded {
    std::shared_ptr<std::wstring> text;
    std::size_t before = 0, after = 0;
    bool given = false;
    bool longLine = false;
  };
  const auto decodeNext = [&pieces, &pieceText] {
    Decoded piece;
    piece.text = pieceText();
    piece.before = pieces.done();
    piece.given = pieces.next(*piece.text);
    piece.longLine = pieces.longLine();
    piece.after = pieces.done();
    return piece;
  };
  const auto ahead = [&decodeNext] {
    try {
      return std::async(std::launch::async, decodeNext);
    } catch (const std::system_error&) {
      return std::async(std::launch::deferred, decodeNext);
    }
  };
  std::future<std::vector<ImportBatch>> making;
  const auto joinMade = [&] {
    if (!making.valid()) return;
    std::vector<ImportBatch> made = making.get();
    join(made, out);
  };
  std::future<Decoded> decoding = ahead();
  while (true) {
    Decoded piece = decoding.get();
    if (!piece.given) break;
    decoding = ahead();
    if (piece.longLine) {
      longLine(state);
      continue;
    }
    if (Status s = readPiece(*piece.text, state, out, progress, piece.before,
                             piece.after - piece.before, pieces.total());
        !s)
      return s;
    // The record still open goes on in the next piece: it keeps its own copy of its lines.
    own(state);
    auto closed = std::make_shared<std::vector<Pending>>(std::move(state.closed));
    state.closed.clear();
    // What the closed records' lines are views of.
    auto kept = std::make_shared<std::vector<std::shared_ptr<const void>>>(std::move(state.kept));
    state.kept.clear();
    kept->push_back(std::move(piece.text));
    joinMade();
    if (take_)
      if (Status s = take_(out, piece.before); !s) return s;
    auto make = [this, closed, kept] { return makeClosed(*closed); };
    try {
      making = std::async(std::launch::async, make);
    } catch (const std::system_error&) {
      making = std::async(std::launch::deferred, make);
    }
  }
  joinMade();
  if (!pieces.status()) return pieces.status();
  return end(state, out, progress);
}

void TaggedReader::finishClosed(State& state, ImportBatch& out) const {
  std::vector<ImportBatch> made = makeClosed(state.closed);
  state.closed.clear();
  join(made, out);
}

void TaggedReader::join(std::vector<ImportBatch>& made, ImportBatch& out) {
  for (ImportBatch& batch : made)
    out.join(std::move(batch));
}

std::vector<ImportBatch> TaggedReader::makeClosed(std::vector<Pending>& closed) const {
  constexpr std::size_t kRun = 128;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // Each run into a batch of its own, taken in turn by the threads and joined in
  // file order: the same records and notes as one thread would give.
  std::vector<ImportBatch> batches((closed.size() + kRun - 1) / kRun);
  auto run = [&](std::size_t part) {
    const std::size_t first = part * kRun;
    const std::size_t last = std::min(closed.size(), first + kRun);
    batches[part].records.reserve(last - first);
    for (std::size_t i = first; i < last; ++i)
      finish(closed[i], batches[part]);
  };
  Store::runTakingTurns(batches.size(), cores, run);
  return batches;
}

void TaggedReader::own(State& state) {
  // Only the lines added since the last piece: those before are owned already, and
  // copying them again at every piece would grow with the square of the record.
  auto keep = [&](std::wstring_view& view) {
    state.owned.emplace_back(view);
    view = state.owned.back();
  };
  std::vector<Entry>& entries = state.record.entries;
  if (state.ownedEntries > 0 && state.ownedEntries <= entries.size()) {
    std::vector<std::wstring_view>& more = entries[state.ownedEntries - 1].more;
    for (std::size_t i = state.ownedMore; i < more.size(); ++i)
      keep(more[i]);
  }
  for (std::size_t e = state.ownedEntries; e < entries.size(); ++e) {
    keep(entries[e].first);
    for (std::wstring_view& line : entries[e].more)
      keep(line);
  }
  state.ownedEntries = entries.size();
  state.ownedMore = entries.empty() ? 0 : entries.back().more.size();
}

void TaggedReader::longLine(State& state) {
  const int lineNo = ++state.lineNo;
  if (state.inRecord) {
    state.record.tooLarge = true;
    state.current = -1;
  } else if (state.longLinesOutside++ == 0) {
    state.firstLongLineOutside = lineNo;
  }
}

std::string TaggedReader::tooLargeNote(int line) {
  return "The record from line " + std::to_string(line) + " is larger than a record may be (" +
         ImportLimits::inWords(ImportLimits::kValueChars) + " of text in one field, " +
         ImportLimits::inWords(ImportLimits::kRecordChars) + " in all); it was not imported.";
}

Status TaggedReader::readPiece(std::wstring_view text, State& state, ImportBatch& out,
                               const ReadProgress& progress, std::size_t doneBefore,
                               std::size_t pieceBytes, std::size_t totalBytes) {
  Pending& record = state.record;
  bool& inRecord = state.inRecord;
  int& current = state.current;

  auto begin = [&](int line) {
    record.entries.clear();
    record.ended = false;
    record.firstLine = line;
    record.chars = 0;
    record.tooLarge = false;
    state.owned.clear();
    state.ownedEntries = state.ownedMore = 0;
    inRecord = true;
    current = -1;
  };
  auto close = [&](bool ended) {
    record.ended = ended;
    if (!state.owned.empty()) {
      // Begun in an earlier piece, it is the piece's first; its own copies of
      // its lines go with it.
      state.kept.push_back(std::make_shared<std::deque<std::wstring>>(std::move(state.owned)));
      state.owned.clear();
    }
    state.ownedEntries = state.ownedMore = 0;
    state.closed.push_back(std::move(record));
    record = Pending{};
    inRecord = false;
    current = -1;
  };

  // A record over the limits keeps no more lines: what it holds stays bounded.
  auto grow = [&](std::size_t chars) {
    if (record.tooLarge) return false;
    if ((record.chars += chars) <= ImportLimits::kRecordChars) return true;
    record.tooLarge = true;
    current = -1;
    return false;
  };

  const int layout = filter_.layout();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != L'\n' && text[end] != L'\r')
      ++end;
    const std::wstring_view line = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size())
      pos += text[pos] == L'\r' && pos + 1 < text.size() && text[pos + 1] == L'\n' ? 2 : 1;
    const int lineNo = ++state.lineNo;
    if (progress && lineNo % 4096 == 0) {
      const std::size_t done =
          doneBefore + pos * pieceBytes / std::max<std::size_t>(text.size(), 1);
      if (!progress(static_cast<int>(done * 1000 / std::max<std::size_t>(totalBytes, 1))))
        return Status::error(HVServices::kErrCancelled, "The import was cancelled.");
    }

    if (line.size() > ImportLimits::kValueChars) {
      --state.lineNo;
      longLine(state);
      continue;
    }
    const std::wstring_view content = trim(line);
    if (content.empty()) {
      if (layout == 0 && inRecord) close(true);
      continue;
    }
    if (layout == 1 && content == filter_.terminatingText()) {
      if (inRecord) close(true);
      continue;
    }
    if (layout == 4 && !filter_.leadingText().empty() &&
        line.substr(0, filter_.leadingText().size()) == filter_.leadingText()) {
      if (inRecord) close(true);
      begin(lineNo);
    }

    std::wstring_view data;
    if (const std::wstring* found = filter_.matchTag(line, data)) {
      const std::wstring& key = *found;
      switch (layout) {
        case 3:
          if (!filter_.firstTag().empty() ? key == filter_.firstTag() : !inRecord) {
            if (inRecord) {
              if (!filter_.lastTag().empty()) ++state.missingEnd;
              close(false);
            }
            begin(lineNo);
          } else if (!inRecord) {
            continue;  // outside any record (a file header, the end-of-file mark)
          }
          if (!filter_.lastTag().empty() && key == filter_.lastTag()) {
            close(true);
            continue;
          }
          break;
        case 2:
          if (!inRecord) {
            begin(lineNo);
            state.firstKey = key;
          } else if (key == state.firstKey) {
            close(true);
            begin(lineNo);
          }
          break;
        case 4:
          if (!inRecord) continue;
          break;
        default:
          if (!inRecord) begin(lineNo);
          break;
      }
      if (!grow(data.size())) continue;
      record.entries.push_back(Entry{found, data, {}, lineNo, data.size()});
      current = static_cast<int>(record.entries.size()) - 1;
      continue;
    }
    std::wstring tag;
    if (filter_.looksLikeTag(line, tag)) {
      if (inRecord) state.unknown.insert(tag);
      current = -1;
      continue;
    }
    if (!inRecord || current < 0) continue;
    Entry& entry = record.entries[static_cast<std::size_t>(current)];
    if (filter_.continuationByIndent()) {
      const int depth = indentOf(line);
      const int wanted = filter_.indentFor(*entry.key);
      if (wanted == 255 ? depth < 1 : depth < wanted) continue;
    }
    if (!grow(content.size())) continue;
    if ((entry.chars += content.size()) > ImportLimits::kValueChars) {
      record.tooLarge = true;
      current = -1;
      continue;
    }
    entry.more.push_back(content);
  }
  return Status::ok();
}

Status TaggedReader::end(State& state, ImportBatch& out, const ReadProgress& progress) {
  const int layout = filter_.layout();
  if (state.inRecord) {
    const bool needsEnd = (layout == 3 && !filter_.lastTag().empty()) || layout == 1;
    if (needsEnd) {
      const std::string mark =
          layout == 1 ? TextCodec::toUtf8(filter_.terminatingText()) : tagName(filter_.lastTag());
      out.note("The last record, from line " + std::to_string(state.record.firstLine) +
               ", ends before its " + mark +
               " line; the file seems cut short, and that record "
               "was not imported.");
    } else {
      state.record.ended = true;
      finish(state.record, out);
    }
  }
  out.sumUp();
  if (state.longLinesOutside > 0)
    out.note("Line " + std::to_string(state.firstLongLineOutside) +
             (state.longLinesOutside > 1
                  ? " and " + std::to_string(state.longLinesOutside - 1) + " more lines are"
                  : " is") +
             " longer than " + ImportLimits::inWords(ImportLimits::kValueChars) +
             ", which no line of references is; they were passed over.");
  if (state.missingEnd > 0)
    out.note(std::to_string(state.missingEnd) +
             (state.missingEnd == 1 ? " record has" : " records have") + " no " +
             tagName(filter_.lastTag()) +
             " line; each was taken to end where the next record begins.");
  if (!state.unknown.empty()) {
    std::string tags;
    for (const std::wstring& t : state.unknown)
      tags += (tags.empty() ? "" : ", ") + tagName(t);
    out.note("Lines with tags the filter does not know were skipped: " + tags + ".");
  }
  for (const std::string& problem : filter_.problems())
    out.note(problem);
  if (progress && !progress(1000))
    return Status::error(HVServices::kErrCancelled, "The import was cancelled.");
  return Status::ok();
}

void TaggedReader::finish(Pending& pending, ImportBatch& out) const {
  const int firstLine = pending.firstLine;
  if (pending.tooLarge) {
    out.leaveOut(LeftOut::kTooLarge, [&] { return tooLargeNote(firstLine); });
    return;
  }
  TypeId type = 0;
  for (const Entry& entry : pending.entries)
    if (filter_.isTypeTag(*entry.key))
      if ((type = filter_.typeFor(*entry.key, entry.first)) != 0) break;
  if (type == 0) type = filter_.defaultType();

  RecordData record;
  record.refType = type;
  std::wstring source;
  for (const Entry& entry : pending.entries) {
    if (!filter_.sourceTag().empty() && *entry.key == filter_.sourceTag()) {
      entry.eachLine([&](std::wstring_view l) {
        if (!source.empty()) source += L' ';
        source += l;
      });
    }
    apply(entry, type, record);
  }
  if (!source.empty()) {
    if (filter_.parseSource()) {
      const SourceParts parts = SourceParser::parse(source);
      const std::pair<FieldId, const std::wstring*> targets[] = {
          {filter_.sourceField(), &parts.journal},
          {Store::Fields::kYear, &parts.year},
          {Fields::kVolume, &parts.volume},
          {Fields::kNumber, &parts.issue},
          {Fields::kPages, &parts.pages}};
      for (const auto& [field, value] : targets)
        if (field > 0 && !value->empty() && !record.field(field)) store(field, L"", *value, record);
    } else if (filter_.sourceField() > 0) {
      store(filter_.sourceField(), L"", source, record);
    }
  }
  tidy(record);
  if (record.fields.empty()) {
    out.leaveOut(LeftOut::kEmpty, [&] {
      return "The record from line " + std::to_string(firstLine) +
             " holds nothing the filter imports; it was left out.";
    });
    return;
  }
  // Lines joined into one field, or a field filled from several tags, may be over a limit
  // that no line of them is.
  if (!ImportLimits::fits(record)) {
    out.leaveOut(LeftOut::kTooLarge, [&] { return tooLargeNote(firstLine); });
    return;
  }
  out.records.push_back(std::move(record));
}

void TaggedReader::apply(const Entry& entry, TypeId type, RecordData& record) const {
  if (filter_.marc() && filter_.marcAccession() && *entry.key == L"001") {
    store(Fields::kAccessionNumber, L"", entry.first, record);
    return;
  }
  const std::vector<FieldTemplate>* templates = filter_.templatesFor(type, *entry.key);
  if (!templates) return;
  for (const FieldTemplate& t : *templates) {
    // A field of one value per line takes each line; the others take the lines joined.
    const bool perLine = t.fields.size() == 1 && isListField(t.fields.front());
    std::wstring joined;
    if (!perLine && !entry.more.empty())
      entry.eachLine([&](std::wstring_view l) {
        if (!joined.empty()) joined += L' ';
        joined += l;
      });
    auto split = [&](std::wstring_view raw) {
      std::wstring marcValue;
      if (filter_.marc()) {
        marcValue = marcText(raw, filter_.marcDelimiter(), filter_.marcCodeIsData());
        raw = marcValue;
      }
      std::wstring_view rest = trim(raw);
      // Text a template ends with must end the value ("{DOI} [doi]" reads DOIs only).
      const std::wstring& ending = t.after.back();
      if (!ending.empty() &&
          (rest.size() < ending.size() || rest.substr(rest.size() - ending.size()) != ending))
        return;
      if (!t.lead.empty() && rest.substr(0, t.lead.size()) == t.lead)
        rest = trim(rest.substr(t.lead.size()));
      for (std::size_t i = 0; i < t.fields.size(); ++i) {
        const std::wstring& after = t.after[i];
        std::wstring_view piece;
        const bool last = i + 1 == t.fields.size();
        if (last || after.empty()) {
          piece = rest;
          if (last) piece.remove_suffix(std::min(after.size(), piece.size()));
          rest = {};
        } else {
          const std::size_t at = rest.find(after);
          piece = rest.substr(0, at);
          rest =
              at == std::wstring_view::npos ? std::wstring_view() : rest.substr(at + after.size());
        }
        piece = trim(piece);
        if (t.fields[i] > 0 && !piece.empty())
          store(t.fields[i], i == 0 ? t.lead : std::wstring(), piece, record);
      }
    };
    if (perLine)
      entry.eachLine(split);
    else
      split(entry.more.empty() ? entry.first : std::wstring_view(joined));
  }
}

void TaggedReader::store(FieldId field, const std::wstring& lead, std::wstring_view value,
                         RecordData& record) const {
  if (!Store::Fields::isStored(field) || value.empty()) return;
  auto appendLine = [&](FieldId id, std::wstring_view line) {
    // The usual case, a plain value a line longer, grows in place: a list of
    // many names or keywords is not copied once per line.
    const auto found = record.fields.find(id);
    if (found != record.fields.end() && found->second.isPlain()) {
      static const Store::StyleRun plain;
      found->second.append(L"\r", plain);
      found->second.append(line, plain);
      return;
    }
    const StyledText* had = found == record.fields.end() ? nullptr : &found->second;
    std::wstring text = had ? had->text() : std::wstring();
    if (!text.empty()) text += L'\r';
    text += line;
    record.setField(id, StyledText(std::move(text)));
  };
  if (isNameField(field)) {
    const bool authors = field == Fields::kAuthor || field == Fields::kTranslatedAuthor;
    const NameParser& names = authors ? filter_.authorNames() : filter_.editorNames();
    std::vector<std::wstring> moved;
    for (const std::wstring& name : names.parse(value, &moved))
      appendLine(field, name);
    const FieldId elsewhere =
        authors ? filter_.authorParenthesesField() : filter_.editorParenthesesField();
    for (const std::wstring& m : moved)
      if (Store::Fields::isStored(elsewhere)) appendLine(elsewhere, m);
    return;
  }
  if (isListField(field)) {
    appendLine(field, value);
    return;
  }
  const StyledText* had = record.field(field);
  if (!had) {
    record.setField(field, StyledText(std::wstring(value)));
    return;
  }
  if (had->text() == value) return;
  record.setField(field,
                  StyledText(had->text() + (lead.empty() ? L"\r" : lead) + std::wstring(value)));
}

namespace {

// A letter of any script, whatever the process's locale ("À" of "Àlex" too).
bool isLetter(wchar_t c) {
  return u_isalpha(static_cast<UChar32>(c));
}

// The given names' initials, "Jang-Hyun B" and "J.-H. B." alike giving "JHB".
std::wstring givenInitials(std::wstring_view given) {
  std::wstring out;
  bool wordStart = true;
  for (wchar_t c : given) {
    if (isLetter(c)) {
      if (wordStart) out += static_cast<wchar_t>(u_toupper(static_cast<UChar32>(c)));
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  return out;
}

// Given names that are initials alone: "J. A.", "J.-H.".
bool initialsOnly(std::wstring_view given) {
  std::size_t letters = 0, run = 0, longest = 0;
  for (wchar_t c : given) {
    if (isLetter(c)) {
      ++letters;
      longest = std::max(longest, ++run);
    } else {
      run = 0;
    }
  }
  return letters > 0 && longest == 1;
}

// A list of names that gives each person twice, once in full and once by initials (the
// FAU and AU lines of MEDLINE, "Sun, Chung-Huan J" and "Sun CH"): the fuller of each such
// pair stays. Two names alike by initials ("Kim, J." twice) are one person only in a list
// that pairs its names so elsewhere.
std::wstring mergeDoubledNames(const std::wstring& lines) {
  std::vector<std::wstring> names;
  for (std::size_t start = 0; start <= lines.size();) {
    std::size_t end = lines.find(L'\r', start);
    if (end == std::wstring::npos) end = lines.size();
    names.push_back(lines.substr(start, end - start));
    start = end + 1;
  }
  if (names.size() < 2) return lines;
  auto split = [](const std::wstring& name) {
    const std::size_t comma = name.find(L',');
    if (comma == std::wstring::npos) return std::pair{name, std::wstring()};
    std::wstring given(trim(std::wstring_view(name).substr(comma + 1)));
    // A suffix after a second comma is no given name.
    if (const std::size_t again = given.find(L','); again != std::wstring::npos) given.erase(again);
    return std::pair{name.substr(0, comma), given};
  };
  // 0 no pair, 1 the same person by initials both, 2 a full name and its initials.
  auto pairing = [&](std::size_t i) {
    const auto [family, given] = split(names[i]);
    const auto [otherFamily, otherGiven] = split(names[i + 1]);
    if (family != otherFamily || given.empty() || otherGiven.empty()) return 0;
    const std::wstring a = givenInitials(given), b = givenInitials(otherGiven);
    // The initials of one are among the other's, in order: MEDLINE's AU keeps two at most
    // ("RB" of "Robert-Jan B").
    auto within = [](const std::wstring& few, const std::wstring& all) {
      std::size_t at = 0;
      for (wchar_t c : all)
        if (at < few.size() && few[at] == c) ++at;
      return at == few.size();
    };
    if (a.empty() || b.empty() || (!within(a, b) && !within(b, a))) return 0;
    return initialsOnly(given) && initialsOnly(otherGiven) ? 1 : 2;
  };
  // Every name paired with the one after it, or one full name beside its initials.
  bool everyPair = names.size() % 2 == 0, anyFull = false;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    const int kind = pairing(i);
    if (i % 2 == 0 && kind == 0) everyPair = false;
    anyFull = anyFull || kind == 2;
  }
  if (!everyPair && !anyFull) return lines;
  std::wstring out;
  for (std::size_t i = 0; i < names.size();) {
    std::size_t keep = i, step = 1;
    if (i + 1 < names.size() && (everyPair || pairing(i) != 0)) {
      keep = initialsOnly(split(names[i]).second) && !initialsOnly(split(names[i + 1]).second)
                 ? i + 1
                 : i;
      step = 2;
    }
    out += (out.empty() ? L"" : L"\r") + names[keep];
    i += step;
  }
  return out;
}

}  // namespace

void TaggedReader::tidy(RecordData& record) const {
  for (FieldId id : {Fields::kAuthor, Fields::kSecondaryAuthor})
    if (const StyledText* names = record.field(id); names && names->isPlain()) {
      std::wstring merged = mergeDoubledNames(names->text());
      if (merged != names->text()) record.setField(id, StyledText(std::move(merged)));
    }
  for (const auto& [field, entries] : filter_.fieldOmit()) {
    const StyledText* value = record.field(field);
    if (!value) continue;
    std::wstring out;
    std::size_t start = 0;
    const std::wstring& text = value->text();
    while (start <= text.size()) {
      std::size_t end = text.find(L'\r', start);
      if (end == std::wstring::npos) end = text.size();
      const std::wstring line = omit(text.substr(start, end - start), entries);
      if (!line.empty()) out += (out.empty() ? L"" : L"\r") + line;
      start = end + 1;
    }
    record.setField(field, StyledText(out));
  }
  for (const auto& [field, code] : filter_.fieldCase()) {
    const StyledText* value = record.field(field);
    if (value && !code.empty())
      record.setField(field, StyledText(changeCase(value->text(), code[0])));
  }
}

}  // namespace OZ::Import
