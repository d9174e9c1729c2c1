/*
 * Decides which atoms of a story read as text and where characters, words, sentences and
 * paragraphs begin. Positions are atom indexes, and nothing here changes the story. spanText and
 * visibleView can both leave out field codes but differ for a span that starts inside one.
 * isBoundary holds the rule for each unit, and nextBoundary and prevBoundary try it position by
 * position. atomsForText only builds new atoms, with formatting from runForInsert; the caller
 * inserts them.
 */
#include "platform/word/src/TextRules.h"

#include <unicode/uchar.h>

#include "platform/word/src/Format.h"

namespace pf::word::detail {

namespace {
bool deletedText(AtomRef a) {
  return a.run && a.run->deleted && a.kind != AtomKind::FieldBegin &&
         a.kind != AtomKind::FieldSep && a.kind != AtomKind::FieldEnd;
}
bool allCaps(const Run* run) {
  if (!run || !run->rPr) return false;
  const xml::Node* n = run->rPr->child("w:caps");
  if (!n) return false;
  const std::string v = n->attrOr("w:val", "true");
  return !(v == "0" || v == "false" || v == "off");
}

char16_t shown(AtomRef a, bool shownCase) {
  // Half of a surrogate pair has no case of its own. The simple mapping turns one character into
  // one, so the length still matches the atoms shown; U+00DF stays as it is.
  if (!shownCase || (a.ch >= 0xD800 && a.ch < 0xE000) || !allCaps(a.run.get())) return a.ch;
  return static_cast<char16_t>(u_toupper(a.ch));
}
}  // namespace

bool showsFinalText(const DocState& d) {
  return d.view.revisionsView == 0;
}

std::u16string spanText(const Story& s, std::int32_t start, std::int32_t end, bool withCodes,
                        bool hideDeleted, bool shownCase) {
  std::u16string out;
  start = std::max(start, 0);
  end = std::min(end, s.size());
  if (start >= end) return out;
  out.reserve(static_cast<std::size_t>(end - start));
  if (withCodes) {
    for (std::int32_t i = start; i < end; ++i)
      if (!hideDeleted || !deletedText(s.atoms[i])) out.push_back(shown(s.atoms[i], shownCase));
    return out;
  }
  // One entry per field begun inside the span: true while in its code.
  std::vector<bool> stack;
  // Nested fields add up: inside an outer code the result of an inner field stays hidden, since
  // the inner separator only takes hidden from 2 to 1.
  std::size_t hidden = 0;  // entries in code
  for (std::int32_t i = start; i < end; ++i) {
    const AtomRef a = s.atoms[i];
    switch (a.kind) {
      case AtomKind::FieldBegin:
        stack.push_back(true);
        ++hidden;
        continue;
      case AtomKind::FieldSep:
        // A separator whose field began before the span finds no entry and changes nothing, so a
        // span that starts inside a code shows the rest of that code.
        if (!stack.empty() && stack.back()) {
          stack.back() = false;
          --hidden;
        }
        continue;
      case AtomKind::FieldEnd:
        if (!stack.empty()) {
          // A field without a separator is still in its code here; unless its count is given back,
          // all later text would stay hidden.
          if (stack.back()) --hidden;
          stack.pop_back();
        }
        continue;
      default:
        if (hidden == 0 && !(hideDeleted && deletedText(a))) out.push_back(shown(a, shownCase));
    }
  }
  return out;
}

TextView visibleView(const Story& s, std::int32_t start, std::int32_t end, bool hideDeleted) {
  TextView v;
  start = std::max(start, 0);
  end = std::min(end, s.size());
  // Codes of every field are hidden here, also of fields begun before start.
  const auto& fields = s.fields();
  std::vector<std::pair<std::int32_t, std::int32_t>> codes;
  for (const auto& f : fields)
    codes.emplace_back(f.begin, f.sep >= 0 ? f.sep : f.end);
  // One pass is enough as long as the fields come in order of their begin. The first position
  // takes in those begun before start. The maximum keeps an outer code in force: with codes 5 to
  // 20 and 8 to 12, hideUntil stays 20.
  std::size_t k = 0;
  std::int32_t hideUntil = -1;
  for (std::int32_t i = start; i < end; ++i) {
    while (k < codes.size() && codes[k].first <= i) {
      hideUntil = std::max(hideUntil, codes[k].second);
      ++k;
    }
    const AtomRef a = s.atoms[i];
    if (i <= hideUntil || a.kind == AtomKind::FieldBegin || a.kind == AtomKind::FieldSep ||
        a.kind == AtomKind::FieldEnd || (hideDeleted && deletedText(a)))
      continue;
    v.text.push_back(a.ch);
    v.pos.push_back(i);
  }
  return v;
}

namespace {

enum class Cls { Word, Space, Para, Other };

Cls cls(AtomRef a) {
  switch (a.kind) {
    case AtomKind::ParaEnd:
    case AtomKind::CellEnd:
    case AtomKind::RowEnd:
      return Cls::Para;
    case AtomKind::Text:
      if (a.ch == u' ' || a.ch == 0xA0 || a.ch == u'\t') return Cls::Space;
      // Both halves of a surrogate pair count as word characters, so no word boundary falls
      // between them.
      if (u_isalnum(a.ch) || a.ch == u'_' || a.ch == u'\'' || a.ch == 0x2019 ||
          (a.ch >= 0xD800 && a.ch <= 0xDFFF))
        return Cls::Word;
      return Cls::Other;
    default:
      return Cls::Other;
  }
}

// Characters that join two letters or digits into one word: "e-mail", "3.5", "1,000".
bool joins(char16_t c, char16_t before, char16_t after) {
  if (c == u'-' || c == 0x2011) return u_isalnum(before) && u_isalnum(after);
  if (c == u'.' || c == u',') return u_isdigit(before) && u_isdigit(after);
  return false;
}

// The visible atoms around p, skipping field marks and codes (they belong to the unit of
// the text before them).
std::int32_t visibleBefore(const Story& s, std::int32_t p) {
  const auto& h = s.hidden();
  for (std::int32_t i = p - 1; i >= 0; --i)
    if (!h[static_cast<std::size_t>(i)]) return i;
  return -1;
}
std::int32_t visibleFrom(const Story& s, std::int32_t p) {
  const auto& h = s.hidden();
  for (std::int32_t i = p; i < s.size(); ++i)
    if (!h[static_cast<std::size_t>(i)]) return i;
  return -1;
}

// Compares the atom at p with the nearest visible one before it, so a field mark between two
// letters does not split a word. In "ab  cd" words start at 0 and 4, the spaces belonging to "ab".
bool wordBoundary(const Story& s, std::int32_t p) {
  if (p <= 0 || p >= s.size()) return true;
  if (s.hidden()[static_cast<std::size_t>(p)]) return false;
  const std::int32_t ia = visibleBefore(s, p);
  if (ia < 0) return true;
  const AtomRef a = s.atoms[ia];
  const AtomRef b = s.atoms[p];
  const Cls ca = cls(a), cb = cls(b);
  if (ca == Cls::Para || cb == Cls::Para) return true;
  if (cb == Cls::Space) return false;  // spaces stay with the unit before them
  if (ca == Cls::Space) return true;
  if (ca == Cls::Word && cb == Cls::Word) return false;
  if (a.kind == AtomKind::Text && b.kind == AtomKind::Text) {
    // A joining character is tested from both sides. In "3.5" positions 1 and 2 both find 3 and 5
    // around the point, so neither is a boundary; in "3. 5" position 1 is one.
    if (ca == Cls::Word) {
      const std::int32_t in = visibleFrom(s, p + 1);
      if (in >= 0 && s.atoms[in].kind == AtomKind::Text && joins(b.ch, a.ch, s.atoms[in].ch))
        return false;
    } else if (cb == Cls::Word) {
      const std::int32_t ib = visibleBefore(s, ia);
      if (ib >= 0 && s.atoms[ib].kind == AtomKind::Text && joins(a.ch, s.atoms[ib].ch, b.ch))
        return false;
    }
  }
  return true;  // punctuation and objects are units of their own
}

bool sentenceEnd(char16_t c) {
  return c == u'.' || c == u'!' || c == u'?';
}
bool closer(char16_t c) {
  return c == u'"' || c == u'\'' || c == u')' || c == u']' || c == 0x201D || c == 0x2019;
}

bool sentenceBoundary(const Story& s, std::int32_t p) {
  if (p <= 0 || p >= s.size()) return true;
  // Tested before the rule for spaces, so a paragraph that opens with a space still starts a
  // sentence there.
  if (cls(s.atoms[p - 1]) == Cls::Para) return true;
  if (cls(s.atoms[p]) == Cls::Space) return false;
  // A sentence starts after ". " (closing quotes and brackets allowed between).
  std::int32_t i = p - 1;
  if (cls(s.atoms[i]) != Cls::Space) return false;
  // For "Go.) Now" at 5 the walk back passes the space and the bracket and stops at the point at
  // 2, so a sentence starts there.
  while (i >= 0 && cls(s.atoms[i]) == Cls::Space)
    --i;
  while (i >= 0 && s.atoms[i].kind == AtomKind::Text && closer(s.atoms[i].ch))
    --i;
  return i >= 0 && s.atoms[i].kind == AtomKind::Text && sentenceEnd(s.atoms[i].ch);
}

}  // namespace

bool isBoundary(const Story& s, Unit unit, std::int32_t p) {
  // Both ends of a story are boundaries for each unit, Unit::Story included, so the rules below
  // can read the atoms at p - 1 and p.
  if (p <= 0 || p >= s.size()) return true;
  switch (unit) {
    case Unit::Character:
      return true;
    case Unit::Word:
      return wordBoundary(s, p);
    case Unit::Sentence:
      return sentenceBoundary(s, p);
    case Unit::Paragraph:
      return cls(s.atoms[p - 1]) == Cls::Para;
    case Unit::Story:
      return false;
  }
  return true;
}

std::int32_t nextBoundary(const Story& s, Unit unit, std::int32_t p) {
  for (std::int32_t i = p + 1; i < s.size(); ++i)
    if (isBoundary(s, unit, i)) return i;
  return s.size();
}

std::int32_t prevBoundary(const Story& s, Unit unit, std::int32_t p) {
  for (std::int32_t i = std::min(p, s.size()) - 1; i > 0; --i)
    if (isBoundary(s, unit, i)) return i;
  return 0;
}

// New text takes the run of the first text atom it replaces, else of the atom before it, else of
// the text atom at the position. The end of a paragraph, cell or row is passed over, so text added
// at the start of a paragraph looks like what follows it.
RunPtr runForInsert(const Story& s, std::int32_t at, std::int32_t replacedEnd) {
  for (std::int32_t i = at; i < replacedEnd && i < s.size(); ++i)
    if (s.atoms[i].kind == AtomKind::Text) return s.atoms[i].run;
  if (at > 0 && at <= s.size()) {
    const AtomRef prev = s.atoms[at - 1];
    if (prev.kind != AtomKind::ParaEnd && prev.kind != AtomKind::CellEnd &&
        prev.kind != AtomKind::RowEnd)
      return prev.run;
  }
  if (at < s.size() && s.atoms[at].kind == AtomKind::Text) return s.atoms[at].run;
  return nullptr;
}

std::vector<Atom> atomsForText(const Story& s, std::int32_t at, std::int32_t replacedEnd,
                               const std::u16string& text) {
  std::vector<Atom> out;
  out.reserve(text.size());
  const RunPtr run = runForInsert(s, at, replacedEnd);
  const std::int32_t pe = paragraphEnd(s, at);
  // New paragraph marks are built from the extra data of the mark that ends the paragraph at this
  // position, or from null if there is none. Each character gives one atom, so "\r\n" makes two
  // marks.
  const Extra* mark = pe >= 0 && pe < s.size() ? s.atoms[pe].extra.get() : nullptr;
  for (char16_t c : text) {
    if (c == u'\r' || c == u'\n') {
      Atom p = paraEnd(mark);
      out.push_back(std::move(p));
    } else {
      out.push_back(textAtom(c, run));
    }
  }
  return out;
}

}  // namespace pf::word::detail
