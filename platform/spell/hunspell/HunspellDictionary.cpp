/*
 * Wraps Hunspell in plain functions over an opaque handle and hands them out as one table of
 * pointers, so callers need not name its class.
 */
#include <hunspell/hunspell.hxx>

#include <type_traits>

#include "platform/spell/src/HunspellModule.h"

namespace {

void* openDictionary(const std::string& aff, const std::string& dic) {
  return new Hunspell(aff.c_str(), dic.c_str());
}

bool spellWord(void* dictionary, const std::string& word) {
  return static_cast<Hunspell*>(dictionary)->spell(word);
}

std::vector<std::string> suggestWords(void* dictionary, const std::string& word) {
  return static_cast<Hunspell*>(dictionary)->suggest(word);
}

// The word joins Hunspell's run-time list only, so it is gone once the handle is closed.
void addWord(void* dictionary, const std::string& word) {
  (void)static_cast<Hunspell*>(dictionary)->add(word);
}

// Ends what openDictionary allocated; the cast is needed for the destructor to run.
void closeDictionary(void* dictionary) {
  delete static_cast<Hunspell*>(dictionary);
}

}  // namespace

// The module's one entry (the only name it exports), checked against the loader's type.
extern "C" __attribute__((visibility("default"))) const pf::spell::HunspellCalls*
pf_spell_HunspellCalls() {
  // Filled by position, closing before adding; static, so the returned pointer outlives the call.
  static const pf::spell::HunspellCalls calls{openDictionary, spellWord, suggestWords,
                                              closeDictionary, addWord};
  return &calls;
}
static_assert(std::is_same_v<decltype(&pf_spell_HunspellCalls), pf::spell::HunspellEntry>);
