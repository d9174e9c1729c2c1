#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "formats/wt/Citation.h"
#include "pf/AppPreferences.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/ScopedService.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "pf/word/Range.h"
#include "wordaddin/document/IDocument.h"

namespace WT::test {

std::filesystem::path TestData(const std::string& name);

// A citation of an invented reference.
Citation MakeCitation(const wchar_t* author, const wchar_t* year, const wchar_t* recNum);
// One citation whose XML (StoreXML) is exactly the given number of bytes.
std::vector<Citation> GroupOfXmlSize(std::size_t bytes);

// The word processor, the add-in's hold of it and preferences of the test's own, for the
// document model's tests.
class AddinDocumentTest : public ::testing::Test {
 protected:
  AddinDocumentTest();
  ~AddinDocumentTest() override;

  // A new document holding the text ("\r" between paragraphs).
  pf::word::DocumentPtr NewDocument(const std::u16string& text);
  // A copy of a fixture of tests/data, opened.
  pf::word::DocumentPtr OpenFixture(const std::string& name);
  Ovalith::CBasePtr<IDocument> Model(const pf::word::DocumentPtr& document);
  // The first occurrence of a text in the main story.
  pf::word::RangePtr FindText(const pf::word::DocumentPtr& document, const std::u16string& text);
  // An insertion point just after the first occurrence of a text.
  pf::word::RangePtr After(const pf::word::DocumentPtr& document, const std::u16string& text);
  std::filesystem::path SaveAs(const pf::word::DocumentPtr& document, const std::string& name);
  // The document saved and opened again in a new application session.
  pf::word::DocumentPtr Reopen(const pf::word::DocumentPtr& document, const std::string& name);
  // Inserts a formatted citation field at a position of the main text.
  void InsertCitations(const Ovalith::CBasePtr<IDocument>& model, const pf::word::RangePtr& at,
                       const std::vector<Citation>& group, const wchar_t* shown);

  pf::test::TestRuntime runtime_;
  pf::test::TempDir dir_{"addin-document"};
  pf::test::ScopedPreferences prefs_{dir_.path() / "prefs"};
  std::unique_ptr<pf::word::Application> app_ = std::make_unique<pf::word::Application>();
};

}  // namespace WT::test
