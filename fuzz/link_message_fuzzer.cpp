// Decodes the input as the payload of an event on the add-in's link and hands it to both
// ends: the application's LinkServer (with a server that answers every call) and the
// add-in's AddinEventHandler, the way each receives events from the other process. The
// first byte says whether the event comes from another process (the server then asks the
// add-in's document back, and the answer is the same event read as a reply) and whether
// a formatted bibliography is awaited. An event that decodes is encoded again, and that
// frame must decode to the same frame.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/link/AddinEventHandler.h"
#include "formats/link/ILinkServer.h"
#include "formats/link/LinkFormat.h"
#include "formats/link/LinkServer.h"
#include "pf/AppPreferences.h"
#include "pf/Runtime.h"
#include "pf/ae/Wire.h"

namespace {

namespace L = WT::Link;
constexpr pid_t kPeer = 4242;

[[noreturn]] void FailLink(const char* what) {
  std::fprintf(stderr, "link message: %s\n", what);
  std::abort();
}

// Answers every call with a little of everything, and asks back about the document
// that came with a search or a resolve.
class AnsweringServer : public L::ILinkServer {
 public:
  bool CanService() override { return true; }
  std::vector<CString> GetLibList() override { return {CString(L"Coastal.ozl")}; }
  CString GetDefaultLibraryFolder() override { return CString(L"/home/quill"); }
  void OpenLibrary(const CString&) override {}
  std::optional<std::uint64_t> SearchLibrary(const WT::SearchSpec&, std::int32_t) override {
    AskDocument();
    return 7;
  }
  bool ResolveUnformatted(const CString&, WT::Citation& citation, std::int32_t, bool) override {
    AskDocument();
    citation.Author = L"Okafor";
    return true;
  }
  WT::FormatResult FormatBibliography(const WT::FormatSpec&) override { return {}; }
  std::vector<CStyledString> GetRecordPreview(const CString&) override {
    return {CStyledString(L"Title")};
  }
  std::vector<WT::Citation> GetSelectedRefs() override { return std::vector<WT::Citation>(2); }
  bool ValidateDelimiterPrefs(const CString&, const CString&) override { return true; }
  bool ImportCitations(std::int32_t, const CString&, const std::vector<WT::Citation>&,
                       WT::ImportResult&) override {
    return true;
  }
  bool GetFigureLayout(const CString&, WT::FigureLayoutSpec&) override { return true; }
  std::int32_t GetCount(std::uint64_t) override { return 1; }
  std::vector<WT::RecordSetRow> GetRange(std::uint64_t, std::int32_t first,
                                         std::int32_t last) override {
    return first <= last ? std::vector<WT::RecordSetRow>(1) : std::vector<WT::RecordSetRow>{};
  }
  std::optional<WT::Citation> GetCitation(std::uint64_t, WT::RecordID) override {
    return WT::Citation{};
  }
  CString GetDatabase(std::uint64_t, WT::RecordID) override { return CString(L"Coastal"); }
  std::optional<WT::Figure> GetFigure(std::uint64_t, WT::RecordID) override { return WT::Figure{}; }
  void ReleaseRecordSet(std::uint64_t) override {}

 private:
  void AskDocument() {
    if (L::IDocumentSink* document = CurrentDocument()) {
      (void)document->GetDocName();
      (void)document->GetDocID();
      (void)document->GetCitations();
    }
  }
};

void ReadAsReply(const pf::ae::Event& event) {
  (void)L::GetResultLong(event);
  (void)L::GetResultBool(event);
  (void)L::GetResultText(event);
  (void)L::ValidateCompatibleInterfaceVersion(event);
  for (int n = 1; n <= L::kMaxArguments; ++n) {
    for (std::uint64_t token : {std::uint64_t{0}, std::uint64_t{1}}) {
      (void)L::GetByRefBytes(event, n, token);
      (void)L::GetByRefUnsigned64(event, n, token);
      (void)L::GetByRefText(event, n, token);
    }
    // An argument that does not read is an error the handler answers with.
    try {
      (void)L::GetVariantBytes(event, n);
    } catch (const L::LinkValueError&) {
    }
    try {
      (void)L::GetDispatchValue(event, n);
    } catch (const L::LinkValueError&) {
    }
  }
}

void Setup() {
  static const bool done = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "link-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    pf::Runtime::current().setService<pf::AppPreferences>(
        std::make_shared<pf::AppPreferences>(pattern));
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  Setup();
  const std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
  pf::ae::Event event;
  bool replyWanted = false;
  if (pf::ae::Wire::decodeEvent(payload, event, replyWanted) != pf::ae::kNoErr) return 0;

  std::string frame;
  if (pf::ae::Wire::encodeEvent(event, replyWanted, frame) != pf::ae::kNoErr)
    FailLink("a decoded event cannot be encoded");
  pf::ae::Event again;
  bool wantedAgain = false;
  std::string reframed;
  if (pf::ae::Wire::decodeEvent(std::string_view(frame).substr(pf::ae::Wire::kHeaderSize), again,
                                wantedAgain) != pf::ae::kNoErr ||
      pf::ae::Wire::encodeEvent(again, wantedAgain, reframed) != pf::ae::kNoErr ||
      reframed != frame)
    FailLink("an event changed through encoding and decoding");

  if ((data[0] & 1) != 0) event.setSenderPid(kPeer);
  ReadAsReply(event);
  (void)L::ObjectIDOf(event);
  for (int n = 1; n <= L::kMaxArguments; ++n)
    if (const pf::ae::Descriptor* argument = L::ArgumentOf(event, n))
      (void)L::ArrayBytes(*argument);

  AnsweringServer server;
  L::LinkServer link(server);
  std::vector<pf::ae::Event> sent;
  link.SetSender([&sent](const pf::ae::Event& e) { sent.push_back(e); });
  link.SetDefer([](std::function<void()> block) { block(); });
  link.SetCaller([&event](const pf::ae::Event&, pf::ae::Event& reply) {
    reply = event;
    return pf::ae::kNoErr;
  });
  pf::ae::Event serverReply = pf::ae::Event::replyTo(event);
  (void)link.Handle(event, serverReply);

  WT::AddinEventHandler::Commands commands;
  commands.insertCitations = [](std::vector<WT::Citation>, std::vector<WT::RetractedReference>) {};
  commands.showBibliographySettings = [] {};
  commands.showPreferences = [] {};
  commands.importEmbeddedLibrary = [] {};
  commands.notifyChangedRecord = [](std::vector<std::wstring>) {};
  commands.notifyChangedStyles = [] {};
  commands.activateWord = [] {};
  commands.isWordActive = [] { return true; };
  commands.libraryChanged = [] {};
  commands.shuttingDown = [] {};
  commands.formatResult = [](WT::FormatResult) {};
  commands.alertSound = [] {};
  commands.autoBringToFront = [] { return false; };
  WT::AddinEventHandler handler(commands, [] { return std::optional<pid_t>(kPeer); });
  if ((data[0] & 2) != 0) handler.ExpectFormatResult();
  pf::ae::Event addinReply = pf::ae::Event::replyTo(event);
  (void)handler.Handle(event, addinReply);
  return 0;
}
