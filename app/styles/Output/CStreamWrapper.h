#pragma once

#include "app/styles/Output/CFormatStream.h"
#include "app/styles/Output/PrintStream.h"

// Lets a data source drive a format stream, which it refers to and does not own.
class CStreamWrapper : public PrintStream::IStream {
 public:
  explicit CStreamWrapper(CFormatStream& stream) : m_stream(stream) {}

  void Open(const PrintStream::PageLayout& layout) override;
  void Write(const wchar_t* text, std::size_t length) override;
  void Close() override;
  // An empty name takes the page's default font, a size of 0 the page's default size.
  void SetFont(const PrintStream::Font& font) override;
  void SetParagraph(const PrintStream::Paragraph& paragraph) override;

 private:
  CFormatStream& m_stream;
};

// Runs a data source to its end into a format stream.
void DoFileStream(PrintStream::IDataSource& source, CFormatStream& stream);
