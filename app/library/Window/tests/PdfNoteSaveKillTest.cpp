// A save of a stored PDF's notes killed part way: the library's next opening clears the copy
// the save was writing beside the PDF, and the PDF is whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/Command.h"
#include "pf/test/TempDir.h"

namespace {

using namespace documenttest;

// A file as large as a scanned paper, so that its save takes long enough to be killed in.
constexpr std::size_t kPaddingBytes = 48u * 1024 * 1024;
constexpr int kTrials = 6;

std::optional<fs::path> HiddenCopyIn(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind(".refloom-tmp-", 0) == 0) return it->path();
  return std::nullopt;
}

class PdfNoteSaveKills : public DocumentControllerTest {};

TEST_F(PdfNoteSaveKills, AKilledSaveLeavesNoCopyOnceTheLibraryOpensAgain) {
  const fs::path library = makeLibrary("Papers.ozk");
  const fs::path stored = home.path() / "Papers.Data" / "PDF" / "1";
  const fs::path pdf = stored / "Ferrowick.pdf";
  fs::create_directories(stored);
  pf::pdf::test::HandmadePdf made;
  made.pages = {{"Ferrowick canal survey"}};
  // A key that readers pass over carries the bulk.
  made.rawAnnotations = {"/Type /Annot /Subtype /Square /Rect [10 10 20 20] /ZPadding (" +
                         std::string(kPaddingBytes, 'x') + ")"};
  ASSERT_TRUE(pf::pdf::test::writeHandmadePdf(pdf, made));
  const std::string original = pf::test::readFile(pdf);
  std::string id;
  {
    pf::Ref<pf::Document> doc = open(library);
    auto* opened = dynamic_cast<LibraryDocument*>(doc.get());
    ASSERT_TRUE(opened);
    OZRecord record = MakeRecord(L"Quillan, Oda", L"2011", L"Ferrowick canal survey");
    record.SetField(HVServices::Fields::kFileAttachments, CStyledString(L"ozdata:1/Ferrowick.pdf"));
    id = StoreRecords(*opened, {record}).at(0);
    doc->close();
  }

  // The user adds a note in the library's PDF window and saves, in another process.
  const auto saveInChild = [&]() -> pid_t {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      pf::Ref<pf::Document> doc = open(library);
      auto* opened = dynamic_cast<LibraryDocument*>(doc.get());
      Refloom::PDFViewerWindow* window =
          opened ? opened->showPDFViewer_refID(pdf.string(), id) : nullptr;
      if (!window) ::_exit(2);
      window->controller()->onAddNote(nullptr);
      window->controller()->onPDFSave(nullptr);
      ::_exit(window->controller()->displayController()->documentDirty() ? 3 : 0);
    }
    return pid;
  };

  bool caught = false;
  std::uintmax_t hiddenSize = 0;
  for (int trial = 0; trial < kTrials && !caught; ++trial) {
    pf::test::writeFile(pdf, original);
    const pid_t pid = saveInChild();
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    // Killed as soon as the save's copy is there.
    while (!HiddenCopyIn(stored)) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
    }
    if (ended) continue;  // saved before it could be caught: again
    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (const std::optional<fs::path> copy = HiddenCopyIn(stored)) {
      caught = true;
      hiddenSize = fs::file_size(*copy);
    }
  }
  ASSERT_TRUE(caught) << "no save was caught in " << kTrials << " trials";

  // Opened again by the user: the copy is gone, the PDF is the one before the save.
  pf::Ref<pf::Document> doc = open(library);
  ASSERT_TRUE(dynamic_cast<LibraryDocument*>(doc.get()));
  EXPECT_FALSE(HiddenCopyIn(stored));
  EXPECT_EQ(pf::test::readFile(pdf), original);
  EXPECT_EQ(pf::test::runCommand("qpdf --check " + pf::test::shellQuoted(pdf.string())).status, 0);
  EXPECT_EQ(fs::directory_iterator(stored)->path().filename(), "Ferrowick.pdf");
  std::printf("killed save left a copy of %ju bytes beside a PDF of %zu bytes\n", hiddenSize,
              original.size());
}

}  // namespace
