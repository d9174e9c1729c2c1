#pragma once

#include <string>
#include <string_view>

#include "app/styles/Output/CFormatStream.h"

// The plain-text writers. They differ only in how a piece of text becomes bytes, so they
// share one file. Every line ends with CR LF; a paragraph with space after gets one to three
// empty lines more.

// Shared line handling; the writers below say how text is encoded.
class CLineTextStream : public CFileBasedStream {
 public:
  void CloseDocument() override { CloseOwnedFile(); }
  void DoWriteMain(const wchar_t* text, std::size_t length) override;

 protected:
  virtual void PutText(std::wstring_view text) = 0;
};

// Windows code page 1252. A character the code page has no byte for is written as "?", so
// that the rest of the text is kept.
class CTextStream : public CLineTextStream {
 protected:
  void PutText(std::wstring_view text) override;
};

class CUTF8Stream : public CLineTextStream {
 protected:
  void PutText(std::wstring_view text) override;
};

// UTF-8 led by a byte-order mark.
class CUTF8TagStream : public CUTF8Stream {
 public:
  void OpenMain() override;
};

// UTF-16 little-endian led by its byte-order mark, characters beyond U+FFFF as surrogate
// pairs, as UTF-16 readers expect.
class CUTF16Stream : public CLineTextStream {
 public:
  void OpenMain() override;

 protected:
  void PutText(std::wstring_view text) override;
};
