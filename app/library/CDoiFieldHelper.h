#pragma once

#include <string>
#include <vector>

// The DOIs written in a field text, one per line, with or without a label
// before them ("doi:", a resolver's http or https address) or after them
// ("[doi]", "[pii]"). Lines that hold no DOI are passed over, so every line is
// read. DOIs are kept with ASCII letters lowered and full-width digits made ASCII.
class CDoiFieldHelper {
 public:
  explicit CDoiFieldHelper(const wchar_t* text = nullptr);
  virtual ~CDoiFieldHelper();

  void Parse(const wchar_t* text, const std::vector<std::wstring>& leading,
             const std::vector<std::wstring>& trailing);
  // Whether the text, with A-Z lowered, is one of the DOIs.
  bool IsMatch(const std::wstring& text) const;
  const std::vector<std::wstring>& DOIs() const { return m_dois; }

  static void TrimWhiteSpace(std::wstring& text);
  static void NormalizeDigits(std::wstring& text);
  static void ToLower(std::wstring& text);

  static const std::vector<std::wstring>& LeadingLabels();
  static const std::vector<std::wstring>& TrailingLabels();

 private:
  // The next DOI from the position on; false at the end of the text.
  static bool ExtractNext(const std::wstring& text, std::size_t& position,
                          const std::vector<std::wstring>& leading,
                          const std::vector<std::wstring>& trailing, std::wstring& doi);

  std::vector<std::wstring> m_dois;
};
