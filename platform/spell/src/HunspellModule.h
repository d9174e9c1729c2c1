#pragma once

#include <string>
#include <vector>

namespace pf::spell {

// Hunspell is reached through a module of its own (platform/spell/hunspell), loaded at the
// first dictionary opened, so that the program starts without it. A dictionary is the
// module's object, known here only by its handle.
struct HunspellCalls {
  void* (*open)(const std::string& aff, const std::string& dic);
  bool (*spell)(void* dictionary, const std::string& word);
  std::vector<std::string> (*suggest)(void* dictionary, const std::string& word);
  void (*close)(void* dictionary);
  // Adds a word to the dictionary for the life of the handle.
  void (*add)(void* dictionary, const std::string& word);
};
using HunspellEntry = const HunspellCalls* (*)();
inline constexpr const char* kHunspellEntry = "pf_spell_HunspellCalls";

}  // namespace pf::spell
