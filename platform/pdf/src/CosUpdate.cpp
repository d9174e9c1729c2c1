/*
 * Builds an incremental update in memory. put() collects objects by number, allocate() hands out
 * fresh numbers from the same counter, and write() copies the file's bytes, appends the collected
 * objects in number order, then adds one cross-reference section that points back to the file's
 * newest one through Prev.
 */
#include "platform/pdf/src/CosUpdate.h"

#include <cstdio>
#include <vector>

namespace pf::pdf::cos {

// PDF reserves object 0 for the free list, so numbering starts at 1 even when the file reports no
// size.
CosUpdate::CosUpdate(const CosFile& file) : file_(file), next_(std::max(file.size(), 1)) {}

ObjectRef CosUpdate::allocate() {
  return ObjectRef{next_++, 0};
}

// Keeps next_ above the highest number, since write() gives it as Size. A second put() under one
// number replaces the first object.
void CosUpdate::put(ObjectRef ref, Object object) {
  if (ref.num >= next_) next_ = ref.num + 1;
  objects_.insert_or_assign(ref.num, std::pair{ref, std::move(object)});
}

std::string CosUpdate::write() {
  std::string out = file_.bytes();
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += '\n';
  std::map<int, std::pair<long long, int>> offsets;  // num -> offset, gen
  for (const auto& [num, entry] : objects_) {
    offsets[num] = {static_cast<long long>(out.size()), entry.first.gen};
    out += std::to_string(num) + " " + std::to_string(entry.first.gen) + " obj\n";
    out += serialize(entry.second);
    out += "\nendobj\n";
  }

  Object trailer = Object::dict();
  for (const char* key : {"Root", "Info", "ID"})
    if (const Object* v = file_.trailer().get(key)) trailer.set(key, *v);
  if (file_.lastXRefOffset() > 0) trailer.set("Prev", Object::integer(file_.lastXRefOffset()));

  if (file_.lastXRefIsStream()) {
    // The cross-reference stream is an object too: it takes its number before Size is written and
    // lists its own offset.
    const ObjectRef self = allocate();
    const long long selfOffset = static_cast<long long>(out.size());
    offsets[self.num] = {selfOffset, 0};
    // The stream starts after the other new objects, so its offset is the largest and decides the
    // width for the whole table.
    const int offsetWidth = selfOffset > 0xffffffffLL ? 8 : 4;
    std::string data;
    Items index;
    int runStart = -1, runCount = 0;
    // Consecutive numbers share one pair in Index: objects 5, 6 and 9 give [5 2 9 1].
    for (const auto& [num, where] : offsets) {
      if (runStart >= 0 && num == runStart + runCount) {
        ++runCount;
      } else {
        if (runStart >= 0) {
          index.push_back(Object::integer(runStart));
          index.push_back(Object::integer(runCount));
        }
        runStart = num;
        runCount = 1;
      }
      data += static_cast<char>(1);
      for (int i = offsetWidth - 1; i >= 0; --i)
        data += static_cast<char>((where.first >> (8 * i)) & 0xff);
      data += static_cast<char>((where.second >> 8) & 0xff);
      data += static_cast<char>(where.second & 0xff);
    }
    index.push_back(Object::integer(runStart));
    index.push_back(Object::integer(runCount));
    Dict d = trailer.entries();
    d.insert(d.begin(), {"Type", Object::name("XRef")});
    d.emplace_back("Size", Object::integer(next_));
    d.emplace_back("Index", Object::array(std::move(index)));
    d.emplace_back(
        "W", Object::array({Object::integer(1), Object::integer(offsetWidth), Object::integer(2)}));
    out += std::to_string(self.num) + " 0 obj\n";
    out += serialize(Object::stream(std::move(d), std::move(data)));
    out += "\nendobj\n";
    out += "startxref\n" + std::to_string(selfOffset) + "\n%%EOF\n";
    return out;
  }

  const long long xrefOffset = static_cast<long long>(out.size());
  out += "xref\n";
  auto it = offsets.begin();
  while (it != offsets.end()) {
    auto run = it;
    int count = 0;
    while (run != offsets.end() && run->first == it->first + count) {
      ++run;
      ++count;
    }
    out += std::to_string(it->first) + " " + std::to_string(count) + "\n";
    for (; it != run; ++it) {
      char line[32];
      // The format fixes an entry at 20 bytes, line end included: 10 + 1 + 5 + 1 + 1 + 2.
      std::snprintf(line, sizeof line, "%010lld %05d n\r\n", it->second.first, it->second.second);
      out += line;
    }
  }
  trailer.set("Size", Object::integer(next_));
  out +=
      "trailer\n" + serialize(trailer) + "\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
  return out;
}

}  // namespace pf::pdf::cos
