/*
 * Reads field codes and computes field results. A code is the text from the begin mark to the
 * separator, or to the end mark when there is none; its first word gives the type and the rest its
 * arguments. updateField chooses by type how to build the new text, then puts it in place of the
 * old result between separator and end mark. Positions move with each edit, so records are looked
 * up again after one. Two helpers for notes and section numbers follow.
 */
#include "platform/word/src/FieldRules.h"

#include <algorithm>

#include "platform/word/src/Captions.h"
#include "platform/word/src/Notes.h"
#include "platform/word/src/Text.h"
#include "platform/word/src/TextRules.h"

namespace pf::word::detail {

namespace {

struct Keyword {
  FieldType type;
  const char16_t* word;
};

const Keyword kKeywords[] = {
    {FieldType::Ref, u"REF"},
    {FieldType::Seq, u"SEQ"},
    {FieldType::TOC, u"TOC"},
    {FieldType::Page, u"PAGE"},
    {FieldType::Quote, u"QUOTE"},
    {FieldType::PageRef, u"PAGEREF"},
    {FieldType::MacroButton, u"MACROBUTTON"},
    {FieldType::Link, u"LINK"},
    {FieldType::Embed, u"EMBED"},
    {FieldType::DocVariable, u"DOCVARIABLE"},
    {FieldType::IncludePicture, u"INCLUDEPICTURE"},
    {FieldType::NoteRef, u"NOTEREF"},
    {FieldType::AddIn, u"ADDIN"},
    {FieldType::Hyperlink, u"HYPERLINK"},
};

// Folds only a to z, so labels that differ in the case of an accented letter count as different.
std::u16string upper(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

bool equalsNoCase(const std::u16string& a, const std::u16string& b) {
  return upper(a) == upper(b);
}

const FieldRec* recAt(const Story& s, std::int32_t begin) {
  const int k = fieldAt(s, begin);
  return k < 0 ? nullptr : &s.fields()[static_cast<std::size_t>(k)];
}

}  // namespace

// A type that is not in the table gives an empty string.
std::u16string keywordOf(FieldType type) {
  for (const auto& k : kKeywords)
    if (k.type == type) return k.word;
  return {};
}

FieldType fieldTypeOfCode(const std::u16string& code) {
  std::size_t i = 0;
  while (i < code.size() && (code[i] == u' ' || code[i] == u'\t'))
    ++i;
  std::size_t j = i;
  // A backslash or quote ends the word as a space does, so "toc\o" gives TOC. The whole word is
  // compared, which keeps PAGEREF from being taken for PAGE.
  while (j < code.size() && code[j] != u' ' && code[j] != u'\\' && code[j] != u'\t' &&
         code[j] != u'"')
    ++j;
  const std::u16string word = upper(code.substr(i, j - i));
  for (const auto& k : kKeywords)
    if (word == k.word) return k.type;
  return FieldType::Empty;
}

std::u16string fieldCode(const Story& s, const FieldRec& f) {
  return spanText(s, f.begin + 1, f.sep >= 0 ? f.sep : f.end, false);
}

FieldType fieldTypeOf(const Story& s, const FieldRec& f) {
  const std::int64_t end = f.sep >= 0 ? f.sep : f.end;
  // The text of a leading part of the code is the leading part of its text, so once it holds
  // the first word and what ends it, the keyword is known.
  for (std::int64_t n = 64;; n *= 2) {
    const std::int64_t stop = std::min<std::int64_t>(end, f.begin + 1 + n);
    const std::u16string code = spanText(s, f.begin + 1, static_cast<std::int32_t>(stop), false);
    if (stop >= end) return fieldTypeOfCode(code);
    std::size_t i = 0;
    while (i < code.size() && (code[i] == u' ' || code[i] == u'\t'))
      ++i;
    if (i < code.size() &&
        code.find_first_of(std::u16string_view(u" \\\t\""), i) != std::u16string::npos)
      return fieldTypeOfCode(code);
  }
}

// The marks carry the characters 19, 20 and 21, and all atoms share the one run. Code "PAGE" with
// result "3" makes eight atoms. The separator is there even when the result is empty, so such a
// field has a place for a result from the start.
std::vector<Atom> fieldAtoms(const std::u16string& code, const std::u16string& result,
                             const RunPtr& run) {
  // Every new field's begin shares one record: a change to a field's goes through a copy of
  // it (its extra is copied when shared, its field information and w:fldChar replaced), and
  // a long document's fields do not each hold the same three.
  static const std::shared_ptr<Extra> kBegin = [] {
    auto extra = std::make_shared<Extra>();
    extra->field = std::make_shared<FieldInfo>();
    extra->field->fldChar = xml::Node::element("w:fldChar");
    extra->field->fldChar->setAttr("w:fldCharType", "begin");
    return extra;
  }();
  std::vector<Atom> out;
  out.reserve(code.size() + result.size() + 3);
  Atom b;
  b.ch = 19;
  b.kind = AtomKind::FieldBegin;
  b.run = run;
  b.extra = kBegin;
  out.push_back(std::move(b));
  for (char16_t c : code)
    out.push_back(textAtom(c, run));
  Atom sep;
  sep.ch = 20;
  sep.kind = AtomKind::FieldSep;
  sep.run = run;
  out.push_back(std::move(sep));
  for (char16_t c : result)
    out.push_back(textAtom(c, run));
  Atom e;
  e.ch = 21;
  e.kind = AtomKind::FieldEnd;
  e.run = run;
  out.push_back(std::move(e));
  return out;
}

// For the code REF "my name" \h the arguments are "my name" and "\h". An empty pair of quotes
// still counts as an argument, while a code with only a keyword gives none.
std::vector<std::u16string> fieldArguments(const std::u16string& code) {
  std::vector<std::u16string> out;
  std::size_t i = 0;
  bool first = true;
  while (i < code.size()) {
    while (i < code.size() && (code[i] == u' ' || code[i] == u'\t'))
      ++i;
    if (i >= code.size()) break;
    std::u16string tok;
    if (code[i] == u'"') {
      ++i;
      while (i < code.size() && code[i] != u'"') {
        // Inside quotes a backslash escapes only a quote or another backslash; before other
        // characters it is kept as text.
        if (code[i] == u'\\' && i + 1 < code.size() &&
            (code[i + 1] == u'"' || code[i + 1] == u'\\'))
          ++i;
        tok.push_back(code[i++]);
      }
      // Steps over the closing quote. When the quote is never closed, i goes past the end and the
      // outer loop stops.
      ++i;
    } else {
      while (i < code.size() && code[i] != u' ' && code[i] != u'\t')
        tok.push_back(code[i++]);
    }
    if (first)
      first = false;  // the keyword
    else
      out.push_back(tok);
  }
  return out;
}

namespace {

// The number a SEQ field shows: SEQ fields of its label counted in story order.
std::u16string seqResult(const Story& s, const FieldRec& me, const std::u16string& label) {
  // Counting starts at the top of the story for each call. For one label, the codes "SEQ Figure",
  // "SEQ Figure \c", "SEQ Figure \r 5" and "SEQ Figure" show 1, 1, 5 and 6.
  long n = 0;
  for (const auto& f : s.fields()) {
    if (fieldTypeOf(s, f) != FieldType::Seq) continue;
    const std::u16string code = fieldCode(s, f);
    const auto args = fieldArguments(code);
    if (args.empty() || !equalsNoCase(args[0], label)) continue;
    bool repeat = false, hidden = false;
    // Minus one means no reset was given, so that a reset to 0 can be told apart from none.
    long reset = -1;
    for (std::size_t k = 1; k < args.size(); ++k) {
      const std::u16string sw = upper(args[k]);
      if (sw == u"\\C")
        repeat = true;
      else if (sw == u"\\H")
        hidden = true;
      else if (sw == u"\\R" && k + 1 < args.size())
        reset = std::atol(toUtf8(args[k + 1]).c_str());
    }
    if (reset >= 0)
      n = reset;
    else if (!repeat)
      ++n;
    // The field is known by its begin position. A hidden one shows nothing but has been counted by
    // now, so later fields of the label still go on from it.
    if (f.begin == me.begin) {
      if (hidden) return {};
      return toUtf16(std::to_string(n));
    }
  }
  return toUtf16(std::to_string(n));
}

}  // namespace

void updateField(DocState& d, Story& s, std::int32_t begin) {
  const FieldRec* rec = recAt(s, begin);
  if (!rec) return;
  const AtomRef b = s.atoms[rec->begin];
  // A locked field is left before anything is computed; the accepted values are the same as in
  // Field::locked().
  if (b.extra && b.extra->field) {
    const std::string lock = b.extra->field->fldChar->attrOr("w:fldLock");
    if (lock == "1" || lock == "true" || lock == "on") return;
  }
  const std::u16string code = fieldCode(s, *rec);
  const auto args = fieldArguments(code);
  std::u16string result;
  bool paragraphs = false;
  switch (fieldTypeOfCode(code)) {
    case FieldType::TOC: {
      // A table of figures lists its label's captions; other tables keep their result.
      const std::u16string label = tableOfFiguresLabel(code);
      // Returning here, unlike breaking with an empty result, leaves the old result in the story.
      if (label.empty() || &s != &d.main()) return;
      result = tableOfFiguresResult(d, label);
      paragraphs = true;
      break;
    }
    case FieldType::Quote:
      // Joins the arguments with single spaces up to the first switch, so QUOTE "a b" c \x gives
      // "a b c".
      for (const auto& a : args) {
        if (!a.empty() && a[0] == u'\\') break;
        if (!result.empty()) result += u' ';
        result += a;
      }
      break;
    case FieldType::Ref: {
      const std::string name = args.empty() ? std::string() : toUtf8(args[0]);
      const BookmarkRec* found = nullptr;
      const Story* where = nullptr;
      // The first bookmark of that name in story order wins, and stories marked gone are passed
      // over. The name must match in case too.
      for (const auto& st : d.data.stories)
        for (const auto& bm : st.bookmarks)
          if (!found && !st.gone && bm.name == name) found = &bm, where = &st;
      result = found ? spanText(*where, found->start, found->end, false)
                     : u"Error! Reference source not found.";
      // A reference shows its text without paragraph marks.
      std::replace(result.begin(), result.end(), u'\r', u' ');
      break;
    }
    case FieldType::Seq:
      result = seqResult(s, *rec, args.empty() ? std::u16string() : args[0]);
      break;
    case FieldType::DocVariable: {
      const std::u16string name = args.empty() ? std::u16string() : args[0];
      // When no variable has the name, the result stays empty and the old text is still replaced.
      for (const auto& [n, v] : d.data.variables)
        if (n == name) result = v;
      break;
    }
    default:
      return;  // the field keeps its result
  }
  // Copied out now, because the insert below changes the story's fields and rec must not be read
  // after it.
  const std::int32_t end = rec->end;
  std::int32_t sep = rec->sep;
  RunPtr run = b.run;
  if (sep < 0) {
    Atom a;
    a.ch = 20;
    a.kind = AtomKind::FieldSep;
    a.run = run;
    // The separator takes the end mark's place and pushes it on by one. With begin 10 and end 15,
    // the separator is at 15, the end mark at 16, and the result goes in at 16.
    d.insert(s, end, {a});
    sep = end;
  } else if (sep + 1 < s.size() && s.atoms[sep + 1].kind == AtomKind::Text) {
    // The new text takes the formatting of the old result's first character; with no text there,
    // it keeps that of the begin mark.
    run = s.atoms[sep + 1].run;
  }
  // Looked up again, since the end mark may have moved. The begin position still holds, as the
  // edits so far lie behind it.
  const FieldRec* now = recAt(s, begin);
  if (now->end > sep + 1) d.erase(s, sep + 1, now->end);
  std::vector<Atom> atoms;
  if (paragraphs) {
    atoms = atomsForText(s, sep + 1, sep + 1, result);
  } else {
    for (char16_t c : result)
      atoms.push_back(textAtom(c, run));
  }
  d.insert(s, sep + 1, std::move(atoms));
}

void removeNotes(DocState& d, const Story& from,
                 const std::vector<std::pair<StoryType, int>>& ids) {
  (void)from;
  for (const auto& [type, id] : ids) {
    Story* ns = d.data.storyOfType(type);
    if (!ns) continue;
    // The extent is found anew for each note, because erasing one shifts the notes after it.
    auto [first, end] = noteExtent(*ns, id);
    if (first >= 0 && end > first) d.erase(*ns, first, end);
  }
}

int sectionIndexAt(DocState& d, std::int32_t pos) {
  const Story& s = d.main();
  const std::vector<std::int32_t>& breaks = s.sectionBreaks();
  // Marks before pos, each ending a section before the one pos is in.
  const auto before = std::lower_bound(breaks.begin(), breaks.end(), std::min(pos, s.size()));
  return 1 + static_cast<int>(before - breaks.begin());
}

}  // namespace pf::word::detail
