#pragma once

#include "Ovalith/CBasePtr.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/IFormatResult.h"

namespace WT {

// A document's receiver of a format's progress, abort and completion. The commands hand
// format results over through their own queue; this is the same hand-over as a sink.
class WTFormatSinkImp : public IFormatSink {
 public:
  explicit WTFormatSinkImp(IDocument* document) : m_document(document) {}

  // The message, and the value within minimum to maximum on the part of the meter from 20
  // to 80 percent.
  void OnUpdate(const CString& message, int minimum, int maximum, int value) override;
  // The format ended without a result: the document may be scanned again.
  void OnAbort() override;
  // A closed document drops the result.
  void OnComplete(IFormatResult* result) override;

  static Ovalith::CBasePtr<IFormatSink> Make(IDocument* document);

 protected:
  ~WTFormatSinkImp() override = default;

 private:
  Ovalith::CBasePtr<IDocument> m_document;
};

// A format result held by reference.
class WTFormatResult : public IFormatResult {
 public:
  explicit WTFormatResult(FormatResult result) : m_result(std::move(result)) {}
  const FormatResult& GetResult() const override { return m_result; }
  static Ovalith::CBasePtr<IFormatResult> Make(FormatResult result);

 protected:
  ~WTFormatResult() override = default;

 private:
  FormatResult m_result;
};

}  // namespace WT
