/*
 * Turns the document data of the add-in into XML text and back. A load starts in LoadRooted, which
 * compares the root element's name and then lets a stack of small readers take over, one per open
 * element, writing straight into the caller's object through references. The attributes and text
 * of an element go to the reader pushed for it, while its end is reported to the reader that
 * pushed it, so work on a finished child is done one level up. Stores build a string with
 * CXMLWriter in a fixed order: start tag, attributes, EndStartTag, content, end tag. Name tables
 * shared by both directions keep what is written and what is read in step.
 */
#include "formats/wt/WTXml.h"

#include <cwchar>
#include <functional>
#include <mutex>

#include "foundation/Common/CPrefInt.h"
#include "pf/TextConversion.h"

namespace WT {

namespace wtxml {

// A null a gives false, so handlers can pass on a name they got without checking it. b must not be
// null; the callers here pass literals or table entries.
bool Is(const wchar_t* a, const wchar_t* b) {
  return a != nullptr && std::wcscmp(a, b) == 0;
}

// Folds a number to 0 or 1, so 5 and -1 both become 1.
int ToFlag(int n) {
  return n != 0 ? 1 : 0;
}

// A null value counts as 0, which callers such as the citation flags rely on, as they don't check
// for null themselves.
int AttrInt(const wchar_t* value) {
  return value == nullptr ? 0 : ParseXMLInt(value, static_cast<int>(std::wcslen(value)));
}

// A level whose behaviour is given by functions; those left empty do nothing
// (and unknown children are skipped).
class LevelReader : public IXMLPersist {
 public:
  // The lambdas put in these members mostly hold references to the object being filled, so that
  // object has to outlive the level.
  std::function<void(CXMLReader&, const wchar_t*)> start;
  std::function<void(const wchar_t*, const wchar_t*)> attribute;
  std::function<void(const wchar_t*, int)> chars;
  std::function<void(const wchar_t*)> end;

  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (start) {
      start(reader, name);
    } else {
      // Without a start function the child and what it contains go to XMLUnknown, so their text
      // can't end up in this level's chars function.
      reader.Push<XMLUnknown>();
    }
  }
  void OnAttribute(CXMLReader& /*reader*/, const wchar_t* name, const wchar_t* value) override {
    // Only the name is checked here. The value is passed on even when it is null, so the attribute
    // functions have to test it before use.
    if (attribute && name != nullptr) attribute(name, value);
  }
  void OnCharData(CXMLReader& /*reader*/, const wchar_t* text, int length) override {
    if (chars) chars(text, length);
  }
  void OnEndElem(CXMLReader& /*reader*/, const wchar_t* name) override {
    if (end) end(name);
  }
};

// The document: hands the root element, when it has the format's name, to the
// format's reader.
class RootReader : public IXMLPersist {
 public:
  // Keeps the pointer and not a copy of the name, so the string must last until parsing ends. The
  // callers here pass literals.
  RootReader(const wchar_t* root, std::function<void(CXMLReader&)> push)
      : root_(root), push_(std::move(push)) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (Is(name, root_)) {
      push_(reader);
    } else {
      // A foreign root is skipped as a whole, and push_ is not called. The target then stays as it
      // was.
      reader.Push<XMLUnknown>();
    }
  }

 private:
  const wchar_t* root_;
  std::function<void(CXMLReader&)> push_;
};

// The result tells whether the text could be parsed, not whether the root matched. A caller that
// gets true may therefore still hold an untouched target.
bool LoadRooted(std::string_view text, const wchar_t* root, std::function<void(CXMLReader&)> push) {
  CXMLReader reader;
  return reader.LoadObject(text, std::make_unique<RootReader>(root, std::move(push)));
}

std::unique_ptr<LevelReader> NewLevel() {
  return std::make_unique<LevelReader>();
}

// The reference is used until the element ends, so value must be a member of something that lives
// through the parse, not a local of the calling handler.
void PushInt(CXMLReader& reader, int& value) {
  reader.Push<XMLIntReader>(value);
}

void PushFlag(CXMLReader& reader, int& value) {
  auto level = NewLevel();
  level->chars = [&value](const wchar_t* text, int length) {
    value = ToFlag(ParseXMLInt(text, length));
  };
  reader.PushObject(std::move(level));
}

// The element's text replaces the value.
void PushReplacingText(CXMLReader& reader, CString& value) {
  // Emptied when the element starts, so an element without text clears the old value, while an
  // element that is absent leaves it alone.
  value.Empty();
  reader.Push<XMLCStringReader>(value);
}

// Reading begins with a default style and adds to what the string already holds. A caller that
// wants replacement has to clear the string first, as PushReflistTitle does.
void PushStyled(CXMLReader& reader, CStyledString& value) {
  reader.Push<XMLStyledTextReader>(value, CStyleRunElement{});
}

// Face words in the order they are written.
struct FaceWord {
  const wchar_t* word;
  const char* utf8;
  std::uint16_t bit;
};
// One table serves both directions. The writer joins the words of the set bits in this order, and
// the reader looks for the words inside the attribute. A new word must not contain another one or
// be contained in one, because the reader matches by substring.
const FaceWord kFaceWords[] = {
    {L"bold", "bold", kStyleBold},
    {L"italic", "italic", kStyleItalic},
    {L"underline", "underline", kStyleUnderline},
    {L"smallcaps", "smallcaps", kStyleSmallCaps},
    {L"superscript", "superscript", kStyleSuperscript},
    {L"subscript", "subscript", kStyleSubscript},
};

}  // namespace wtxml

using namespace wtxml;

// ---- styled text ----

void WriteStyledText(CXMLWriter& w, const CStyledString& s) {
  // Walks the runs and the text side by side: pos is where the next run begins, and a run says
  // only how long it is. With the text "abcdef" and runs of 4 and 5, the first takes "abcd" and
  // the second is cut to the 2 characters left.
  const std::wstring_view text = s.text;
  if (s.runs.IsEmpty()) {
    // Text without formatting is plain text.
    w << text;
    return;
  }
  std::size_t pos = 0;
  for (int i = 0; i < s.runs.GetSize() && pos < text.size(); ++i) {
    const CStyleRunElement& run = s.runs[i];
    // Skipped before the cast below, since a negative length turned into size_t would become a
    // huge count and swallow the rest of the text.
    if (run.length <= 0) continue;
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(run.length), text.size() - pos);
    const std::wstring_view piece = text.substr(pos, n);
    pos += n;
    if (run.IsPlain()) {
      w << piece;
      continue;
    }
    // The attributes have to follow directly, before EndStartTag closes the tag. A bold and italic
    // run of size 12 with no font name and charset 0 gives <style face="bold italic" size="12">.
    w.WriteRawUtf8("<style");
    std::string faces;
    for (const FaceWord& f : kFaceWords) {
      if ((run.face & f.bit) == 0) continue;
      if (!faces.empty()) faces += ' ';
      faces += f.utf8;
    }
    if (!faces.empty()) w.Attribute("face", std::string_view(faces));
    if (!run.FontName().empty()) w.Attribute("font", run.FontName());
    // Widened so that the small integer goes out as a number. A charset or size of 0 is left out.
    if (run.charSet != 0) w.Attribute("charset", static_cast<long long>(run.charSet));
    if (run.size != 0) w.Attribute("size", static_cast<long long>(run.size));
    w.EndStartTag();
    w << piece;
    w.EndElement("style");
  }
}

// Leaves out the whole element for empty text, where WriteElement would write an empty one.
void WriteOptimizedElement(CXMLWriter& w, const char* name, const CStyledString& text) {
  if (!text.IsEmpty()) WriteElement(w, name, text);
}

void WriteElement(CXMLWriter& w, const char* name, const CStyledString& text) {
  w.StartElement(name);
  w.EndStartTag();
  WriteStyledText(w, text);
  w.EndElement(name);
}

XMLStyledTextReader::XMLStyledTextReader(CStyledString& target, const CStyleRunElement& style)
    : target_(target), style_(style) {
  // The style is a private copy of the caller's. Its length has no meaning here, as OnCharData
  // sets one for each piece of text.
  style_.length = 0;
}

void XMLStyledTextReader::OnStartElem(CXMLReader& reader, const wchar_t* /*name*/) {
  // The name of the nested element doesn't matter. The child gets a copy of the current style, so
  // its attributes end with it: in an italic element holding "a", a nested bold "b" and then "c",
  // the a and c are italic and b is bold italic.
  reader.Push<XMLStyledTextReader>(target_, style_);
}

void XMLStyledTextReader::OnAttribute(CXMLReader& /*reader*/, const wchar_t* name,
                                      const wchar_t* value) {
  if (name == nullptr || value == nullptr) return;
  if (Is(name, L"face")) {
    for (const FaceWord& f : kFaceWords) {
      // Bits are only added, so a nested element can extend the inherited face but not take a part
      // of it away.
      if (std::wcsstr(value, f.word) != nullptr) style_.face |= f.bit;
    }
  } else if (Is(name, L"font")) {
    // The font name "default" keeps the inherited font; other names are cut to kMaxFontName
    // characters.
    if (!Is(value, L"default")) {
      std::wstring_view font(value);
      style_.SetFontName(font.substr(0, kMaxFontName));
    }
  } else if (Is(name, L"size")) {
    // A size with a percent sign is passed over, so the text keeps the size it inherited.
    if (std::wcschr(value, L'%') == nullptr)
      style_.size = static_cast<std::uint16_t>(AttrInt(value));
  } else if (Is(name, L"charset")) {
    style_.charSet = static_cast<std::uint8_t>(AttrInt(value));
  }
}

void XMLStyledTextReader::OnCharData(CXMLReader& /*reader*/, const wchar_t* text, int length) {
  if (length <= 0) return;
  // Each piece of text becomes a run whose length is that of the piece, which keeps the runs in
  // line with the characters added to the target.
  CStyleRunElement run = style_;
  run.length = length;
  target_.AddStyledText(text, length, run);
}

// ---- citations ----

namespace wtxml {

// Element names of a citation's text members.
struct CiteText {
  const wchar_t* name;
  const char* utf8;
  CString Citation::*member;
};
// The reader finds the member by the wide name and the writer uses the narrow one, so the two must
// be equal for a value to survive a store and a load. The order here is the order of the elements
// written.
const CiteText kCiteTexts[] = {
    {L"Author", "Author", &Citation::Author}, {L"Year", "Year", &Citation::Year},
    {L"RecNum", "RecNum", &Citation::RecNum}, {L"IDText", "IDText", &Citation::IDText},
    {L"Note", "Note", &Citation::Note},       {L"Prefix", "Prefix", &Citation::Prefix},
    {L"Suffix", "Suffix", &Citation::Suffix}, {L"Pages", "Pages", &Citation::Pages},
};

struct CiteFlag {
  const wchar_t* name;
  const char* utf8;
  int Citation::*member;
};
// Flags travel as attributes of the citation element, not as child elements, so they are handled
// in OnAttribute and written before EndStartTag.
const CiteFlag kCiteFlags[] = {
    {L"ExcludeAuth", "ExcludeAuth", &Citation::ExcludeAuth},
    {L"ExcludeYear", "ExcludeYear", &Citation::ExcludeYear},
    {L"AuthorYear", "AuthorYear", &Citation::AuthorYear},
    {L"Hidden", "Hidden", &Citation::Hidden},
    {L"SharedGroups", "SharedGroups", &Citation::SharedGroups},
};

}  // namespace wtxml

void XMLCitationReader::OnStartElem(CXMLReader& reader, const wchar_t* name) {
  for (const CiteText& t : kCiteTexts) {
    if (Is(name, t.name)) {
      reader.Push<XMLCStringReader>(target_.*t.member);
      return;
    }
  }
  if (Is(name, L"DisplayText")) {
    PushStyled(reader, target_.DisplayText);
  } else if (Is(name, L"record") || Is(name, L"MDL")) {
    // These elements are kept as markup and not taken apart. Only the opening bracket and the name
    // are put in here, XMLRawCapture continues the same string, and OnEndElem adds the closing
    // tag.
    raw_ = L"<";
    raw_ += name;
    reader.Push<XMLRawCapture>(raw_);
  } else {
    reader.Push<XMLUnknown>();
  }
}

void XMLCitationReader::OnAttribute(CXMLReader& /*reader*/, const wchar_t* name,
                                    const wchar_t* value) {
  if (name == nullptr) return;
  for (const CiteFlag& f : kCiteFlags) {
    // The value is folded to 0 or 1, so "2" is stored as 1. Attributes with other names are
    // ignored.
    if (Is(name, f.name)) target_.*f.member = ToFlag(AttrInt(value));
  }
}

void XMLCitationReader::OnEndElem(CXMLReader& /*reader*/, const wchar_t* name) {
  if (Is(name, L"record") || Is(name, L"MDL")) {
    raw_ += L"</";
    raw_ += name;
    raw_ += L">";
    // Appended, so several record or MDL elements in one citation stand one after another in MDL.
    // This happens only when the end tag is reached, so a record that is cut off adds nothing.
    target_.MDL += CString(std::wstring_view(raw_));
    // raw_ is used again for the next such element of the same citation.
    raw_.clear();
  }
}

// Writes the same content under the given name, so list entries and the citations of retracted
// references share one format, which XMLCitationReader reads for both.
void WriteCitation(CXMLWriter& w, const char* name, const Citation& c) {
  w.StartElement(name);
  for (const CiteFlag& f : kCiteFlags)
    WriteOptimizedProperty(w, f.utf8, c.*f.member);
  w.EndStartTag();
  for (const CiteText& t : kCiteTexts)
    WriteOptimizedElement(w, t.utf8, c.*t.member);
  WriteOptimizedElement(w, "DisplayText", c.DisplayText);
  if (!c.MDL.IsEmpty()) {
    // Written raw, so only what cannot break the document: complete "record"
    // (or "MDL") elements and nothing else.
    const std::string mdl = pf::wideToUtf8Replacing(c.MDL.View());
    // When the check fails, only MDL is left out. The flags, texts and DisplayText of the citation
    // are written all the same.
    if (IsRawElementSequence(mdl, {"record", "MDL"})) w.WriteRawUtf8(mdl);
  }
  w.EndElement(name);
}

// Puts the warning both in Author and in the year of a minimal record, so it shows in the plain
// fields as well as in the record data. A null text leaves the bare warning.
Citation MakeWarningCite(const wchar_t* text) {
  Citation c;
  c.Author = L"!!! INVALID CITATION !!! ";
  if (text != nullptr) c.Author += text;
  c.MDL = L"<record><dates><year>!!! INVALID CITATION !!! ";
  if (text != nullptr) c.MDL += text;
  c.MDL += L"</year></dates></record>";
  return c;
}

namespace wtxml {

// Built on the first call and then shared. It is const, and the list reader puts copies of it into
// lists, so filling in an entry doesn't change the placeholder.
const Citation& PlaceholderCite() {
  static const Citation placeholder = MakeWarningCite();
  return placeholder;
}

// The citations of a list: each "Cite" stands as the placeholder until it
// ends, so one cut off stays a visible warning.
class CiteListReader : public IXMLPersist {
 public:
  explicit CiteListReader(std::vector<Citation>& list) : list_(list) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (!Is(name, L"Cite")) {
      reader.Push<XMLUnknown>();
      return;
    }
    // The placeholder goes in before the children are read, and the fields are gathered in
    // scratch_ instead of the list entry. Reading into the entry itself would leave a half-filled
    // citation behind if the text broke off.
    list_.push_back(PlaceholderCite());
    scratch_ = Citation();
    reader.Push<XMLCitationReader>(scratch_);
  }
  void OnEndElem(CXMLReader& /*reader*/, const wchar_t* name) override {
    // Ends of skipped elements arrive here too. Without the name check, one of them would
    // overwrite the last citation with the empty scratch_.
    if (!Is(name, L"Cite") || list_.empty()) return;
    list_.back() = scratch_;
    scratch_ = Citation();
  }

 private:
  std::vector<Citation>& list_;
  Citation scratch_;
};

// New citations are added behind those already in the list, so a caller that wants only the loaded
// ones passes an empty list.
bool LoadCiteList(std::string_view text, const wchar_t* root, std::vector<Citation>& list) {
  return LoadRooted(text, root, [&list](CXMLReader& reader) { reader.Push<CiteListReader>(list); });
}

std::string StoreCiteList(const char* root, const std::vector<Citation>& list) {
  std::string out;
  CXMLWriter w(out);
  w.StartElement(root);
  w.EndStartTag();
  for (const Citation& c : list)
    WriteCitation(w, "Cite", c);
  w.EndElement(root);
  return out;
}

}  // namespace wtxml

bool LoadXML(std::string_view text, std::vector<Citation>& citations) {
  return LoadCiteList(text, L"Refloom", citations);
}
std::string StoreXML(const std::vector<Citation>& citations) {
  return StoreCiteList("Refloom", citations);
}
// Differs from the LoadXML for citations only in the root name, so text stored for one root is not
// picked up by the other's loader.
bool LoadQVXML(std::string_view text, std::vector<Citation>& citations) {
  return LoadCiteList(text, L"Quillon", citations);
}
std::string StoreQVXML(const std::vector<Citation>& citations) {
  return StoreCiteList("Quillon", citations);
}

// ---- layout ----

namespace wtxml {

struct LayoutText {
  const wchar_t* name;
  const char* utf8;
  CString LayoutSpec::*member;
};
// These four are written even when empty, and reading replaces the old value, so an empty
// delimiter in the XML clears one set before.
const LayoutText kLayoutTexts[] = {
    {L"Style", "Style", &LayoutSpec::Style},
    {L"LeftDelim", "LeftDelim", &LayoutSpec::LeftDelim},
    {L"RightDelim", "RightDelim", &LayoutSpec::RightDelim},
    {L"FontName", "FontName", &LayoutSpec::FontName},
};

// Used by the three tables below, which differ only in when their members are written. The loader
// searches them all.
struct LayoutInt {
  const wchar_t* name;
  const char* utf8;
  int LayoutSpec::*member;
};
// Written always.
const LayoutInt kLayoutInts[] = {
    {L"StartingRefnum", "StartingRefnum", &LayoutSpec::StartingRefnum},
    {L"FirstLineIndent", "FirstLineIndent", &LayoutSpec::FirstLineIndent},
    {L"HangingIndent", "HangingIndent", &LayoutSpec::HangingIndent},
    {L"LineSpacing", "LineSpacing", &LayoutSpec::LineSpacing},
    {L"SpaceAfter", "SpaceAfter", &LayoutSpec::SpaceAfter},
};
// Written while the desktop application is the active source.
const LayoutInt kLayoutDesktopInts[] = {
    {L"HyperlinksEnabled", "HyperlinksEnabled", &LayoutSpec::HyperlinksEnabled},
    {L"HyperlinksVisible", "HyperlinksVisible", &LayoutSpec::HyperlinksVisible},
    {L"EnableBibliographyCategories", "EnableBibliographyCategories",
     &LayoutSpec::EnableBibliographyCategories},
};
// Read only.
const LayoutInt kLayoutReadInts[] = {
    {L"FontSize", "FontSize", &LayoutSpec::FontSize},
    {L"CitationOrder", "CitationOrder", &LayoutSpec::CitationOrder},
    {L"NumberReferences", "NumberReferences", &LayoutSpec::NumberReferences},
    {L"ReflistOrder", "ReflistOrder", &LayoutSpec::ReflistOrder},
    {L"ShowAbstract", "ShowAbstract", &LayoutSpec::ShowAbstract},
    {L"ShowKeywords", "ShowKeywords", &LayoutSpec::ShowKeywords},
    {L"ShowNotes", "ShowNotes", &LayoutSpec::ShowNotes},
    {L"ShowRecordID", "ShowRecordID", &LayoutSpec::ShowRecordID},
    {L"ShowReprint", "ShowReprint", &LayoutSpec::ShowReprint},
};

// Any value but 1 counts as the desktop application, including the default of 0 given here for a
// preference that isn't set.
bool DesktopSourceActive() {
  Common::CPrefInt active(L"Penwise", L"Active Application", 0);
  return static_cast<int>(active) != 1;
}

void PushReflistTitle(CXMLReader& reader, CStyledString& title) {
  // The styled text reader only adds, so without this reset a loaded title would be appended to
  // the old one, and a repeated element would join both titles.
  title = CStyledString();
  PushStyled(reader, title);
}

}  // namespace wtxml

bool LoadXML(std::string_view text, LayoutSpec& layout) {
  return LoadRooted(text, L"OZLayout", [&layout](CXMLReader& reader) {
    auto level = NewLevel();
    // Looks the name up table by table and returns at the first match, so exactly one reader is
    // pushed for a child. Falling through after a match would push XMLUnknown on top of the right
    // reader. Members without an element in the text keep their values.
    level->start = [&layout](CXMLReader& r, const wchar_t* name) {
      for (const LayoutText& t : kLayoutTexts) {
        if (Is(name, t.name)) return PushReplacingText(r, layout.*t.member);
      }
      if (Is(name, L"ReflistTitle")) return PushReflistTitle(r, layout.ReflistTitle);
      for (const LayoutInt& i : kLayoutInts) {
        if (Is(name, i.name)) return PushInt(r, layout.*i.member);
      }
      // Read whatever source is active; only StoreXML asks DesktopSourceActive.
      for (const LayoutInt& i : kLayoutDesktopInts) {
        if (Is(name, i.name)) return PushInt(r, layout.*i.member);
      }
      for (const LayoutInt& i : kLayoutReadInts) {
        if (Is(name, i.name)) return PushInt(r, layout.*i.member);
      }
      r.Push<XMLUnknown>();
    };
    reader.PushObject(std::move(level));
  });
}

std::string StoreXML(const LayoutSpec& layout) {
  std::string out;
  CXMLWriter w(out);
  w.StartElement("OZLayout");
  w.EndStartTag();
  for (const LayoutText& t : kLayoutTexts)
    WriteElement(w, t.utf8, layout.*t.member);
  // FontSize stands in the table of read members but is written here by name, after the text
  // members. The other members of that table are not written, so they are lost when a layout is
  // stored and loaded into a new object.
  WriteElement(w, "FontSize", layout.FontSize);
  WriteElement(w, "ReflistTitle", layout.ReflistTitle);
  for (const LayoutInt& i : kLayoutInts)
    WriteElement(w, i.utf8, layout.*i.member);
  // The preference is asked on each store, so the same layout can give different text before and
  // after the user switches the source.
  if (DesktopSourceActive()) {
    for (const LayoutInt& i : kLayoutDesktopInts)
      WriteElement(w, i.utf8, layout.*i.member);
  }
  w.EndElement("OZLayout");
  return out;
}

// Takes only the title and skips other children. An absent title leaves the one in spec.
bool LoadXML(std::string_view text, LayoutDefaultsSpec& spec) {
  return LoadRooted(text, L"OZLayoutDefaults", [&spec](CXMLReader& reader) {
    auto level = NewLevel();
    level->start = [&spec](CXMLReader& r, const wchar_t* name) {
      if (Is(name, L"ReflistTitle")) return PushReflistTitle(r, spec.ReflistTitle);
      r.Push<XMLUnknown>();
    };
    reader.PushObject(std::move(level));
  });
}

std::string StoreXML(const LayoutDefaultsSpec& spec) {
  std::string out;
  CXMLWriter w(out);
  w.StartElement("OZLayoutDefaults");
  w.EndStartTag();
  WriteElement(w, "ReflistTitle", spec.ReflistTitle);
  w.EndElement("OZLayoutDefaults");
  return out;
}

// ---- instant formatting, libraries used ----

bool LoadXML(std::string_view text, InstantFormatSpec& spec) {
  return LoadRooted(text, L"OZInstantFormat", [&spec](CXMLReader& reader) {
    auto level = NewLevel();
    level->start = [&spec](CXMLReader& r, const wchar_t* name) {
      // The number is kept as it was read and is not folded to 0 or 1, unlike the citation flags.
      if (Is(name, L"Enabled")) return PushInt(r, spec.Enabled);
      if (Is(name, L"ScanUnformatted")) return PushInt(r, spec.ScanUnformatted);
      if (Is(name, L"ScanChanges")) return PushInt(r, spec.ScanChanges);
      if (Is(name, L"Suspended")) return PushInt(r, spec.Suspended);
      r.Push<XMLUnknown>();
    };
    reader.PushObject(std::move(level));
  });
}

std::string StoreXML(const InstantFormatSpec& spec) {
  std::string out;
  CXMLWriter w(out);
  w.StartElement("OZInstantFormat");
  w.EndStartTag();
  WriteElement(w, "Enabled", spec.Enabled);
  WriteElement(w, "ScanUnformatted", spec.ScanUnformatted);
  WriteElement(w, "ScanChanges", spec.ScanChanges);
  WriteElement(w, "Suspended", spec.Suspended);
  w.EndElement("OZInstantFormat");
  return out;
}

bool LoadXML(std::string_view text, LibrariesUsedSpec& spec) {
  return LoadRooted(text, L"OZLibraries", [&spec](CXMLReader& reader) {
    auto level = NewLevel();
    level->start = [&spec](CXMLReader& r, const wchar_t* name) {
      // The list reader takes over the whole Libraries element, whose entries StoreXML writes as
      // "item" children.
      if (Is(name, L"Libraries")) return r.Push<XMLStringListReader>(spec.Libraries);
      r.Push<XMLUnknown>();
    };
    reader.PushObject(std::move(level));
  });
}

std::string StoreXML(const LibrariesUsedSpec& spec) {
  std::string out;
  CXMLWriter w(out);
  w.StartElement("OZLibraries");
  w.EndStartTag();
  w.StartElement("Libraries");
  w.EndStartTag();
  for (const CString& s : spec.Libraries)
    WriteElement(w, "item", s);
  w.EndElement("Libraries");
  w.EndElement("OZLibraries");
  return out;
}

// ---- library key map ----

namespace wtxml {

// Collects one library item at a time in key_, entry_ and number_, and moves it to the map when
// the item ends. The levels it pushes capture this, so they work on the same fields and must not
// outlive the reader.
class LibraryKeysReader : public IXMLPersist {
 public:
  explicit LibraryKeysReader(LibraryKeyMap& map) : map_(map) {}

  void OnStartElem(CXMLReader& reader, const wchar_t* name) override {
    if (!Is(name, L"item")) {
      reader.Push<XMLUnknown>();
      return;
    }
    auto item = NewLevel();
    item->attribute = [this](const wchar_t* n, const wchar_t* v) {
      if (Is(n, L"db-id") && v != nullptr) key_ = pf::wideToUtf8Replacing(v);
    };
    // Text is appended because it may arrive in several pieces. Text inside record-ids goes to the
    // level pushed for that element, which has no chars function, so it doesn't get into the name.
    item->chars = [this](const wchar_t* text, int length) {
      pf::appendUtf8Replacing(entry_.name,
                              std::wstring_view(text, static_cast<std::size_t>(length)));
    };
    item->start = [this](CXMLReader& r, const wchar_t* child) {
      if (!Is(child, L"record-ids")) return r.Push<XMLUnknown>();
      auto ids = NewLevel();
      ids->start = [this](CXMLReader& r2, const wchar_t* id) {
        if (!Is(id, L"item")) return r2.Push<XMLUnknown>();
        PushInt(r2, number_);
      };
      ids->end = [this](const wchar_t* id) {
        if (!Is(id, L"item")) return;
        // The inner item has ended and number_ holds its value. The reset keeps an item without a
        // number from repeating the one before it.
        entry_.recordIDs.insert(number_);
        number_ = 0;
      };
      r.PushObject(std::move(ids));
    };
    reader.PushObject(std::move(item));
    inItem_ = true;
  }

  void OnEndElem(CXMLReader& /*reader*/, const wchar_t* /*name*/) override {
    // The end of a skipped child arrives here as well. inItem_ is set only for a library item, so
    // nothing is stored for the others, and the inner items of record-ids end in their own level.
    if (!inItem_) return;
    inItem_ = false;
    // An existing key is kept unchanged, and that includes entries in the map before the load. If
    // "a" comes first with records 1 and 2 and again with record 3, the entry stays at 1 and 2;
    // the lists are not merged.
    map_.try_emplace(key_, entry_);
    // Cleared so that a following item without a db-id isn't filed under this item's key.
    key_.clear();
    entry_ = LibraryKeyItem();
  }

 private:
  LibraryKeyMap& map_;
  std::string key_;
  LibraryKeyItem entry_;
  int number_ = 0;
  bool inItem_ = false;
};

}  // namespace wtxml

bool LoadXML(std::string_view text, LibraryKeysSpec& spec) {
  return LoadRooted(text, L"Libraries",
                    [&spec](CXMLReader& reader) { reader.Push<LibraryKeysReader>(spec.Keys); });
}

std::string StoreXML(const LibraryKeysSpec& spec) {
  std::string out;
  CXMLWriter w(out);
  w.StartElement("Libraries");
  w.EndStartTag();
  for (const auto& [id, item] : spec.Keys) {
    w.StartElement("item");
    WriteOptimizedProperty(w, "db-id", id);
    w.EndStartTag();
    // The name is the item's own text and goes before the record-ids element, which is how the
    // reader tells it from the numbers.
    w << item.name;
    w.StartElement("record-ids");
    w.EndStartTag();
    for (int n : item.recordIDs)
      WriteElement(w, "item", n);
    w.EndElement("record-ids");
    w.EndElement("item");
  }
  w.EndElement("Libraries");
  return out;
}

// ---- heading styles ----

namespace wtxml {

// The style is held in attributes alone. An attribute that is absent leaves its member unchanged,
// and child elements are skipped because no start function is set.
void PushHeadingStyle(CXMLReader& reader, ReferenceHeadingStyle& style) {
  auto level = NewLevel();
  level->attribute = [&style](const wchar_t* name, const wchar_t* value) {
    if (value == nullptr) return;
    if (Is(name, L"font")) {
      style.font = pf::wideToUtf8Replacing(value);
    } else if (Is(name, L"size")) {
      style.size = AttrInt(value);
    } else if (Is(name, L"alignment")) {
      style.alignment = AttrInt(value);
    } else if (Is(name, L"bold")) {
      // Folded before it is narrowed: 256 becomes 1 this way, while narrowing it first would give
      // 0.
      style.bold = static_cast<std::uint8_t>(ToFlag(AttrInt(value)));
    } else if (Is(name, L"italic")) {
      style.italic = static_cast<std::uint8_t>(ToFlag(AttrInt(value)));
    } else if (Is(name, L"underline")) {
      style.underline = static_cast<std::uint8_t>(ToFlag(AttrInt(value)));
    }
  };
  reader.PushObject(std::move(level));
}

// The element has no content, so the properties must be written before EndStartTag.
void WriteHeadingStyle(CXMLWriter& w, const char* name, const ReferenceHeadingStyle& s) {
  w.StartElement(name);
  WriteOptimizedProperty(w, "font", s.font);
  WriteOptimizedProperty(w, "size", s.size);
  WriteOptimizedProperty(w, "bold", s.bold);
  WriteOptimizedProperty(w, "italic", s.italic);
  WriteOptimizedProperty(w, "underline", s.underline);
  WriteOptimizedProperty(w, "alignment", s.alignment);
  w.EndStartTag();
  w.EndElement(name);
}

}  // namespace wtxml

bool LoadXML(std::string_view text, DefaultCategoryHeadingStylesSpec& spec) {
  return LoadRooted(text, L"section-heading-styles", [&spec](CXMLReader& reader) {
    auto level = NewLevel();
    level->start = [&spec](CXMLReader& r, const wchar_t* name) {
      if (Is(name, L"category-title")) return PushHeadingStyle(r, spec.Styles.title);
      if (Is(name, L"category-heading")) return PushHeadingStyle(r, spec.Styles.heading);
      r.Push<XMLUnknown>();
    };
    reader.PushObject(std::move(level));
  });
}

std::string StoreXML(const DefaultCategoryHeadingStylesSpec& spec) {
  std::string out;
  CXMLWriter w(out);
  w.StartElement("section-heading-styles");
  w.EndStartTag();
  WriteHeadingStyle(w, "category-title", spec.Styles.title);
  WriteHeadingStyle(w, "category-heading", spec.Styles.heading);
  w.EndElement("section-heading-styles");
  return out;
}

// ---- reference groups ----

namespace wtxml {

// Attributes replace their members, while the text is appended to key.key piece by piece, so the
// key should be a new, empty one as in PushReferenceGroup.
void PushRecordKey(CXMLReader& reader, RecordKey& key) {
  auto level = NewLevel();
  level->attribute = [&key](const wchar_t* name, const wchar_t* value) {
    if (value == nullptr) return;
    if (Is(name, L"app")) key.app = pf::wideToUtf8Replacing(value);
    if (Is(name, L"db-id")) key.dbID = pf::wideToUtf8Replacing(value);
    if (Is(name, L"timestamp")) key.timestamp = pf::wideToUtf8Replacing(value);
  };
  level->chars = [&key](const wchar_t* text, int length) {
    pf::appendUtf8Replacing(key.key, std::wstring_view(text, static_cast<std::size_t>(length)));
  };
  reader.PushObject(std::move(level));
}

void PushReferenceGroup(CXMLReader& reader, ReferenceGroup& group) {
  auto level = NewLevel();
  level->start = [&group](CXMLReader& r, const wchar_t* name) {
    if (Is(name, L"kind")) {
      auto kind = NewLevel();
      kind->chars = [&group](const wchar_t* t, int n) { group.kind = ToFlag(ParseXMLInt(t, n)); };
      return r.PushObject(std::move(kind));
    }
    if (Is(name, L"alignment")) {
      auto align = NewLevel();
      align->chars = [&group](const wchar_t* t, int n) {
        const int a = ParseXMLInt(t, n);
        // Only -1, 0 and 1 are accepted; 2 or -7 becomes -1, the value a new group starts with.
        group.alignment = (a >= -1 && a <= 1) ? a : -1;
      };
      return r.PushObject(std::move(align));
    }
    if (Is(name, L"heading")) return r.Push<XMLUtf8Reader>(group.heading);
    if (Is(name, L"records")) {
      auto records = NewLevel();
      records->start = [&group](CXMLReader& r2, const wchar_t* rec) {
        if (!Is(rec, L"record")) return r2.Push<XMLUnknown>();
        // One entry per record element, added before its keys are read, so a record without keys
        // still gives an empty entry.
        group.records.emplace_back();
        auto keys = NewLevel();
        RecordKeys& list = group.records.back();
        keys->start = [&list](CXMLReader& r3, const wchar_t* k) {
          if (!Is(k, L"key")) return r3.Push<XMLUnknown>();
          list.emplace_back();
          // The reader holds a reference to the new key until that key ends. The next key is added
          // only after that, so growth of the list can't move a key that is still being read. The
          // same holds for records and groups.
          PushRecordKey(r3, list.back());
        };
        r2.PushObject(std::move(keys));
      };
      return r.PushObject(std::move(records));
    }
    r.Push<XMLUnknown>();
  };
  reader.PushObject(std::move(level));
}

}  // namespace wtxml

bool LoadXML(std::string_view text, ReferenceGroupsSpec& spec) {
  return LoadRooted(text, L"reference-groups", [&spec](CXMLReader& reader) {
    auto level = NewLevel();
    level->start = [&spec](CXMLReader& r, const wchar_t* name) {
      if (!Is(name, L"reference-group")) return r.Push<XMLUnknown>();
      ReferenceGroup group;
      // Set before the children are read, so a group without a kind or alignment element ends up
      // with 1 and -1.
      group.kind = 1;
      group.alignment = -1;
      // The group joins the list at its start tag, so a text that breaks off leaves the part read
      // so far, with no placeholder as in citation lists.
      spec.Groups.push_back(std::move(group));
      PushReferenceGroup(r, spec.Groups.back());
    };
    reader.PushObject(std::move(level));
  });
}

std::string StoreXML(const ReferenceGroupsSpec& spec) {
  std::string out;
  CXMLWriter w(out);
  w.StartElement("reference-groups");
  w.EndStartTag();
  for (const ReferenceGroup& g : spec.Groups) {
    w.StartElement("reference-group");
    w.EndStartTag();
    // Kind and alignment are written as they are, and the limits are applied on reading: an
    // alignment of 5 is stored as 5 and loaded as -1.
    WriteElement(w, "kind", g.kind);
    WriteElement(w, "heading", g.heading);
    WriteElement(w, "alignment", g.alignment);
    w.StartElement("records");
    w.EndStartTag();
    for (const RecordKeys& keys : g.records) {
      w.StartElement("record");
      w.EndStartTag();
      for (const RecordKey& k : keys) {
        w.StartElement("key");
        WriteOptimizedProperty(w, "app", k.app);
        WriteOptimizedProperty(w, "db-id", k.dbID);
        WriteOptimizedProperty(w, "timestamp", k.timestamp);
        w.EndStartTag();
        w << k.key;
        w.EndElement("key");
      }
      w.EndElement("record");
    }
    w.EndElement("records");
    w.EndElement("reference-group");
  }
  w.EndElement("reference-groups");
  return out;
}

// ---- retracted references ----

bool LoadXML(std::string_view text, RetractedReferencesSpec& spec) {
  return LoadRooted(text, L"retracted-references", [&spec](CXMLReader& reader) {
    auto level = NewLevel();
    level->start = [&spec](CXMLReader& r, const wchar_t* name) {
      if (!Is(name, L"item")) return r.Push<XMLUnknown>();
      // Added at the start tag, so an item without a citation or retractionInfo still gives an
      // entry. The inner levels refer to it until the item ends, and no other item is added before
      // then.
      spec.References.emplace_back();
      RetractedReference& entry = spec.References.back();
      auto item = NewLevel();
      item->start = [&entry](CXMLReader& r2, const wchar_t* child) {
        // Read directly into the entry, without the scratch copy that CiteListReader uses, so a
        // citation that breaks off keeps the fields read up to there.
        if (Is(child, L"citation")) return r2.Push<XMLCitationReader>(entry.citation);
        if (!Is(child, L"retractionInfo")) return r2.Push<XMLUnknown>();
        auto info = NewLevel();
        info->start = [&entry](CXMLReader& r3, const wchar_t* field) {
          if (Is(field, L"reasons")) return r3.Push<XMLCStringReader>(entry.info.Reasons);
          if (Is(field, L"link")) return r3.Push<XMLCStringReader>(entry.info.Link);
          r3.Push<XMLUnknown>();
        };
        r2.PushObject(std::move(info));
      };
      r.PushObject(std::move(item));
    };
    reader.PushObject(std::move(level));
  });
}

std::string StoreXML(const RetractedReferencesSpec& spec) {
  std::string out;
  CXMLWriter w(out);
  w.StartElement("retracted-references");
  w.EndStartTag();
  for (const RetractedReference& r : spec.References) {
    w.StartElement("item");
    w.EndStartTag();
    // The name must be "citation", as the loader looks for it, but the content is the same as that
    // of a "Cite" element.
    WriteCitation(w, "citation", r.citation);
    w.StartElement("retractionInfo");
    w.EndStartTag();
    WriteElement(w, "reasons", r.info.Reasons);
    WriteElement(w, "link", r.info.Link);
    w.EndElement("retractionInfo");
    w.EndElement("item");
  }
  w.EndElement("retracted-references");
  return out;
}

// ---- figures ----

bool LoadXML(std::string_view text, Figure& figure) {
  return LoadRooted(text, L"FIGURE", [&figure](CXMLReader& reader) {
    auto level = NewLevel();
    // The figure's data are attributes of the root itself. They reach this level because it is
    // pushed when the root starts, before its attributes are reported. An absent attribute leaves
    // its member as it was.
    level->attribute = [&figure](const wchar_t* name, const wchar_t* value) {
      if (value == nullptr) return;
      if (Is(name, L"IMAGE")) figure.Image = value;
      // The caption comes as one attribute value, so it is made from plain text and no style
      // elements are read for it.
      if (Is(name, L"CAPTION")) figure.Caption = CStyledString(value);
    };
    reader.PushObject(std::move(level));
  });
}

}  // namespace WT
