// One shared document per PDF file among the panes and windows of a library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pdfview/Window/PDFDocumentRegistry.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/TempDir.h"

namespace {

using Refloom::OZPDFDocument;
using Refloom::PDFDocumentRegistry;

// Stands in for a pane or window. It keeps a reference to each document a reload hands it, so a
// test can count the reloads and compare the documents afterwards.
struct Owner : Refloom::PDFDocumentOwner {
  std::vector<pf::Ref<OZPDFDocument>> reloaded;
  // When set, the owner unregisters itself from inside the reload callback, while the registry is
  // still in the middle of its revert.
  PDFDocumentRegistry* closeOnReload = nullptr;
  std::string path;
  void reloadPDFDocument(const std::string& p, const pf::Ref<OZPDFDocument>& d) override {
    reloaded.push_back(d);
    if (closeOnReload) closeOnReload->closePDFDoc_owner(p, this);
  }
};

class PdfRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    pf::pdf::test::PdfContent c;
    c.pages = {"Lanterns over Quillby harbour"};
    ASSERT_TRUE(pf::pdf::test::writePdf(dir / "a.pdf", c));
    a = (dir / "a.pdf").string();
  }
  pf::test::TempDir dir;
  std::string a;
  PDFDocumentRegistry registry;
};

TEST_F(PdfRegistry, OwnersOfOneFileShareItsDocumentUntilTheLastCloses) {
  Owner pane, window;
  auto first = registry.getPDFDoc_owner(a, &pane);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pageCount(), 1);
  // The second owner must get the very object the first one holds, not another reading of the same
  // file.
  EXPECT_EQ(registry.getPDFDoc_owner(a, &window), first);
  EXPECT_EQ(registry.getPDFDoc_owner(a, &window), first);
  EXPECT_EQ(registry.numberOfOwners(a), 2u) << "an owner is registered once";
  registry.closePDFDoc_owner(a, &pane);
  EXPECT_EQ(registry.documentForPath(a), first.get());
  registry.closePDFDoc_owner(a, &window);
  EXPECT_EQ(registry.size(), 0u);
  registry.closePDFDoc_owner(a, &window);  // not registered: nothing happens
  registry.closePDFDoc_owner((dir / "none.pdf").string(), &window);
}

TEST_F(PdfRegistry, AFileThatIsNoPdfGivesNothingAndIsNotStored) {
  Owner pane;
  ASSERT_TRUE(pf::pdf::test::writeDamagedPdf(dir / "broken.pdf"));
  // Three ways to fail: a damaged file, a path where no file exists, and a directory.
  for (const std::string& path :
       {(dir / "broken.pdf").string(), (dir / "missing.pdf").string(), dir.path().string()}) {
    EXPECT_FALSE(registry.getPDFDoc_owner(path, &pane)) << path;
  }
  EXPECT_EQ(registry.size(), 0u);
}

TEST_F(PdfRegistry, RevertReadsTheFileAgainForEveryOwnerEvenOneThatClosesOnTheWay) {
  Owner pane, window, other;
  auto before = registry.getPDFDoc_owner(a, &pane);
  registry.getPDFDoc_owner(a, &window);
  // Pane leaves during the revert, yet window must still be told, so the registry has to cope with
  // its owners changing as it notifies them. The count drops from 2 to 1.
  pane.closeOnReload = &registry;
  ASSERT_TRUE(registry.revertPDFDoc(a));
  ASSERT_EQ(pane.reloaded.size(), 1u);
  ASSERT_EQ(window.reloaded.size(), 1u);
  // The reference in before keeps the old document alive, so the new one cannot turn up at the
  // same address and compare equal by chance.
  EXPECT_NE(pane.reloaded[0], before);
  EXPECT_EQ(window.reloaded[0], pane.reloaded[0]);
  EXPECT_EQ(registry.documentForPath(a), window.reloaded[0].get());
  EXPECT_EQ(registry.numberOfOwners(a), 1u);
  EXPECT_FALSE(registry.revertPDFDoc((dir / "none.pdf").string()));
  // A file that stopped being a PDF keeps the document its owners show.
  ASSERT_TRUE(pf::pdf::test::writeDamagedPdf(dir / "a.pdf"));
  EXPECT_FALSE(registry.revertPDFDoc(a));
  EXPECT_EQ(registry.documentForPath(a), window.reloaded[0].get());
  // This owner was never registered, so no revert may reach it.
  EXPECT_TRUE(other.reloaded.empty());
}

}  // namespace
