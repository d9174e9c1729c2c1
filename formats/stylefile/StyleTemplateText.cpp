/*
 * Turns template text into groups and groups back into text. The parser reads one token at a time,
 * gathers neighbouring literal text as a pending length, and flushes that into the prefix or
 * suffix of a working group. Closing the group hides its backquotes and appends it to the result.
 * The way back writes a link mark, prefix, field name and suffix for a group, with the backquotes
 * shown again. Groups hold local field numbers, while the catalog is asked for names by global
 * ones.
 */
#include "formats/stylefile/StyleTemplateText.h"

#include <optional>
#include <utility>
#include <vector>

#include "HVServices/RefTypeIds.h"
#include "HVServices/ResultCodes.h"
#include "formats/stylefile/StyleQuotes.h"

namespace Ovalith::StyleUtils {

namespace {

constexpr std::size_t kMaxNameScan = 254;

bool IsWhite(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

struct BuiltInName {
  const wchar_t* name;
  std::int32_t field;
};

// Names of the built-in fields when parsing. Every line end is the new-paragraph field, so
// that the carriage return the renderers write reads back as the field.
constexpr BuiltInName kBuiltInNames[] = {
    {L"Reference Type", FieldIDs::kReferenceType},
    {L"Citation", FieldIDs::kCitation},
    {L"Bibliography Number", FieldIDs::kBibliographyNumber},
    {L"Record Number", FieldIDs::kRecordNumber},
    {L"\n", FieldIDs::kNewParagraph},
    {L"\r", FieldIDs::kNewParagraph},
    {L"\r\n", FieldIDs::kNewParagraph},
    {L"Cited Pages", FieldIDs::kCitedPages},
};

// Labels written back for the built-in fields; none for any other field.
std::optional<std::wstring> BuiltInLabel(std::int32_t field) {
  // An empty label is not the same as none: a literal item has no field name to write, yet it must
  // not be taken for a field that the type lacks.
  switch (field) {
    case FieldIDs::kNone:
    case FieldIDs::kNoField:
      return std::wstring();
    case FieldIDs::kReferenceType:
      return L"Reference Type";
    case FieldIDs::kCitation:
      return L"Citation";
    case FieldIDs::kBibliographyNumber:
      return L"Bibliography Number";
    case FieldIDs::kRecordNumber:
      return L"Record Number";
    case FieldIDs::kTab:
      return L"\t";
    case FieldIDs::kNewParagraph:
      return L"\r";
    case FieldIDs::kCitedPages:
      return L"Cited Pages";
    default:
      return std::nullopt;
  }
}

// The style of the run that covers a character; none past the runs.
std::optional<TextStyle> StyleAt(const CStyledString& text, int index) {
  // Counts characters run by run: with runs of 3 and 2 characters, index 3 falls in the second run
  // and index 5 is past the end.
  int start = 0;
  for (int i = 0; i < text.runs.GetSize(); ++i) {
    const CStyleRunElement& run = text.runs[i];
    if (index < start + run.length) {
      TextStyle style;
      style.face = static_cast<std::int16_t>(run.face);
      style.size = static_cast<std::int16_t>(run.size);
      style.fontName = std::wstring(run.FontName());
      style.charset = run.charSet;
      return style;
    }
    start += run.length;
  }
  return std::nullopt;
}

// Empty text gives no run, so a literal item adds nothing between its prefix and suffix. Without
// the font, face and size are still set.
CStyledString Label(const std::wstring& text, const TextStyle& style, bool withFont) {
  CStyledString label;
  if (text.empty()) return label;
  CStyleRunElement run;
  run.length = static_cast<std::int32_t>(text.size());
  run.face = static_cast<std::uint16_t>(style.face);
  run.size = static_cast<std::uint16_t>(style.size);
  if (withFont) {
    run.SetFontName(style.fontName);
    run.charSet = style.charset;
  }
  label.AddStyledText(text.c_str(), static_cast<int>(text.size()), run);
  return label;
}

// Neighbouring runs of one style as one run, so that equal texts compare equal.
void MergeRuns(CStyledString& text) {
  CStyleRunArray merged;
  for (int i = 0; i < text.runs.GetSize(); ++i)
    merged += text.runs[i];
  text.runs = merged;
}

CStyledString Shown(const CStyledString& text, const std::vector<std::uint16_t>& quotes) {
  CStyledString shown = text;
  ShowQuotes(shown, quotes);
  return shown;
}

// The type could not be fetched: the conversion ends quietly.
struct TypeUnavailable {};

// Parses one text into groups. It holds the text and the list by reference, so both must outlive
// it, and its position is not reset, so an instance serves a single Run.
class Parser {
 public:
  Parser(IStyleFieldCatalog& catalog, const CStyledString& text, GroupList& groups,
         std::int32_t type)
      : m_catalog(catalog), m_text(text), m_groups(groups), m_type(type) {}

  void Run() {
    Open();
    const int n = m_text.GetLength();
    try {
      while (m_pos < n)
        Step();
      if (m_pendingLength > 0) Flush();
    } catch (const TypeUnavailable&) {
      return;  // the working group and the rest of the text are dropped
    }
    // Closes a last item that no white space ended. A trailing bar with nothing after it leaves
    // the working group without field or prefix, and no item is made.
    if (m_work.fieldId != FieldIDs::kNone || !m_work.prefix.IsEmpty()) Close();
  }

 private:
  enum class Kind { kBar, kField, kLiteral };
  struct Token {
    Kind kind;
    int end;  // position after the token
    std::int32_t field = 0;
  };
  // kPrefix means that more characters could still complete a name, so the scan has to go on.
  enum class Match { kNone, kPrefix, kEqual };

  wchar_t At(int i) const { return m_text.text[static_cast<std::size_t>(i)]; }

  void Open() { m_work = GroupRec{}; }

  // Appends a copy of the working group but does not reset it, so callers that go on must call
  // Open. Runs are merged after the quotes are hidden, because taking out a backquote can bring
  // two runs of one style together.
  void Close() {
    HideQuotes(m_work.prefix, m_work.prefixQuotes);
    HideQuotes(m_work.suffix, m_work.suffixQuotes);
    // The style of a literal item is that of its first character kept: a hidden
    // backquote's own style is not stored, so it cannot decide the item's.
    if (m_work.fieldId == FieldIDs::kNone)
      m_work.style = StyleAt(m_work.prefix, 0).value_or(TextStyle{});
    MergeRuns(m_work.prefix);
    MergeRuns(m_work.suffix);
    m_groups.push_back(m_work);
  }

  void CloseIfStarted() {
    if (m_work.fieldId != FieldIDs::kNone || !m_work.prefix.IsEmpty()) {
      Close();
      Open();
    }
  }

  // Fetches the names when a scan first needs them, so text made up of bars and quoted parts does
  // not ask for them. A failure here becomes TypeUnavailable, which Run catches.
  void LoadNames() {
    if (m_namesLoaded) return;
    std::vector<IStyleFieldCatalog::Field> fields;
    try {
      fields = m_catalog.TypeFields(m_type);
    } catch (...) {
      throw TypeUnavailable{};
    }
    for (IStyleFieldCatalog::Field& f : fields) {
      std::int32_t local = 0;
      try {
        local = m_catalog.GlobalToLocalField(f.globalId);
      } catch (...) {
        continue;  // a field the engine cannot number is not offered
      }
      m_names.emplace_back(std::move(f.name), local);
    }
    m_namesLoaded = true;
  }

  // The type's own names are tried first and win over a built-in field of the same name. An exact
  // match is reported even when a longer name starts with it, so the caller must keep looking.
  Match Lookup(const std::wstring& token, std::int32_t& field) {
    LoadNames();
    bool prefix = false;
    for (const auto& [name, number] : m_names) {
      if (name == token) {
        field = number;
        return Match::kEqual;
      }
      if (name.starts_with(token)) prefix = true;
    }
    for (const BuiltInName& b : kBuiltInNames) {
      const std::wstring_view name(b.name);
      if (name == token) {
        field = b.field;
        return Match::kEqual;
      }
      if (name.starts_with(token)) prefix = true;
    }
    return prefix ? Match::kPrefix : Match::kNone;
  }

  // The longest name that the text at the position spells; otherwise literal text.
  Token ScanName(int pos) {
    // Lengthens the token while some name starts with it, remembering the last exact match. With
    // the names "Year" and "Year Published", the text "Year Pub." fails at the full stop and falls
    // back to "Year", ending after four characters. No word boundary is asked for.
    const int n = m_text.GetLength();
    std::wstring token(1, At(pos));
    int realEnd = pos + 1;
    bool pastEnd = false;  // the token ends in the space that stands for the end of the text
    int rememberedEnd = -1;
    std::int32_t rememberedField = 0;
    for (;;) {
      std::int32_t field = 0;
      const Match match = Lookup(token, field);
      if (match == Match::kEqual) {
        rememberedEnd = realEnd;
        rememberedField = field;
      }
      if (match == Match::kNone) {
        if (rememberedEnd > 0) return {Kind::kField, rememberedEnd, rememberedField};
        // White space ended the candidate, so the text up to it is literal and further white space
        // is taken along.
        if (IsWhite(token.back())) {
          if (!pastEnd && realEnd < n && IsWhite(At(realEnd))) {
            token += At(realEnd++);
            continue;
          }
          return {Kind::kLiteral, realEnd};
        }
        // Just the first character is given up as literal text; the next scan starts one further
        // on, so a name can begin inside a word.
        return {Kind::kLiteral, pos + 1};
      }
      if (pastEnd || token.size() >= kMaxNameScan) {
        if (rememberedEnd > 0) return {Kind::kField, rememberedEnd, rememberedField};
        return {Kind::kLiteral, realEnd};
      }
      if (realEnd < n) {
        token += At(realEnd++);
      } else {
        // A space stands in for the end of the text, so that a half-spelled name is decided too.
        // realEnd does not move, so the token's end stays within the text.
        token += L' ';
        pastEnd = true;
      }
    }
  }

  Token ReadToken(int pos) {
    const int n = m_text.GetLength();
    const wchar_t c = At(pos);
    if (c == L'|') return {Kind::kBar, pos + 1};
    if (c == L'`') {
      // A quoted stretch is one literal token with its backquotes, so bars, names and white space
      // inside it have no special meaning. Without a closing backquote it runs to the end of the
      // text.
      int end = pos + 1;
      while (end < n && At(end) != L'`')
        ++end;
      return {Kind::kLiteral, end < n ? end + 1 : n};
    }
    return ScanName(pos);
  }

  void Step() {
    const int n = m_text.GetLength();
    const Token token = ReadToken(m_pos);
    if (token.kind != Kind::kLiteral) {
      // Pending text belongs before this token and Flush expects it to end at m_pos, so the
      // position must not move yet.
      if (m_pendingLength > 0) {
        Flush();  // then the same token again
        return;
      }
      if (token.kind == Kind::kBar) {
        // The link mark goes on the item that follows the bar, so a started item is closed first.
        CloseIfStarted();
        m_work.linked = true;
      } else {
        // A group holds one field, so a second one starts a new group. Literal text alone does
        // not: in "(Year)" the "(" is already the prefix when the field arrives, and ")" becomes
        // its suffix.
        if (m_work.fieldId != FieldIDs::kNone) {
          Close();
          Open();
        }
        m_work.fieldId = token.field;
        // The name's first character gives the style of the whole field.
        if (std::optional<TextStyle> style = StyleAt(m_text, m_pos)) m_work.style = *style;
      }
      m_pos = token.end;
      return;
    }
    // Literal text: it ends after its first white space outside backquotes.
    for (int i = m_pos; i < token.end; ++i) {
      if (At(i) == L'`') {
        ++i;
        while (i < token.end && At(i) != L'`')
          ++i;
        continue;
      }
      if (IsWhite(At(i))) {
        // Stops right after the first white space even if the token goes further. The rest is read
        // again, so a line end that follows a space can still become the new-paragraph field.
        m_pendingLength += i + 1 - m_pos;
        m_pos = i + 1;
        Flush();
        return;
      }
    }
    // No white space yet, so the text stays pending and joins the next literal token. At the end
    // of the text nothing would flush it later.
    m_pendingLength += token.end - m_pos;
    m_pos = token.end;
    if (m_pos >= n) Flush();
  }

  void Flush() {
    // The pending text is known by its length and end: with m_pos 7 and 3 pending characters it
    // starts at index 4.
    const CStyledString piece = m_text.Mid(m_pos - m_pendingLength, m_pendingLength);
    m_pendingLength = 0;
    if (piece.IsEmpty()) return;
    // A piece that starts with a tab is that tab alone, as Step cuts after the first white space.
    // It becomes an item of its own, and a link mark from a bar just before it is kept.
    if (piece.text.front() == L'\t') {
      CloseIfStarted();
      m_work.prefix = piece;
      Close();
      Open();
      return;
    }
    // Literal text is prefix until the group has its field, and suffix from then on.
    CStyledString& target = m_work.fieldId == FieldIDs::kNone ? m_work.prefix : m_work.suffix;
    target = target + piece;
    if (IsWhite(piece.text.back())) {
      Close();
      Open();
    }
  }

  IStyleFieldCatalog& m_catalog;
  const CStyledString& m_text;
  GroupList& m_groups;
  std::int32_t m_type;
  GroupRec m_work;
  int m_pos = 0;
  int m_pendingLength = 0;  // the literal text read since the last flush ends at m_pos
  bool m_namesLoaded = false;
  std::vector<std::pair<std::wstring, std::int32_t>> m_names;
};

}  // namespace

void TextToGroups(IStyleFieldCatalog& catalog, const CStyledString& text, GroupList& groups,
                  std::int32_t globalType) {
  // The list is emptied before parsing, so the text must not be one that lives inside these
  // groups.
  groups.clear();
  Parser(catalog, text, groups, globalType).Run();
}

void GroupsToLabelAndText(IStyleFieldCatalog& catalog, std::int16_t localType,
                          const GroupList& groups, std::wstring& label, CStyledString& text,
                          bool dropMissingFields) {
  // The result is built apart and assigned at the end, so the text stays empty if the catalog
  // throws on the way.
  text = CStyledString();
  const std::int32_t type = catalog.LocalToGlobalType(localType);
  if (type == 0) {
    label = L"*INVALID REFERENCE TYPE*";
    return;
  }
  label = catalog.TypeName(type);
  CStyledString out;
  for (const GroupRec& group : groups) {
    std::optional<std::wstring> name = BuiltInLabel(group.fieldId);
    if (!name) {
      name = catalog.FieldName(type, catalog.LocalToGlobalField(group.fieldId));
      if (!name) {
        // Skips the whole item, with its link mark, prefix and suffix.
        if (dropMissingFields) continue;
        name = L"{IGNORE}";
      }
    }
    if (group.linked) out = out + CStyledString(L"|");
    out = out + Shown(group.prefix, group.prefixQuotes);
    out = out + Label(*name, group.style, true);
    out = out + Shown(group.suffix, group.suffixQuotes);
  }
  text = out;
}

void GroupsToStyledString(IStyleFieldCatalog& catalog, const GroupList& groups, CStyledString& text,
                          const CStyledString& barText) {
  // Adds to the text as it goes: when a field's name cannot be had, the items before it are
  // already in the text.
  for (const GroupRec& group : groups) {
    std::optional<std::wstring> name = BuiltInLabel(group.fieldId);
    if (!name) {
      name = catalog.FieldName(HVServices::RefTypes::kGeneric,
                               catalog.LocalToGlobalField(group.fieldId));
      // The code is thrown as a plain int, so a handler has to catch that type.
      if (!name) throw int{HVServices::kErrNoProperty};  // the generic type lacks the field
    }
    if (group.linked) text = text + barText;
    text = text + Shown(group.prefix, group.prefixQuotes);
    text = text + Label(*name, group.style, false);
    text = text + Shown(group.suffix, group.suffixQuotes);
  }
}

std::int32_t LocaltoGlobalRefType(IStyleFieldCatalog& catalog, std::int32_t local) {
  return catalog.LocalToGlobalType(local);
}

std::int32_t GlobaltoLocalRefType(IStyleFieldCatalog& catalog, std::int32_t global) {
  return catalog.GlobalToLocalType(global);
}

std::wstring RefTypeNameFromID(IStyleFieldCatalog& catalog, std::int32_t local) {
  return catalog.TypeName(catalog.LocalToGlobalType(local));
}

}  // namespace Ovalith::StyleUtils
