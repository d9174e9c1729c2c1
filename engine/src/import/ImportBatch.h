#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/src/storage/RecordData.h"

namespace OZ::Import {

// Called while a text is read, with the share done so far (0 to 1000); false
// cancels the reading.
using ReadProgress = std::function<bool(int permille)>;

// Why a record of a file was left out.
enum class LeftOut {
  kEmpty,       // it holds nothing that is imported
  kUnreadable,  // it cannot be read to its end
  kTooLarge,    // a value or the whole is over ImportLimits
  kNotAWork,    // it only groups other records or lends them fields (biblatex's sets, xdata)
  kCount
};

// What reading one file gave: the records in file order, and what could not be
// taken, in words for the user ("The last record, from line 31, ends before its
// ER line; it was not imported.").
struct ImportBatch {
  // Records left out for one reason are named one by one up to this many; the rest
  // are counted, so that a file of a million empty records gives a short message.
  static constexpr std::size_t kNamedPerReason = 5;

  std::vector<Store::RecordData> records;
  std::vector<std::string> notes;

  // A note, once however often it is given.
  void note(std::string text) {
    if (seen_.insert(text).second) notes.push_back(std::move(text));
  }

  // A record left out: `sentence` names it, and is asked for only while few of its
  // reason have been named.
  template <class Sentence>
  void leaveOut(LeftOut why, const Sentence& sentence) {
    Tally& tally = left_[static_cast<std::size_t>(why)];
    if (tally.named.size() < kNamedPerReason) tally.named.push_back(sentence());
    ++tally.count;
  }
  std::size_t leftOutCount(LeftOut why) const { return left_[static_cast<std::size_t>(why)].count; }

  // Takes a later part of the same file: its records after these, its notes and
  // what it left out after this one's.
  void join(ImportBatch&& later) {
    if (records.empty())
      records = std::move(later.records);
    else
      for (Store::RecordData& record : later.records)
        records.push_back(std::move(record));
    later.records.clear();
    for (std::string& text : later.notes)
      note(std::move(text));
    for (std::size_t i = 0; i < left_.size(); ++i) {
      Tally& mine = left_[i];
      for (std::string& sentence : later.left_[i].named)
        if (mine.named.size() < kNamedPerReason) mine.named.push_back(std::move(sentence));
      mine.count += later.left_[i].count;
      later.left_[i] = {};
    }
  }

  // Writes what was left out into the notes: the records named, then how many more
  // there were of each reason. Called once, when the file has been read.
  void sumUp() {
    static constexpr const char* kMore[] = {
        " more records hold nothing the filter imports; they were left out too.",
        " more entries cannot be read to their end; they were not imported either.",
        " more records are larger than a record may be; they were not imported either.",
        (" more entries only group other entries or lend them fields; they were not imported "
         "as references either.")};
    for (std::size_t i = 0; i < left_.size(); ++i) {
      Tally& tally = left_[i];
      for (std::string& sentence : tally.named)
        note(std::move(sentence));
      if (tally.count > tally.named.size())
        note(std::to_string(tally.count - tally.named.size()) + kMore[i]);
      tally = {};
    }
  }

 private:
  struct Tally {
    std::size_t count = 0;
    std::vector<std::string> named;
  };
  std::array<Tally, static_cast<std::size_t>(LeftOut::kCount)> left_{};
  std::unordered_set<std::string> seen_;
};

}  // namespace OZ::Import
