/*
 * Turns objects into XML text and XML text back into objects. On the way out, each object appends
 * its attributes and content to one shared string through the writer, which escapes text and
 * converts it to UTF-8. On the way in, expat drives a stack of level objects: a start tag asks the
 * top object for a reader of the child, attributes and text go to that new top, and an end tag
 * deletes it and tells its parent. A second, smaller set of expat handlers checks whether a piece
 * of XML may stand raw in another document.
 */
#include "formats/wt/XMLArchive.h"

#include <expat.h>

#include <cstring>
#include <cwctype>

#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"

namespace WT {

// The handlers below read XML_Char data through char16_t pointers, so the two must have the same
// size; an expat built for 8-bit characters would be misread.
static_assert(sizeof(XML_Char) == sizeof(char16_t), "the 16-bit expat build is needed");

void IXMLPersist::WriteElements(CXMLWriter& /*writer*/) const {}
void IXMLPersist::WriteProperties(CXMLWriter& /*writer*/) const {}
// XMLUnknown inherits this too, so one unknown element swallows its whole subtree: each nested
// start tag pushes another XMLUnknown and its end tag removes it.
void IXMLPersist::OnStartElem(CXMLReader& reader, const wchar_t* /*name*/) {
  reader.Push<XMLUnknown>();
}
void IXMLPersist::OnAttribute(CXMLReader& /*reader*/, const wchar_t* /*name*/,
                              const wchar_t* /*value*/) {}
void IXMLPersist::OnCharData(CXMLReader& /*reader*/, const wchar_t* /*text*/, int /*length*/) {}
void IXMLPersist::OnEndElem(CXMLReader& /*reader*/, const wchar_t* /*name*/) {}

std::wstring MakeEscaped(std::wstring_view text) {
  const auto nul = text.find(L'\0');
  if (nul != std::wstring_view::npos) text = text.substr(0, nul);
  return pf::xmlEscaped(text);
}

// The start tag stays open until the properties are written, because attributes are legal only
// before the '>'. An object that writes nothing gives <a></a>, not the short form <a/>.
void CXMLWriter::WriteElement(const char* name, const IXMLPersist& object) {
  StartElement(name);
  object.WriteProperties(*this);
  EndStartTag();
  object.WriteElements(*this);
  EndElement(name);
}

// The object's WriteElements runs between the quotes, so it must send escaped text only; a tag or
// a raw quote from it would break the attribute.
void CXMLWriter::WriteProperty(const char* name, const IXMLPersist& object) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  object.WriteElements(*this);
  out_ += '"';
}

void CXMLWriter::StartElement(const char* name) {
  out_ += '<';
  out_ += name;
}

void CXMLWriter::EndElement(const char* name) {
  out_ += "</";
  out_ += name;
  out_ += '>';
}

void CXMLWriter::Attribute(const char* name, std::wstring_view value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  *this << value;
  out_ += '"';
}

void CXMLWriter::Attribute(const char* name, std::string_view utf8) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  pf::appendXmlEscaped(out_, utf8);
  out_ += '"';
}

void CXMLWriter::Attribute(const char* name, long long value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  out_ += std::to_string(value);
  out_ += '"';
}

CXMLWriter& CXMLWriter::operator<<(std::wstring_view text) {
  pf::appendUtf8Replacing(out_, MakeEscaped(text));
  return *this;
}

CXMLWriter& CXMLWriter::operator<<(const std::string& utf8) {
  pf::appendXmlEscaped(out_, utf8);
  return *this;
}

CXMLWriter& CXMLWriter::operator<<(int value) {
  out_ += std::to_string(value);
  return *this;
}
CXMLWriter& CXMLWriter::operator<<(unsigned value) {
  out_ += std::to_string(value);
  return *this;
}
CXMLWriter& CXMLWriter::operator<<(long value) {
  out_ += std::to_string(value);
  return *this;
}
CXMLWriter& CXMLWriter::operator<<(unsigned long value) {
  out_ += std::to_string(value);
  return *this;
}

void CXMLWriter::WriteRawXML(std::wstring_view text) {
  pf::appendUtf8Replacing(out_, text);
}

namespace {

template <class T>
void WriteTextElement(CXMLWriter& w, const char* name, const T& value) {
  w.StartElement(name);
  w.EndStartTag();
  w << value;
  w.EndElement(name);
}

}  // namespace

// A skipped 0 leaves no trace in the XML. XMLIntReader changes its target only when text arrives,
// so loading then keeps whatever the target held before.
void WriteOptimizedElement(CXMLWriter& w, const char* name, int value) {
  if (value != 0) WriteTextElement(w, name, value);
}
void WriteOptimizedElement(CXMLWriter& w, const char* name, std::wstring_view value) {
  if (!value.empty()) WriteTextElement(w, name, value);
}
void WriteOptimizedElement(CXMLWriter& w, const char* name, const std::string& utf8) {
  if (!utf8.empty()) WriteTextElement(w, name, utf8);
}
void WriteOptimizedElement(CXMLWriter& w, const char* name, const CString& value) {
  if (!value.IsEmpty()) WriteTextElement(w, name, value);
}
void WriteOptimizedProperty(CXMLWriter& w, const char* name, int value) {
  if (value != 0) w.Attribute(name, static_cast<long long>(value));
}
void WriteOptimizedProperty(CXMLWriter& w, const char* name, std::wstring_view value) {
  if (!value.empty()) w.Attribute(name, value);
}
void WriteOptimizedProperty(CXMLWriter& w, const char* name, const std::string& utf8) {
  if (!utf8.empty()) w.Attribute(name, std::string_view(utf8));
}
void WriteOptimizedProperty(CXMLWriter& w, const char* name, const CString& value) {
  if (!value.IsEmpty()) w.Attribute(name, value.View());
}
void WriteElement(CXMLWriter& w, const char* name, int value) {
  WriteTextElement(w, name, value);
}
void WriteElement(CXMLWriter& w, const char* name, std::wstring_view value) {
  WriteTextElement(w, name, value);
}
void WriteElement(CXMLWriter& w, const char* name, const std::string& utf8) {
  WriteTextElement(w, name, utf8);
}
void WriteElement(CXMLWriter& w, const char* name, const CString& value) {
  WriteTextElement(w, name, value);
}

// ---- reader ----

struct CXMLReader::Impl {
  // The expat callbacks reach this state through the user data pointer. The bottom of the stack is
  // the document object, the top is the reader of the innermost open element.
  CXMLReader* owner = nullptr;
  XML_Parser parser = nullptr;
  std::vector<std::unique_ptr<IXMLPersist>> stack;
  int depth = 0;

  static std::wstring Wide(const XML_Char* s, int length = -1) {
    if (s == nullptr) return {};
    const auto* units = reinterpret_cast<const char16_t*>(s);
    std::u16string_view view =
        length < 0 ? std::u16string_view(units) : std::u16string_view(units, length);
    return pf::utf16ToWideReplacing(view);
  }

  // XML_FALSE makes the stop final: XML_Parse reports an error and LoadObject returns false.
  void Stop() { XML_StopParser(parser, XML_FALSE); }

  static void XMLCALL StartElementHandler(void* data, const XML_Char* name,
                                          const XML_Char** attributes) {
    auto* self = static_cast<Impl*>(data);
    // The root element counts as depth 1, so 1024 nested levels are read and the 1025th ends the
    // parse.
    if (++self->depth > kMaxDepth) {
      self->Stop();
      return;
    }
    const std::wstring wideName = Wide(name);
    const std::size_t before = self->stack.size();
    self->stack.back()->OnStartElem(*self->owner, wideName.c_str());
    // Exactly one reader per element, whatever the level did.
    while (self->stack.size() > before + 1)
      self->stack.pop_back();
    if (self->stack.size() == before) self->stack.push_back(std::make_unique<XMLUnknown>());
    IXMLPersist& top = *self->stack.back();
    for (const XML_Char** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
      const std::wstring n = Wide(a[0]);
      const std::wstring v = Wide(a[1]);
      top.OnAttribute(*self->owner, n.c_str(), v.c_str());
    }
    // The null call comes even for an element without attributes; XMLRawCapture relies on it to
    // close the start tag.
    top.OnAttribute(*self->owner, nullptr, nullptr);
  }

  static void XMLCALL EndElementHandler(void* data, const XML_Char* name) {
    auto* self = static_cast<Impl*>(data);
    --self->depth;
    if (self->stack.size() <= 1) return;
    // The child is deleted before its parent hears of the end, so a child that hands over its
    // value in its destructor has done so when OnEndElem runs.
    self->stack.pop_back();
    const std::wstring wideName = Wide(name);
    self->stack.back()->OnEndElem(*self->owner, wideName.c_str());
  }

  static void XMLCALL CharacterDataHandler(void* data, const XML_Char* text, int length) {
    auto* self = static_cast<Impl*>(data);
    const std::wstring piece = Wide(text, length);
    // The size is taken after conversion: where wchar_t has 32 bits, a surrogate pair becomes one
    // character and the count can be below length.
    self->stack.back()->OnCharData(*self->owner, piece.data(), static_cast<int>(piece.size()));
  }

  // Expat calls this before it reads the internal subset, so the parse ends before an entity can
  // be declared.
  static void XMLCALL StartDoctypeHandler(void* data, const XML_Char* /*name*/,
                                          const XML_Char* /*sysid*/, const XML_Char* /*pubid*/,
                                          int /*hasInternalSubset*/) {
    static_cast<Impl*>(data)->Stop();
  }
};

// A parser that could not be created is not reported here; the null pointer makes LoadObject
// return false later.
CXMLReader::CXMLReader() : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  impl_->parser = XML_ParserCreate(nullptr);
  if (impl_->parser != nullptr) {
    XML_SetUserData(impl_->parser, impl_.get());
    XML_SetElementHandler(impl_->parser, &Impl::StartElementHandler, &Impl::EndElementHandler);
    XML_SetCharacterDataHandler(impl_->parser, &Impl::CharacterDataHandler);
    XML_SetStartDoctypeDeclHandler(impl_->parser, &Impl::StartDoctypeHandler);
  }
}

CXMLReader::~CXMLReader() {
  if (impl_->parser != nullptr) XML_ParserFree(impl_->parser);
  // Innermost first, so that readers that commit when deleted see their parents.
  while (!impl_->stack.empty())
    impl_->stack.pop_back();
}

bool CXMLReader::LoadObject(std::string_view text, std::unique_ptr<IXMLPersist> document) {
  // Ownership is taken before the first check, so the document is kept, and deleted with the
  // reader, on failure as well. It must not be null, as the root's start tag is sent to it.
  impl_->stack.push_back(std::move(document));
  if (impl_->parser == nullptr) return false;
  // The text ends at its first NUL, as a C string would.
  const auto nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  // XML_TRUE marks the text as the last piece, which makes expat report elements still open at its
  // end. Empty text fails too, having no root element.
  return XML_Parse(impl_->parser, text.data(), static_cast<int>(text.size()), XML_TRUE) ==
         XML_STATUS_OK;
}

void CXMLReader::PushObject(std::unique_ptr<IXMLPersist> object) {
  impl_->stack.push_back(std::move(object));
}

// ---- basic readers ----

int ParseXMLInt(const wchar_t* text, int length) {
  // Trace: "  -12px" skips two blanks, notes the sign, collects 1 and then 12, stops at the p and
  // returns -12.
  int i = 0;
  while (i < length && std::iswspace(static_cast<wint_t>(text[i])))
    ++i;
  bool negative = false;
  if (i < length && (text[i] == L'-' || text[i] == L'+')) {
    negative = text[i] == L'-';
    ++i;
  }
  long long value = 0;
  for (; i < length && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    // Growth stops once the value has passed INT32_MAX, so long long cannot overflow. In
    // 99999999999 the tenth 9 brings 9999999999, the eleventh is passed over, and the result is
    // clamped to INT32_MAX.
    if (value <= INT32_MAX) value = value * 10 + (text[i] - L'0');
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int>(value);
}

void XMLIntReader::OnCharData(CXMLReader& /*reader*/, const wchar_t* text, int length) {
  value_ = ParseXMLInt(text, length);
}

void XMLWideTextReader::OnCharData(CXMLReader& /*reader*/, const wchar_t* text, int length) {
  value_.append(text, static_cast<std::size_t>(length));
}

void XMLCStringReader::OnCharData(CXMLReader& /*reader*/, const wchar_t* text, int length) {
  value_ += CString(text, length);
}

void XMLUtf8Reader::OnCharData(CXMLReader& /*reader*/, const wchar_t* text, int length) {
  pf::appendUtf8Replacing(value_, std::wstring_view(text, static_cast<std::size_t>(length)));
}

void XMLStringListReader::OnStartElem(CXMLReader& reader, const wchar_t* name) {
  if (std::wcscmp(name, L"item") != 0) {
    reader.Push<XMLUnknown>();
    return;
  }
  // The string is added at the start tag, so an empty item yields an empty entry. The child reader
  // holds a reference into the vector, which stays valid because the next item can start, and grow
  // the vector, only after this one has ended.
  list_.emplace_back();
  reader.Push<XMLCStringReader>(list_.back());
}

// Parent and child readers append to the same string, so callback order is document order. <b
// x="1"/> becomes <b x="1"></b>: the name from here, the attribute and '>' from the child, the end
// tag from OnEndElem.
void XMLRawCapture::OnStartElem(CXMLReader& reader, const wchar_t* name) {
  out_ += L'<';
  out_ += name;
  reader.Push<XMLRawCapture>(out_);
}

void XMLRawCapture::OnAttribute(CXMLReader& /*reader*/, const wchar_t* name, const wchar_t* value) {
  if (name == nullptr) {
    out_ += L'>';
    return;
  }
  out_ += L' ';
  out_ += name;
  out_ += L"=\"";
  out_ += MakeEscaped(value == nullptr ? L"" : value);
  out_ += L'"';
}

// Expat has already resolved the entities, so an &lt; in the source arrives as '<' and must be
// escaped again to stay text.
void XMLRawCapture::OnCharData(CXMLReader& /*reader*/, const wchar_t* text, int length) {
  out_ += MakeEscaped(std::wstring_view(text, static_cast<std::size_t>(length)));
}

void XMLRawCapture::OnEndElem(CXMLReader& /*reader*/, const wchar_t* name) {
  out_ += L"</";
  out_ += name;
  out_ += L'>';
}

namespace {

// The depth includes the wrapper element: 1 is the space between the elements of the sequence, 2
// the elements themselves, and more is their content, whose names are not checked.
struct RawSequenceCheck {
  std::vector<std::string> names;
  int depth = 0;
  std::size_t elements = 0;
  // Comments and processing instructions between the elements refuse the text too.
  bool elementsOnly = false;
  bool ok = true;
  XML_Parser parser = nullptr;
};

void XMLCALL RawSequenceStart(void* data, const XML_Char* name, const XML_Char** /*attrs*/) {
  auto* check = static_cast<RawSequenceCheck*>(data);
  ++check->depth;
  if (check->depth != 2) return;
  ++check->elements;
  const std::string n =
      pf::utf16ToUtf8Replacing(std::u16string_view(reinterpret_cast<const char16_t*>(name)));
  bool known = false;
  for (const auto& allowed : check->names)
    known = known || n == allowed;
  if (!known) {
    check->ok = false;
    XML_StopParser(check->parser, XML_FALSE);
  }
}

void XMLCALL RawSequenceEnd(void* data, const XML_Char* /*name*/) {
  --static_cast<RawSequenceCheck*>(data)->depth;
}

void XMLCALL RawSequenceText(void* data, const XML_Char* text, int length) {
  auto* check = static_cast<RawSequenceCheck*>(data);
  if (check->depth != 1) return;
  for (int i = 0; i < length; ++i) {
    const XML_Char c = text[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      check->ok = false;
      XML_StopParser(check->parser, XML_FALSE);
      return;
    }
  }
}

void XMLCALL RawSequenceDoctype(void* data, const XML_Char* /*name*/, const XML_Char* /*sysid*/,
                                const XML_Char* /*pubid*/, int /*internal*/) {
  auto* check = static_cast<RawSequenceCheck*>(data);
  check->ok = false;
  XML_StopParser(check->parser, XML_FALSE);
}

void RawSequenceOutside(RawSequenceCheck* check) {
  if (check->depth != 1 || !check->elementsOnly) return;
  check->ok = false;
  XML_StopParser(check->parser, XML_FALSE);
}

void XMLCALL RawSequenceComment(void* data, const XML_Char* /*text*/) {
  RawSequenceOutside(static_cast<RawSequenceCheck*>(data));
}

void XMLCALL RawSequenceInstruction(void* data, const XML_Char* /*target*/,
                                    const XML_Char* /*text*/) {
  RawSequenceOutside(static_cast<RawSequenceCheck*>(data));
}

// Combines two verdicts: expat's on well-formedness and the handlers' on what stands directly
// inside the wrapper. The two early returns leave *elements untouched, so the caller has to preset
// it.
bool checkRawSequence(std::string_view utf8, std::initializer_list<const char*> names,
                      bool elementsOnly, std::size_t* elements) {
  if (utf8.find('\0') != std::string_view::npos) return false;
  RawSequenceCheck check;
  for (const char* n : names)
    check.names.emplace_back(n);
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return false;
  check.parser = parser;
  XML_SetUserData(parser, &check);
  XML_SetElementHandler(parser, &RawSequenceStart, &RawSequenceEnd);
  XML_SetCharacterDataHandler(parser, &RawSequenceText);
  XML_SetStartDoctypeDeclHandler(parser, &RawSequenceDoctype);
  check.elementsOnly = elementsOnly;
  XML_SetCommentHandler(parser, &RawSequenceComment);
  XML_SetProcessingInstructionHandler(parser, &RawSequenceInstruction);
  // A wrapper root holds the sequence; the text cannot close it early without
  // making the whole document ill-formed.
  const std::string wrapped = "<raw>" + std::string(utf8) + "</raw>";
  const bool parsed = XML_Parse(parser, wrapped.data(), static_cast<int>(wrapped.size()),
                                XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (elements) *elements = check.elements;
  return parsed && check.ok;
}

}  // namespace

// Empty text passes, since no element is required. Comments and processing instructions between
// the elements pass as well.
bool IsRawElementSequence(std::string_view utf8, std::initializer_list<const char*> names) {
  return checkRawSequence(utf8, names, false, nullptr);
}

// The count is needed besides the check, because empty text and two such elements would both pass
// it.
bool IsOneRawElement(std::string_view utf8, const char* name) {
  std::size_t elements = 0;
  return checkRawSequence(utf8, {name}, true, &elements) && elements == 1;
}

}  // namespace WT
