#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HVServices/ResultCodes.h"
#include "app/core/Records/CLoadStyledString.h"

namespace {

struct SentPiece {
  std::wstring text;
  std::uint16_t style;
  bool operator==(const SentPiece&) const = default;
};

CStyleRunElement sendRun(int length, std::uint16_t face) {
  CStyleRunElement run;
  run.length = length;
  run.face = face;
  return run;
}

// A styled string reaches the engine in pieces that cover its whole text exactly once, each
// with its run's style: what the engine keeps of a field or a comment.
TEST(StyledTextSend, EveryCharacterGoesOnceWithItsRunsStyle) {
  struct Case {
    const char* label;
    const wchar_t* text;
    std::vector<CStyleRunElement> runs;
    std::vector<SentPiece> sent;
  };
  const std::vector<Case> cases = {
      {"runs that cover it",
       L"Bold plain",
       {sendRun(4, 1), sendRun(6, 0)},
       {{L"Bold", 1}, {L" plain", 0}}},
      {"no runs: plain", L"no runs here", {}, {{L"no runs here", 0}}},
      {"runs short of its end: the rest plain",
       L"Italic tail",
       {sendRun(6, 2)},
       {{L"Italic", 2}, {L" tail", 0}}},
      {"runs past its end: cut at it",
       L"Short",
       {sendRun(3, 1), sendRun(40, 4)},
       {{L"Sho", 1}, {L"rt", 4}}},
      {"empty and negative runs send nothing",
       L"ab",
       {sendRun(0, 1), sendRun(-3, 2), sendRun(2, 4)},
       {{L"ab", 4}}},
      {"no text", L"", {sendRun(5, 1)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CStyledString text(c.text);
    text.runs.SetSize(0);
    for (const CStyleRunElement& run : c.runs)
      text.runs.Add(run);
    std::vector<SentPiece> sent;
    EXPECT_EQ(CLoadStyledString::SendPieces(
                  text,
                  [&](const wchar_t* piece, const auto& attributes) -> HVServices::HVResult {
                    sent.push_back({piece, attributes.style});
                    return 0;
                  }),
              0);
    EXPECT_EQ(sent, c.sent);
  }
}

TEST(StyledTextSend, TheFirstRefusedPieceEndsTheSendWithItsCode) {
  CStyledString text(L"one two three");
  text.runs.SetSize(0);
  for (const CStyleRunElement& run : {sendRun(4, 0), sendRun(4, 1), sendRun(5, 0)})
    text.runs.Add(run);
  std::vector<std::wstring> offered;
  const HVServices::HVResult rc = CLoadStyledString::SendPieces(
      text, [&](const wchar_t* piece, const auto&) -> HVServices::HVResult {
        offered.emplace_back(piece);
        return offered.size() == 2 ? HVServices::kErrGeneric : 0;
      });
  EXPECT_EQ(rc, HVServices::kErrGeneric);
  EXPECT_EQ(offered, (std::vector<std::wstring>{L"one ", L"two "}));
}

}  // namespace
