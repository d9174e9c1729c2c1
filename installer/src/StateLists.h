#pragma once

#include <cstdint>
#include <span>
#include <string>

// One row of a wizard sequence: the page (tab) it shows, -1 for the end of a branch; the
// name skipToState looks for; the methods run when the row is entered (installAppLogo,
// then the second) and before it is left.
struct StateRow {
  std::int32_t page;
  const char* name;
  const char* enter1;
  const char* enter2;
  const char* leave1;
  const char* leave2;
};
using StateList = std::span<const StateRow>;

// One line of the outline at the wizard's left: a step's label and the pages that belong
// to it (-1 in an empty place).
struct NavRow {
  const char* label;
  std::int32_t pages[3];
};
using NavList = std::span<const NavRow>;

// The sequences: 0 the initial install, 0 in the automatic mode, 1 the customizer, 3 the
// patcher, 4 the add-in alone.
extern const StateList gEasyList;
extern const NavList gEasyNavList;
extern const StateList gAutoList;
extern const NavList gAutoNavList;
extern const StateList gCustomList;
extern const NavList gCustomNavList;
extern const StateList gPatchList;
extern const NavList gPatchNavList;
extern const StateList gOZWebInstList;
extern const NavList gOZWebNavList;

// The pages of the tab view, by the indices the rows use.
namespace Page {
inline constexpr std::int32_t kSearching = 0;
inline constexpr std::int32_t kWelcome = 1;
inline constexpr std::int32_t kReadMe = 4;
inline constexpr std::int32_t kComponents = 6;
inline constexpr std::int32_t kInstallSummary = 7;
inline constexpr std::int32_t kChangeSummary = 8;
inline constexpr std::int32_t kUpdating = 10;
inline constexpr std::int32_t kRemovalSummary = 11;
inline constexpr std::int32_t kWordRunning = 12;
inline constexpr std::int32_t kServicesOptions = 13;
inline constexpr std::int32_t kPatchWelcome = 14;
inline constexpr std::int32_t kPatchPrompt = 16;
inline constexpr std::int32_t kPatchDone = 17;
inline constexpr std::int32_t kPatchNothing = 18;
inline constexpr std::int32_t kStartupFolders = 25;
inline constexpr std::int32_t kAddinWelcome = 26;
inline constexpr std::int32_t kAddinSummary = 27;
inline constexpr std::int32_t kAddinRemoved = 28;
inline constexpr std::int32_t kCount = 29;
}  // namespace Page

// The page's title, from gInstallStateLabels; empty for a page without one.
std::string PageTitle(std::int32_t page);
