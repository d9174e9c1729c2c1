#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Common/CStyledString.h"
#include "mfc/CString.h"

// The machinery of the add-in's XML texts (UTF-8, no declaration): a writer
// that appends to a string and a streaming reader on expat in which each level
// of a format has a reader object that hands nested elements to the readers of
// the nested values. Readers skip what they do not know; loading never empties
// the target first.
namespace WT {

class CXMLWriter;
class CXMLReader;

// The reader (and, where a class writes, the writer) of one level.
class IXMLPersist {
 public:
  virtual ~IXMLPersist() = default;

  // Writing: the object's content and its attributes.
  virtual void WriteElements(CXMLWriter& writer) const;
  virtual void WriteProperties(CXMLWriter& writer) const;

  // Reading. A child element starts: push exactly one reader for it (the
  // reader skips it when none is pushed).
  virtual void OnStartElem(CXMLReader& reader, const wchar_t* name);
  // One attribute of the element just started; a last call with nulls.
  virtual void OnAttribute(CXMLReader& reader, const wchar_t* name, const wchar_t* value);
  // A piece of character data; one run of text may come in several pieces.
  virtual void OnCharData(CXMLReader& reader, const wchar_t* text, int length);
  // The child element that started last has ended (its reader is gone).
  virtual void OnEndElem(CXMLReader& reader, const wchar_t* name);
};

// Ignores everything, children included.
class XMLUnknown : public IXMLPersist {};

// The text of a character data piece or attribute as XML content: markup
// characters as entities, tab, line feed and carriage return as character
// references; characters XML cannot carry become a space.
std::wstring MakeEscaped(std::wstring_view text);

// Appends XML to a caller's string. Names are written as given.
class CXMLWriter {
 public:
  explicit CXMLWriter(std::string& out) : out_(out) {}

  // The document object writes the root element.
  void StoreObject(const IXMLPersist& document) { document.WriteElements(*this); }
  // <name + the object's attributes + > + its content + </name>.
  void WriteElement(const char* name, const IXMLPersist& object);
  // A blank, name="the object's content".
  void WriteProperty(const char* name, const IXMLPersist& object);

  // Element and attribute pieces for writers that need no object.
  void StartElement(const char* name);  // "<name"
  void EndStartTag() { out_ += '>'; }
  void EndElement(const char* name);  // "</name>"
  void Attribute(const char* name, std::wstring_view value);
  void Attribute(const char* name, std::string_view utf8);
  void Attribute(const char* name, long long value);

  // Escaped text.
  CXMLWriter& operator<<(std::wstring_view text);
  CXMLWriter& operator<<(const wchar_t* text) { return *this << std::wstring_view(text); }
  CXMLWriter& operator<<(const CString& text) { return *this << text.View(); }
  // UTF-8; bytes that are not are written as U+FFFD.
  CXMLWriter& operator<<(const std::string& utf8);
  CXMLWriter& operator<<(int value);
  CXMLWriter& operator<<(unsigned value);
  CXMLWriter& operator<<(long value);
  CXMLWriter& operator<<(unsigned long value);

  // Unescaped, as given.
  void WriteRawXML(std::wstring_view text);
  void WriteRawUtf8(std::string_view utf8) { out_ += utf8; }

  std::string& Output() { return out_; }

 private:
  std::string& out_;
};

// Writes <name>value</name> only for a non-zero number or a non-empty text.
void WriteOptimizedElement(CXMLWriter& writer, const char* name, int value);
void WriteOptimizedElement(CXMLWriter& writer, const char* name, std::wstring_view value);
void WriteOptimizedElement(CXMLWriter& writer, const char* name, const std::string& utf8);
void WriteOptimizedElement(CXMLWriter& writer, const char* name, const CString& value);
// Writes the attribute only for a non-zero number or a non-empty text.
void WriteOptimizedProperty(CXMLWriter& writer, const char* name, int value);
void WriteOptimizedProperty(CXMLWriter& writer, const char* name, std::wstring_view value);
void WriteOptimizedProperty(CXMLWriter& writer, const char* name, const std::string& utf8);
void WriteOptimizedProperty(CXMLWriter& writer, const char* name, const CString& value);
// Always writes the element, empty ones with an end tag.
void WriteElement(CXMLWriter& writer, const char* name, int value);
void WriteElement(CXMLWriter& writer, const char* name, std::wstring_view value);
void WriteElement(CXMLWriter& writer, const char* name, const std::string& utf8);
void WriteElement(CXMLWriter& writer, const char* name, const CString& value);

// A streaming reader for one document. Refuses documents with a document type
// declaration (the add-in's texts have none, and entity declarations can make
// a small text expand without bound) and nesting deeper than kMaxDepth.
class CXMLReader {
 public:
  static constexpr int kMaxDepth = 1024;

  CXMLReader();
  ~CXMLReader();
  CXMLReader(const CXMLReader&) = delete;
  CXMLReader& operator=(const CXMLReader&) = delete;

  // Reads the whole text into the document object, which the reader owns from
  // now on. True when the text was well-formed to its end; what was read
  // before an error stays in the target.
  bool LoadObject(std::string_view text, std::unique_ptr<IXMLPersist> document);
  // The reader of an element that has just started; owned by the reader.
  void PushObject(std::unique_ptr<IXMLPersist> object);
  template <class P, class... Args>
  void Push(Args&&... args) {
    PushObject(std::make_unique<P>(std::forward<Args>(args)...));
  }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Readers of basic kinds.

// Each piece parsed alone as a base-10 number (leading blanks, a sign, the
// digits up to the first other character; none gives 0) replaces the value.
class XMLIntReader : public IXMLPersist {
 public:
  explicit XMLIntReader(int& value) : value_(value) {}
  void OnCharData(CXMLReader& reader, const wchar_t* text, int length) override;

 private:
  int& value_;
};

// Pieces appended.
class XMLWideTextReader : public IXMLPersist {
 public:
  explicit XMLWideTextReader(std::wstring& value) : value_(value) {}
  void OnCharData(CXMLReader& reader, const wchar_t* text, int length) override;

 private:
  std::wstring& value_;
};

class XMLCStringReader : public IXMLPersist {
 public:
  explicit XMLCStringReader(CString& value) : value_(value) {}
  void OnCharData(CXMLReader& reader, const wchar_t* text, int length) override;

 private:
  CString& value_;
};

// Pieces converted to UTF-8 and appended.
class XMLUtf8Reader : public IXMLPersist {
 public:
  explicit XMLUtf8Reader(std::string& value) : value_(value) {}
  void OnCharData(CXMLReader& reader, const wchar_t* text, int length) override;

 private:
  std::string& value_;
};

// One "item" child per string; other children are skipped.
class XMLStringListReader : public IXMLPersist {
 public:
  explicit XMLStringListReader(std::vector<CString>& list) : list_(list) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override;

 private:
  std::vector<CString>& list_;
};

// Captures an element as raw XML into a string: attributes, text and children
// re-serialised (re-escaped, explicit end tags). The enclosing level writes
// "<name" before pushing it and "</name>" when the element ends.
class XMLRawCapture : public IXMLPersist {
 public:
  explicit XMLRawCapture(std::wstring& out) : out_(out) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override;
  void OnAttribute(CXMLReader& reader, const wchar_t* name, const wchar_t* value) override;
  void OnCharData(CXMLReader& reader, const wchar_t* text, int length) override;
  void OnEndElem(CXMLReader& reader, const wchar_t* name) override;

 private:
  std::wstring& out_;
};

// The number parse of the readers.
int ParseXMLInt(const wchar_t* text, int length);

// Whether text is a sequence of complete elements, each named by one of names,
// with nothing but white space between them: what may be written raw into a
// document without breaking it.
bool IsRawElementSequence(std::string_view utf8, std::initializer_list<const char*> names);
// Whether text is one complete element of that name, with nothing but white space around
// it: what may stand raw in another document where one such element belongs.
bool IsOneRawElement(std::string_view utf8, const char* name);

}  // namespace WT
