/*
 * Gives the document tests an application and a temporary folder of their own, with helpers that
 * build citations, open and search documents and insert citation fields. The constructor publishes
 * the application through the global gWordApp and the destructor withdraws it, so code that uses
 * the global reaches the same instance as the test. Reopen swaps that instance for a new one,
 * which leaves earlier documents and models tied to the ended session.
 */
#include "wordaddin/document/tests/AddinDocumentTest.h"

#include "formats/link/IServer.h"
#include "formats/wt/WTXml.h"
#include "pf/word/Find.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/ScopeGuards.h"

namespace WT::test {

std::filesystem::path TestData(const std::string& name) {
  return std::filesystem::path(REFLOOM_TEST_DATA_DIR) / name;
}

Citation MakeCitation(const wchar_t* author, const wchar_t* year, const wchar_t* recNum) {
  Citation c;
  c.Author = author;
  c.Year = year;
  c.RecNum = recNum;
  return c;
}

std::vector<Citation> GroupOfXmlSize(std::size_t bytes) {
  std::vector<Citation> group{MakeCitation(L"Brindle", L"2011", L"7")};
  const std::size_t base = StoreXML(group).size();
  if (bytes < base) ADD_FAILURE() << "an XML of " << bytes << " bytes is too small";
  // The first pass pads as if the letters were the only cost. With a base of 300 and a target of
  // 2048 it adds 1748 letters; if the new element's tags take 15 bytes, grown is 2063 and the
  // second pass settles on 1733 letters.
  group[0].Pages = CString(std::wstring(bytes - base, L'p').c_str());
  // The padding element adds its tags once.
  const std::size_t grown = StoreXML(group).size();
  group[0].Pages = CString(std::wstring(bytes - base - (grown - bytes), L'p').c_str());
  EXPECT_EQ(StoreXML(group).size(), bytes);
  return group;
}

AddinDocumentTest::AddinDocumentTest() {
  gWordApp = app_.get();
}

// Members are destroyed after this body, so app_ is still alive during the quit call, and the
// global is cleared before its target goes.
AddinDocumentTest::~AddinDocumentTest() {
  IDocument::OnAppQuit();
  IServer::SetFactory(nullptr);
  gWordApp = nullptr;
}

pf::word::DocumentPtr AddinDocumentTest::NewDocument(const std::u16string& text) {
  auto doc = app_->add();
  if (!text.empty()) doc->content()->setText(text);
  return doc;
}

pf::word::DocumentPtr AddinDocumentTest::OpenFixture(const std::string& name) {
  const auto copy = dir_ / name;
  // Tests edit and save what they open, so they get a copy and the shared fixture stays unchanged.
  std::filesystem::copy_file(TestData(name), copy,
                             std::filesystem::copy_options::overwrite_existing);
  return app_->open(copy);
}

Ovalith::CBasePtr<IDocument> AddinDocumentTest::Model(const pf::word::DocumentPtr& document) {
  return IDocument::GetDocument(document);
}

pf::word::RangePtr AddinDocumentTest::FindText(const pf::word::DocumentPtr& document,
                                               const std::u16string& text) {
  auto r = document->content();
  r->collapse(pf::word::Collapse::Start);
  auto find = r->find();
  find->setText(text);
  find->setMatchCase(true);
  // A miss records a failure but does not stop the test; the range is still returned.
  if (!find->execute()) ADD_FAILURE() << "text not found";
  return r;
}

pf::word::RangePtr AddinDocumentTest::After(const pf::word::DocumentPtr& document,
                                            const std::u16string& text) {
  auto r = FindText(document, text);
  r->collapse(pf::word::Collapse::End);
  return r;
}

std::filesystem::path AddinDocumentTest::SaveAs(const pf::word::DocumentPtr& document,
                                                const std::string& name) {
  const auto path = dir_ / name;
  document->saveAs(path);
  return path;
}

pf::word::DocumentPtr AddinDocumentTest::Reopen(const pf::word::DocumentPtr& document,
                                                const std::string& name) {
  const auto path = SaveAs(document, name);
  IDocument::OnAppQuit();
  // The assignment destroys the old application, so gWordApp has to be set again before anything
  // uses it.
  app_ = std::make_unique<pf::word::Application>();
  gWordApp = app_.get();
  return app_->open(path);
}

void AddinDocumentTest::InsertCitations(const Ovalith::CBasePtr<IDocument>& model,
                                        const pf::word::RangePtr& at,
                                        const std::vector<Citation>& group, const wchar_t* shown) {
  // A named object, so that the state lasts until the insertion is done.
  const stInsertState state(model.get());
  model->InsertFormatted(at, CStyledString(shown), group, state);
}

}  // namespace WT::test
