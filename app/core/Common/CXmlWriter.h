#pragma once

#include <string>
#include <vector>

namespace Common {

// Builds a small XML document as text, element by element, and hands it out as
// UTF-8. No declaration, no line breaks, no indentation; every element gets a
// separate end tag. Every failure raises the integer kFailure.
class CXmlWriter {
 public:
  static constexpr int kFailure = -620;

  // escapeAmpersand: whether "&" in text is written as "&amp;".
  explicit CXmlWriter(bool escapeAmpersand);

  // Closes a pending start tag, then opens name with its start tag left open for
  // attributes.
  void OpenElement(const wchar_t* name);
  // Attributes belong directly after OpenElement, while the start tag is open.
  void AddAttribute(const wchar_t* name, const wchar_t* value);
  void AddAttribute(const wchar_t* name, long value);
  void AddAttribute(const wchar_t* name, int value) {
    AddAttribute(name, static_cast<long>(value));
  }
  // Closes the innermost element, with the text escaped before its end tag.
  void CloseElement(const wchar_t* text = nullptr);
  // Closes the innermost element with markup that the caller built, unchanged.
  void AddXML(const wchar_t* xml = nullptr);
  // A whole element holding a number.
  void AddElement(const wchar_t* name, long value);

  // The whole output as UTF-8; the writer keeps it.
  void GetOutput(std::string& output) const;

 private:
  struct OpenTag {
    std::wstring name;  // a copy: callers' names need not outlive the element
    bool startClosed;
  };

  void _close_start_tag();
  void _append_escaped(const wchar_t* text);
  void _close(const wchar_t* text, bool escape);

  std::wstring m_output;
  std::vector<OpenTag> m_stack;
  bool m_escapeAmpersand;
};

}  // namespace Common
