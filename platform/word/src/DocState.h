#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pf/word/Constants.h"
#include "platform/word/src/LiveIndex.h"
#include "platform/word/src/Model.h"

namespace pf::word {
class Application;
}

namespace pf::word::detail {

// What deleting atoms did beyond the story itself.
struct EraseResult {
  std::int32_t erased = 0;
  std::vector<std::pair<StoryType, int>> notes;  // notes whose reference went
};

struct ViewState {
  ViewType type = ViewType::PrintLayout;
  bool showFieldCodes = false;
  int revisionsView = 0;
  bool showHiddenText = false;
};

// One open document: its data, undo copies, the live positions into it and the window's
// state (view, selection).
class DocState {
 public:
  DocData data;
  std::vector<DocData> undo;
  std::size_t undoLimit = 100;
  bool open = true;
  bool readOnly = false;
  std::filesystem::path path;  // empty for a new document
  std::u16string name;
  ViewState view;
  Live selection;
  bool selectionRegistered = false;
  Application* app = nullptr;

  DocState();
  ~DocState();
  DocState(const DocState&) = delete;
  DocState& operator=(const DocState&) = delete;

  void addLive(Live& l);
  void removeLive(Live& l);
  // A registered span taken to another story (the selection following a range).
  void moveLiveToStory(Live& l, int story);

  Story& story(int id);
  Story& main() { return data.stories.front(); }

  // Copies the data for undo, unless a custom record already holds a copy for this step.
  void beginEdit();
  bool undoOnce();

  // Inserts atoms before pos (clamped to the story), moving live positions: those after
  // pos move on; a span that pos lies strictly inside grows. Returns the atoms' first index.
  std::int32_t insert(Story& s, std::int32_t pos, std::vector<Atom> atoms);
  // The same without clamping or moving markup: the caller placed the atoms' markup.
  void insertRaw(Story& s, std::int32_t pos, std::vector<Atom> atoms);
  // Deletes [a, b) as the word processor does: fields partly inside are taken whole, table
  // and note structure stays unless wholly inside, a deleted note reference takes its note.
  EraseResult erase(Story& s, std::int32_t a, std::int32_t b);

  // Set by an open custom undo record: later edits share its copy.
  bool recordOpen = false;
  bool recordCopied = false;

  // One element of each content for the run properties that share it: a property element
  // never changes once a run holds it (an edit copies the properties whole), so the runs of
  // thousands of citations formatted alike hold one w:rFonts, w:sz ... between them.
  xml::NodePtr sharedProperty(const xml::NodePtr& element);
  // One run of each formatting, in the same way: a run never changes once atoms hold it, so
  // the results of thousands of citations taken out of proofing hold one. A run of a tracked
  // insertion stays its own.
  RunPtr sharedRun(RunPtr run);

 private:
  // The markup of deleted atoms that survives moves onto the next atom that stays; a deleted
  // note reference or object reports or takes what belongs to it.
  void moveMarkupOfGone(Story& s, std::int32_t a, std::int32_t b, const std::vector<char>& gone,
                        const std::set<std::pair<std::int32_t, std::size_t>>& cancelled,
                        EraseResult& result);

  LiveIndex& livesOf(int story);
  void indexLive(Live& l);
  void unindexLive(Live& l);

  std::vector<Live*> lives_;
  std::map<int, std::unique_ptr<LiveIndex>> livesByStory_;
  // By the element's XML; an entry whose element no run holds any more is dropped in time.
  std::unordered_map<std::string, std::weak_ptr<xml::Node>> properties_;
  std::size_t propertiesPruned_ = 0;
  // By the run's deletion mark and its properties' XML.
  std::unordered_map<std::string, std::weak_ptr<const Run>> runs_;
  std::size_t runsPruned_ = 0;
};

// A field's extent by the index of its begin mark in the story's field list; -1 when the
// atom at begin is not a field begin.
int fieldAt(const Story& s, std::int32_t begin);

// Helpers to build atoms.
Atom textAtom(char16_t c, RunPtr run);
// A paragraph mark with the paragraph properties of the mark whose extra is like, if any.
Atom paraEnd(const Extra* like);

}  // namespace pf::word::detail
