/*
 * Appends markup to one growing string and keeps a stack of the elements still open, each with its
 * name for the end tag and a flag for whether its start tag has been closed. The start tag stays
 * open until a child, a text or the end tag arrives, which is what lets AddAttribute add to it.
 * Names are checked before anything is written, and failures leave as the integer kFailure.
 */
#include "app/core/Common/CXmlWriter.h"

#include <cstdint>
#include <cwchar>
#include <exception>

#include "foundation/CPHelpers2.0/CStringZadedozod.h"
#include "pf/XmlEscaping.h"

namespace Common {

namespace {

// Names come from code, but one that would break the markup is refused rather
// than written.
bool validName(const wchar_t* name) {
  if (!name || !*name) return false;
  for (const wchar_t* p = name; *p; ++p) {
    wchar_t c = *p;
    const auto u = static_cast<std::uint32_t>(c);
    if (u <= 0x20 || !pf::isXmlChar(u) || std::wcschr(L"<>&\"'=/", c)) return false;
  }
  return true;
}

[[noreturn]] void raise() {
  throw CXmlWriter::kFailure;
}

// Runs an operation and turns whatever it throws into the writer's failure.
template <typename F>
void guarded(F&& operation) {
  try {
    operation();
  } catch (int) {
    // raise() throws an int, so a failure from inside the operation passes unchanged; other
    // exceptions, such as bad_alloc, become kFailure.
    throw;
  } catch (...) {
    raise();
  }
}

}  // namespace

CXmlWriter::CXmlWriter(bool escapeAmpersand) : m_escapeAmpersand(escapeAmpersand) {}

void CXmlWriter::_close_start_tag() {
  if (!m_stack.empty() && !m_stack.back().startClosed) {
    m_output += L'>';
    m_stack.back().startClosed = true;
  }
}

void CXmlWriter::_append_escaped(const wchar_t* text) {
  std::wstring_view rest(text);
  if (m_escapeAmpersand) {
    pf::appendXmlEscaped(m_output, rest);
    return;
  }
  // Ampersands kept as they are: the text holds references of its own.
  for (std::size_t amp; (amp = rest.find(L'&')) != std::wstring_view::npos;) {
    // In a&b<c, a and b<c go through the escaper and the ampersand between them is copied.
    pf::appendXmlEscaped(m_output, rest.substr(0, amp));
    m_output += L'&';
    rest.remove_prefix(amp + 1);
  }
  pf::appendXmlEscaped(m_output, rest);
}

void CXmlWriter::OpenElement(const wchar_t* name) {
  if (!validName(name)) raise();
  guarded([&] {
    // This must come before the push, while the parent is still on top of the stack.
    _close_start_tag();
    m_stack.push_back(OpenTag{name, false});
    m_output += L'<';
    m_output += name;
  });
}

void CXmlWriter::AddAttribute(const wchar_t* name, const wchar_t* value) {
  // An attribute after the start tag was closed would land in the content.
  if (!validName(name) || m_stack.empty() || m_stack.back().startClosed) raise();
  guarded([&] {
    m_output += L' ';
    m_output += name;
    m_output += L"=\"";
    if (value) _append_escaped(value);
    m_output += L'"';
  });
}

void CXmlWriter::AddAttribute(const wchar_t* name, long value) {
  std::wstring text;
  guarded([&] { text = std::to_wstring(value); });
  AddAttribute(name, text.c_str());
}

void CXmlWriter::_close(const wchar_t* text, bool escape) {
  if (m_stack.empty()) raise();
  guarded([&] {
    _close_start_tag();
    if (text) {
      if (escape)
        _append_escaped(text);
      else
        m_output += text;
    }
    m_output += L"</";
    m_output += m_stack.back().name;
    m_output += L'>';
    m_stack.pop_back();
  });
}

void CXmlWriter::CloseElement(const wchar_t* text) {
  _close(text, true);
}

void CXmlWriter::AddXML(const wchar_t* xml) {
  _close(xml, false);
}

void CXmlWriter::AddElement(const wchar_t* name, long value) {
  std::wstring text;
  // Converting first means that a failure here leaves no element open.
  guarded([&] { text = std::to_wstring(value); });
  OpenElement(name);
  CloseElement(text.c_str());
}

void CXmlWriter::GetOutput(std::string& output) const {
  // Elements still open are not closed here, so close them before asking. The text goes to a local
  // first, which leaves the caller's string alone on failure.
  std::string utf8;
  guarded([&] {
    if (Ovalith::CP::CStringZadedozod::checked_to_narrow(
            m_output, Ovalith::CP::enc_utf8, 1252, utf8) != Ovalith::CP::conversion_status::ok)
      raise();
  });
  output = std::move(utf8);
}

}  // namespace Common
