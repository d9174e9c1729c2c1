#include "engine/src/import/LatexText.h"

#include <unicode/normalizer2.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <vector>

namespace OZ::Import {

namespace {

// Accent commands and the combining mark each puts on its letter.
wchar_t combiningMark(std::wstring_view command) {
  static const std::map<std::wstring_view, wchar_t> kMarks = {
      {L"'", 0x0301}, {L"`", 0x0300}, {L"^", 0x0302}, {L"\"", 0x0308}, {L"~", 0x0303},
      {L"=", 0x0304}, {L".", 0x0307}, {L"u", 0x0306}, {L"v", 0x030C},  {L"H", 0x030B},
      {L"c", 0x0327}, {L"k", 0x0328}, {L"r", 0x030A}, {L"d", 0x0323},  {L"b", 0x0331}};
  auto it = kMarks.find(command);
  return it == kMarks.end() ? 0 : it->second;
}

const wchar_t* namedCharacter(std::wstring_view command) {
  static const std::map<std::wstring_view, const wchar_t*> kNamed = {
      {L"ss", L"ß"},
      {L"o", L"ø"},
      {L"O", L"Ø"},
      {L"aa", L"å"},
      {L"AA", L"Å"},
      {L"ae", L"æ"},
      {L"AE", L"Æ"},
      {L"oe", L"œ"},
      {L"OE", L"Œ"},
      {L"l", L"ł"},
      {L"L", L"Ł"},
      {L"i", L"ı"},
      {L"j", L"ȷ"},
      {L"dh", L"ð"},
      {L"DH", L"Ð"},
      {L"th", L"þ"},
      {L"TH", L"Þ"},
      {L"ng", L"ŋ"},
      {L"NG", L"Ŋ"},
      {L"S", L"§"},
      {L"P", L"¶"},
      {L"copyright", L"©"},
      {L"textcopyright", L"©"},
      {L"textregistered", L"®"},
      {L"texttrademark", L"™"},
      {L"pounds", L"£"},
      {L"textsterling", L"£"},
      {L"euro", L"€"},
      {L"texteuro", L"€"},
      {L"textendash", L"–"},
      {L"textemdash", L"—"},
      {L"ldots", L"…"},
      {L"dots", L"…"},
      {L"textellipsis", L"…"},
      {L"textasciitilde", L"~"},
      {L"textbackslash", L"\\"},
      {L"textdegree", L"°"},
      {L"textquoteleft", L"‘"},
      {L"textquoteright", L"’"},
      {L"textquotedblleft", L"“"},
      {L"textquotedblright", L"”"},
      {L"guillemotleft", L"«"},
      {L"guillemotright", L"»"},
      {L"alpha", L"α"},
      {L"beta", L"β"},
      {L"gamma", L"γ"},
      {L"delta", L"δ"},
      {L"epsilon", L"ε"},
      {L"zeta", L"ζ"},
      {L"eta", L"η"},
      {L"theta", L"θ"},
      {L"kappa", L"κ"},
      {L"lambda", L"λ"},
      {L"mu", L"μ"},
      {L"nu", L"ν"},
      {L"xi", L"ξ"},
      {L"pi", L"π"},
      {L"rho", L"ρ"},
      {L"sigma", L"σ"},
      {L"tau", L"τ"},
      {L"phi", L"φ"},
      {L"chi", L"χ"},
      {L"psi", L"ψ"},
      {L"omega", L"ω"},
      {L"Gamma", L"Γ"},
      {L"Delta", L"Δ"},
      {L"Theta", L"Θ"},
      {L"Lambda", L"Λ"},
      {L"Pi", L"Π"},
      {L"Sigma", L"Σ"},
      {L"Phi", L"Φ"},
      {L"Psi", L"Ψ"},
      {L"Omega", L"Ω"},
      {L"pm", L"±"},
      {L"times", L"×"},
      {L"leq", L"≤"},
      {L"geq", L"≥"},
      {L"infty", L"∞"},
      {L"textmu", L"µ"},
      {L"TeX", L"TeX"},
      {L"LaTeX", L"LaTeX"},
      {L"BibTeX", L"BibTeX"},
      // biblatex's breakable hyphen and slash.
      {L"hyphen", L"-"},
      {L"slash", L"/"},
  };
  auto it = kNamed.find(command);
  return it == kNamed.end() ? nullptr : it->second;
}

wchar_t compose(wchar_t base, wchar_t mark) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return 0;
  const UChar32 c = nfc->composePair(static_cast<UChar32>(base), static_cast<UChar32>(mark));
  return c < 0 ? 0 : static_cast<wchar_t>(c);
}

// Looks a command gives the text it sets: a switch for the rest of its group ({\em ...}) or
// the look of its argument (\emph{...}); \em and \emph turn italics off within italics.
constexpr std::uint16_t kBold = 0x01, kItalic = 0x02, kSmallCaps = 0x08;

std::uint16_t switchedFace(std::wstring_view command, std::uint16_t face) {
  if (command == L"em") return face ^ kItalic;
  if (command == L"it" || command == L"itshape" || command == L"sl" || command == L"slshape")
    return face | kItalic;
  if (command == L"bf" || command == L"bfseries") return face | kBold;
  if (command == L"sc" || command == L"scshape") return face | kSmallCaps;
  if (command == L"rm" || command == L"normalfont") return 0;
  return face;
}

std::uint16_t argumentFace(std::wstring_view command, std::uint16_t face) {
  if (command == L"emph") return face ^ kItalic;
  if (command == L"textit" || command == L"textsl") return face | kItalic;
  if (command == L"textbf") return face | kBold;
  if (command == L"textsc") return face | kSmallCaps;
  return face;
}

// Commands whose argument is set in quotation marks (biblatex's and csquotes'); with a star,
// in the inner ones.
bool quotingCommand(std::wstring_view command) {
  return command == L"mkbibquote" || command == L"enquote" || command == L"textquote";
}

class Converter {
 public:
  // With `marked`, what the markup says of each character is noted there.
  Converter(std::wstring_view in, LatexText::Marked* marked) : in_(in), marked_(marked) {}

  std::wstring run() {
    out_.reserve(in_.size());
    while (pos_ < in_.size())
      step();
    // Blanks LaTeX treats as one.
    std::wstring out;
    out.reserve(out_.size());
    std::vector<bool> kept;
    std::vector<std::uint16_t> faces;
    for (std::size_t i = 0; i < out_.size(); ++i) {
      const wchar_t c = out_[i];
      if (std::iswspace(c) && c != 0x00A0) {
        if (out.empty() || out.back() == L' ') continue;
        out += L' ';
      } else {
        out += c;
      }
      if (marked_) {
        kept.push_back(kept_[i]);
        faces.push_back(faces_[i]);
      }
    }
    while (!out.empty() && out.back() == L' ') {
      out.pop_back();
      if (marked_) {
        kept.pop_back();
        faces.pop_back();
      }
    }
    if (marked_) {
      if (std::any_of(kept.begin(), kept.end(), [](bool k) { return k; }))
        marked_->kept = std::move(kept);
      if (std::any_of(faces.begin(), faces.end(), [](std::uint16_t f) { return f != 0; }))
        marked_->faces = std::move(faces);
    }
    return out;
  }

 private:
  // An open brace: the look before it, to go back to, and what closes it (a quotation mark).
  struct Group {
    std::uint16_t face = 0;
    const wchar_t* close = nullptr;
  };

  void step() {
    const wchar_t c = in_[pos_];
    switch (c) {
      case L'{': {
        // Every group protects its letters' case, a command's argument as well: BibTeX
        // changes the case of no letter inside braces.
        groups_.push_back(Group{face_, argumentClose_});
        if (argumentClose_) put(argumentOpen_);
        face_ = argumentNext_ ? argumentFace_ : face_;
        argumentNext_ = false;
        argumentClose_ = nullptr;
        ++pos_;
        return;
      }
      case L'}':
        if (!groups_.empty()) {
          face_ = groups_.back().face;
          if (groups_.back().close) put(groups_.back().close);
          groups_.pop_back();
        }
        ++pos_;
        return;
      case L'$':
        ++pos_;
        return;
      case L'~':
        ++pos_;
        put(L' ');
        return;
      case L'-':
        if (in_.substr(pos_, 3) == L"---") {
          put(L"—");
          pos_ += 3;
        } else if (in_.substr(pos_, 2) == L"--") {
          put(L"–");
          pos_ += 2;
        } else {
          put(c);
          ++pos_;
        }
        return;
      case L'`':
        if (in_.substr(pos_, 2) == L"``") {
          put(L"“");
          pos_ += 2;
          return;
        }
        break;
      case L'\'':
        if (in_.substr(pos_, 2) == L"''") {
          put(L"”");
          pos_ += 2;
          return;
        }
        break;
      case L'\\':
        command();
        return;
      default:
        break;
    }
    put(c);
    ++pos_;
  }

  // The letter an accent goes on: "o", "{o}", "{\i}", " o".
  wchar_t accentBase() {
    while (pos_ < in_.size() && in_[pos_] == L' ')
      ++pos_;
    bool braced = false;
    if (pos_ < in_.size() && in_[pos_] == L'{') {
      braced = true;
      ++pos_;
    }
    wchar_t base = 0;
    if (in_.substr(pos_, 2) == L"\\i" || in_.substr(pos_, 2) == L"\\j") {
      base = in_[pos_ + 1] == L'i' ? L'i' : L'j';
      pos_ += 2;
    } else if (pos_ < in_.size() && in_[pos_] != L'}') {
      base = in_[pos_++];
    }
    if (braced) {
      while (pos_ < in_.size() && in_[pos_] == L' ')
        ++pos_;
      if (pos_ < in_.size() && in_[pos_] == L'}') ++pos_;
    }
    return base;
  }

  // Passes over a braced argument, braces inside it and all.
  void skipArgument() {
    if (pos_ >= in_.size() || in_[pos_] != L'{') return;
    int depth = 0;
    while (pos_ < in_.size()) {
      const wchar_t c = in_[pos_++];
      if (c == L'\\') {
        if (pos_ < in_.size()) ++pos_;
      } else if (c == L'{') {
        ++depth;
      } else if (c == L'}' && --depth == 0) {
        return;
      }
    }
  }

  void command() {
    ++pos_;  // the backslash
    if (pos_ >= in_.size()) return;
    std::wstring name;
    if (std::iswalpha(in_[pos_])) {
      while (pos_ < in_.size() && std::iswalpha(in_[pos_]))
        name += in_[pos_++];
    } else {
      name = in_[pos_++];
    }
    // Single-letter accents made of letters (\c, \v, \u ...) only when an argument follows.
    if (const wchar_t mark = combiningMark(name)) {
      const bool letterCommand = std::iswalpha(name[0]);
      if (!letterCommand || pos_ >= in_.size() || in_[pos_] == L'{' || in_[pos_] == L' ') {
        const wchar_t base = accentBase();
        if (!base) return;
        if (const wchar_t composed = compose(base, mark)) {
          put(composed);
        } else {
          put(base);
          put(mark);
        }
        return;
      }
    }
    // A blank after a command made of letters only ends its name.
    auto skipBlank = [&] {
      if (std::iswalpha(name[0]) && pos_ < in_.size() && in_[pos_] == L' ') ++pos_;
    };
    if (const wchar_t* ch = namedCharacter(name)) {
      put(ch);
      skipBlank();
      if (pos_ + 1 < in_.size() && in_[pos_] == L'{' && in_[pos_ + 1] == L'}') pos_ += 2;
      return;
    }
    if (name.size() == 1 && !std::iswalpha(name[0])) {
      // \& \% \$ \# \_ \{ \} and a control space.
      if (name[0] == L' ' || name[0] == L',' || name[0] == L';')
        put(L' ');
      else if (name[0] != L'-' && name[0] != L'/')
        put(name[0]);
      return;
    }
    // A link keeps its characters ("~" is no tie there).
    if ((name == L"url" || name == L"path") && pos_ < in_.size() && in_[pos_] == L'{') {
      const std::size_t close = in_.find(L'}', pos_);
      const std::size_t end = close == std::wstring_view::npos ? in_.size() : close;
      put(in_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end == in_.size() ? end : end + 1;
      return;
    }
    skipBlank();
    // BibTeX's way of sorting by other text than is printed ("{\noopsort{1973b}}1973").
    if (name == L"noopsort" || name == L"sortnoop") {
      skipArgument();
      return;
    }
    // R's mathematics in two forms, \eqn{\rho}{rho}: the second is its plain text.
    if (name == L"eqn" || name == L"deqn") {
      const std::size_t first = pos_;
      skipArgument();
      if (pos_ >= in_.size() || in_[pos_] != L'{') pos_ = first;
    }
    face_ = switchedFace(name, face_);
    // Font, quoting and box commands and any other command: their argument's text stays.
    const bool quoting = quotingCommand(name);
    const bool starred = quoting && pos_ < in_.size() && in_[pos_] == L'*';
    if (starred) ++pos_;
    argumentNext_ = pos_ < in_.size() && in_[pos_] == L'{';
    argumentFace_ = argumentFace(name, face_);
    argumentOpen_ = starred ? L"‘" : L"“";
    argumentClose_ = argumentNext_ && quoting ? (starred ? L"’" : L"”") : nullptr;
  }

  void put(wchar_t c) {
    out_ += c;
    if (marked_) {
      kept_.push_back(!groups_.empty());
      faces_.push_back(face_);
    }
  }
  void put(std::wstring_view text) {
    for (wchar_t c : text)
      put(c);
  }

  std::wstring_view in_;
  std::size_t pos_ = 0;
  std::wstring out_;
  LatexText::Marked* marked_ = nullptr;
  std::vector<bool> kept_;            // beside out_
  std::vector<std::uint16_t> faces_;  // beside out_
  std::vector<Group> groups_;         // the open braces
  std::uint16_t face_ = 0;
  // The command just read takes the group that follows as its argument, in this look and,
  // for a quotation, between these marks.
  bool argumentNext_ = false;
  std::uint16_t argumentFace_ = 0;
  const wchar_t* argumentOpen_ = nullptr;
  const wchar_t* argumentClose_ = nullptr;
};

}  // namespace

std::wstring LatexText::toUnicode(std::wstring_view latex) {
  // Most values are plain text, with single blanks between words: they stay as they are.
  bool plain = latex.empty() || (latex.front() != L' ' && latex.back() != L' ');
  for (std::size_t i = 0; plain && i < latex.size(); ++i) {
    const wchar_t c = latex[i];
    plain = !(c == L'\\' || c == L'{' || c == L'}' || c == L'$' || c == L'~' || c == L'-' ||
              c == L'`' || c == L'\'' || (c != L' ' && c != 0x00A0 && std::iswspace(c)) ||
              (c == L' ' && i > 0 && latex[i - 1] == L' '));
  }
  if (plain) return std::wstring(latex);
  return Converter(latex, nullptr).run();
}

LatexText::Marked LatexText::toMarked(std::wstring_view latex) {
  Marked marked;
  if (latex.find_first_of(L"{\\") == std::wstring_view::npos) {
    marked.text = toUnicode(latex);
    return marked;
  }
  marked.text = Converter(latex, &marked).run();
  return marked;
}

}  // namespace OZ::Import
