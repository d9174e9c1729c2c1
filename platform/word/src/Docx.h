#pragma once

#include <map>
#include <string>

#include "platform/word/src/Model.h"

namespace pf::word::detail {

// Builds the stories, variables and bookmarks of a package; throws com::Error when the
// package is not a word-processing document.
void loadDocument(DocData& d, Package pkg);
// Reads a notes part (footnotes, endnotes, comments) as a story of d.
void readNotesStory(DocData& d, const std::string& part, StoryType type);
// Puts every changed story, tree and the variables back into d.pkg. With made, a changed
// story's part is not made here but given a writer there, to be written while the archive is
// (the story stays changed, to be written again at the next save).
void storeDocument(DocData& d, std::map<std::string, Package::PartWriter>* made = nullptr);

// Run properties equal in content share one run.
RunPtr makeRun(xml::NodePtr rPr, bool deleted = false, xml::NodePtr ins = nullptr);

// The schema orders of the property elements the model writes.
const std::vector<std::string_view>& rPrOrder();
const std::vector<std::string_view>& pPrOrder();
const std::vector<std::string_view>& settingsOrder();
const std::vector<std::string_view>& styleOrder();

inline constexpr const char* kMainNs =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The settings part, made (with its relationship and content type) when missing.
PartDom& settingsDom(DocData& d);

// The part a relationship type of the main part points to, or empty.
std::string relatedPart(const DocData& d, std::string_view relType);

}  // namespace pf::word::detail
