#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/styles/Output/CFormatStream.h"

// An HTML page in UTF-8. Only what a bibliography needs is rendered: bold, italic,
// underline, superscript and subscript, centred paragraphs, numbered entries as an ordered
// list and addresses as links. A paragraph's text is held until it ends, so that an address
// that spans runs becomes one link.
class CHTMLStream : public CFileBasedStream {
 public:
  void CloseDocument() override { CloseOwnedFile(); }
  void OpenMain() override;
  void CloseMain() override;
  void DoWriteMain(const wchar_t* text, std::size_t length) override;
  // The same for a piece already in UTF-8.
  virtual void DoWriteMainUtf8(std::string_view piece);

 private:
  struct Run {
    int face;
    std::size_t length;  // bytes
  };

  void WriteAsText(std::string_view piece);
  void Append(std::string_view text);
  void WriteParagraph();
  void WriteSpan(std::size_t from, std::size_t to);
  void WriteTags(int face);
  void BeginParagraphStyles();
  void EndParagraphStyles();

  std::string m_text;  // the paragraph held, entities already in place
  std::vector<Run> m_runs;
  int m_lastFace = 0;
  bool m_list = false;
  bool m_paragraphStart = true;
  bool m_centred = false;
  bool m_numberPending = false;
};
