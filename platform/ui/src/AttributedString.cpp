/*
 * Keeps text and its attributes side by side: text_ holds UTF-16 units, runs_ holds lengths with
 * one attribute set each, and between edits those lengths add up to the text length. An edit
 * checks and widens its range, splits runs at both ends, alters what lies between, then normalizes
 * and announces the change. Replaced characters are also logged between two text versions.
 * ParagraphStyle at the end converts to and from a dictionary Value.
 */
#include "pf/ui/AttributedString.h"

#include <atomic>
#include <stdexcept>

#include "pf/Utf16.h"
#include "pf/ui/RenderHook.h"

namespace pf {

namespace {

// One atomic counter serves all strings in the process, so two texts do not draw the same number
// even on different threads. The first number handed out is 1.
std::uint64_t nextTextVersion() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

AttributedString::AttributedString() : changeVersion_(nextTextVersion()) {}

AttributedString::AttributedString(const String& text, const Attributes& attributes)
    : text_(text), changeVersion_(nextTextVersion()) {
  // Empty text gets no run, because normalize keeps runs_ free of zero lengths.
  if (!text_.empty()) runs_.push_back({text_.length(), attributes});
  textReset();
}

// Comparing the length with what remains after location avoids the overflow that location + length
// could hit. The empty range at the very end passes.
Range AttributedString::checked(Range r, const char* what) const {
  if (r.location > length() || r.length > length() - r.location)
    throw std::out_of_range(std::string("pf::AttributedString::") + what + ": range {" +
                            std::to_string(r.location) + ", " + std::to_string(r.length) +
                            "} outside a text of " + std::to_string(length()));
  return widened(r);
}

// Moves an end that falls inside a surrogate pair outward, so an edit cannot leave half a
// character: with a pair at units 0 and 1, {1, 1} becomes {0, 2}. Callers must go on with the
// returned range, not the one they were given.
Range AttributedString::widened(Range r) const {
  const std::u16string& u = text_.units();
  std::size_t b = r.location, e = r.end();
  if (splitsSurrogatePair(u, b)) --b;
  if (splitsSurrogatePair(u, e)) ++e;
  return Range{b, e - b};
}

// Adds up run lengths from the front, so the cost grows with the number of runs. An index equal to
// the text length throws, as no run covers it.
std::size_t AttributedString::runAt(std::size_t index, std::size_t* start) const {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    if (index < pos + runs_[i].length) {
      if (start) *start = pos;
      return i;
    }
    pos += runs_[i].length;
  }
  throw std::out_of_range("pf::AttributedString: index " + std::to_string(index) +
                          " outside a text of " + std::to_string(length()));
}

// Makes index a run boundary; 0, the end and existing boundaries need nothing. A run of 5 split at
// 2 becomes runs of 2 and 3 with equal attributes, so normalize has to follow once the edit is
// done.
void AttributedString::splitAt(std::size_t index) {
  if (index == 0 || index >= length()) return;
  std::size_t start = 0;
  std::size_t i = runAt(index, &start);
  if (start == index) return;
  // The tail length must be worked out before the next line shortens the head.
  Run tail{runs_[i].length - (index - start), runs_[i].attributes};
  runs_[i].length = index - start;
  runs_.insert(runs_.begin() + static_cast<long>(i) + 1, std::move(tail));
}

// Replaces the runs over range (whose ends are run boundaries after the splits) by
// replacement, which covers replacement text of its own length.
void AttributedString::spliceRuns(Range range, std::vector<Run> replacement) {
  splitAt(range.location);
  splitAt(range.end());
  // Both start as the end of the list, since the loop visits only run starts: an append leaves
  // first there, and a range reaching the end of the text leaves last there.
  std::size_t pos = 0, first = runs_.size(), last = runs_.size();
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    if (pos == range.location && first == runs_.size()) first = i;
    if (pos == range.end()) {
      last = i;
      break;
    }
    pos += runs_[i].length;
  }
  if (first == runs_.size()) first = runs_.size();
  if (range.length == 0) last = first;
  runs_.erase(runs_.begin() + static_cast<long>(first), runs_.begin() + static_cast<long>(last));
  runs_.insert(runs_.begin() + static_cast<long>(first), replacement.begin(), replacement.end());
}

// Drops empty runs and joins equal neighbours, in place: it runs on every key.
void AttributedString::normalize() {
  // Runs below kept are final; a later one is merged into the last of them or moved down to slot
  // kept. Lengths 2, 0, 3 with equal attributes end as one run of 5.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    if (runs_[i].length == 0) continue;
    if (kept > 0 && runs_[kept - 1].attributes == runs_[i].attributes) {
      runs_[kept - 1].length += runs_[i].length;
    } else {
      // A run already in its place stays put, as moving it onto itself could empty its attributes.
      if (kept != i) runs_[kept] = std::move(runs_[i]);
      ++kept;
    }
  }
  runs_.erase(runs_.begin() + static_cast<long>(kept), runs_.end());
}

// The version moves on at once even while editing_ is above 0; only the notification waits for
// endEditing.
void AttributedString::changed() {
  changeVersion_ = nextTextVersion();
  if (editing_ > 0) {
    pendingChange_ = true;
    return;
  }
  notifyChange(*this, Change::Text);
}

// Only the call that brings editing_ down to 0 notifies, once for the whole group, and a group
// without changes stays silent.
void AttributedString::endEditing() {
  if (editing_ > 0 && --editing_ == 0 && pendingChange_) {
    pendingChange_ = false;
    notifyChange(*this, Change::Text);
  }
}

// Returns a reference into runs_, which the next edit can invalidate, so copy the attributes
// before changing the text.
const AttributedString::Attributes& AttributedString::attributesAt(std::size_t index,
                                                                   Range* effectiveRange) const {
  std::size_t start = 0;
  std::size_t i = runAt(index, &start);
  if (effectiveRange) *effectiveRange = Range{start, runs_[i].length};
  return runs_[i].attributes;
}

// The reported range spans neighbouring runs with an equal value for name, even where other
// attributes differ; an absent attribute counts as Value(). With runs of 3, 2 and 4 units and an
// equal value in the first two only, index 4 yields {0, 5}.
Value AttributedString::attributeAt(std::string_view name, std::size_t index,
                                    Range* effectiveRange) const {
  std::size_t start = 0;
  std::size_t i = runAt(index, &start);
  auto valueOf = [&](std::size_t k) {
    const Value* v = nullptr;
    auto it = runs_[k].attributes.find(name);
    if (it != runs_[k].attributes.end()) v = &it->second;
    return v ? *v : Value();
  };
  Value v = valueOf(i);
  if (effectiveRange) {
    std::size_t b = start, e = start + runs_[i].length;
    for (std::size_t k = i; k > 0 && valueOf(k - 1) == v; --k)
      b -= runs_[k - 1].length;
    for (std::size_t k = i + 1; k < runs_.size() && valueOf(k) == v; ++k)
      e += runs_[k].length;
    *effectiveRange = Range{b, e - b};
  }
  return v;
}

// Discards the attributes previously set over range, where addAttributes merges into them.
// Attribute edits move changeVersion_ but leave textVersion_ and edits_ alone.
void AttributedString::setAttributes(const Attributes& attributes, Range range) {
  range = checked(range, "setAttributes");
  if (range.length == 0) return;
  spliceRuns(range, {Run{range.length, attributes}});
  normalize();
  changed();
}

void AttributedString::addAttributes(const Attributes& attributes, Range range) {
  range = checked(range, "addAttributes");
  if (range.length == 0) return;
  splitAt(range.location);
  splitAt(range.end());
  // After the two splits a run lies wholly inside or outside range, so testing its start is
  // enough.
  std::size_t pos = 0;
  for (auto& r : runs_) {
    if (pos >= range.location && pos < range.end())
      for (auto& [k, v] : attributes)
        r.attributes[k] = v;
    pos += r.length;
  }
  normalize();
  changed();
}

void AttributedString::addAttribute(const std::string& name, const Value& value, Range range) {
  addAttributes(Attributes{{name, value}}, range);
}

void AttributedString::removeAttribute(std::string_view name, Range range) {
  range = checked(range, "removeAttribute");
  if (range.length == 0) return;
  splitAt(range.location);
  splitAt(range.end());
  std::size_t pos = 0;
  for (auto& r : runs_) {
    if (pos >= range.location && pos < range.end())
      if (auto it = r.attributes.find(name); it != r.attributes.end()) r.attributes.erase(it);
    pos += r.length;
  }
  normalize();
  changed();
}

void AttributedString::replaceCharacters(Range range, const String& text) {
  range = checked(range, "replaceCharacters");
  // New text takes the attributes of the first replaced unit; an insertion takes those of the unit
  // before it, or of the first unit when made at the start. They are copied because the edit
  // rewrites runs_.
  Attributes attrs;
  if (range.length > 0) {
    attrs = attributesAt(range.location);
  } else if (range.location > 0) {
    attrs = attributesAt(range.location - 1);
  } else if (length() > 0) {
    attrs = attributesAt(0);
  }
  AttributedString replacement(text, attrs);
  replaceCharacters(range, replacement);
}

void AttributedString::replaceCharacters(Range range, const AttributedString& text) {
  range = checked(range, "replaceCharacters");
  std::vector<Run> runs = text.runs_;  // text may be *this
  const std::size_t inserted = text.length();
  // The runs first: splitting them reads the length of the text before the change.
  spliceRuns(range, std::move(runs));
  // Until this line runs_ describes the new text while text_ is still the old one, so nothing that
  // needs both to agree may come in between.
  text_.replace(range.location, range.length, text.text_.units());
  normalize();
  textReplaced(range, inserted);
  changed();
}

void AttributedString::insert(const AttributedString& text, std::size_t index) {
  replaceCharacters(Range{index, 0}, text);
}

void AttributedString::append(const AttributedString& text) {
  replaceCharacters(Range{length(), 0}, text);
}

void AttributedString::deleteCharacters(Range range) {
  replaceCharacters(range, AttributedString());
}

// Takes over text and runs but not the other string's edit log, which describes steps this object
// did not go through.
void AttributedString::setAttributedString(const AttributedString& other) {
  if (&other == this) return;
  text_ = other.text_;
  runs_ = other.runs_;
  textReset();
  changed();
}

// Logs a step between two text versions: range counts in the old text, insertedLength in the new.
// Each entry starts at the version current before it. Once kKeptEdits entries are held, the oldest
// makes room.
void AttributedString::textReplaced(Range range, std::size_t insertedLength) {
  const std::uint64_t before = textVersion_;
  textVersion_ = nextTextVersion();
  if (edits_.size() == kKeptEdits) edits_.erase(edits_.begin());
  edits_.push_back(TextEdit{before, textVersion_, range, insertedLength});
}

void AttributedString::textReset() {
  textVersion_ = nextTextVersion();
  edits_.clear();
}

AttributedString AttributedString::substring(Range range) const {
  range = checked(range, "substring");
  AttributedString out;
  out.text_ = text_.substring(range.location, range.length);
  out.textReset();
  std::size_t pos = 0;
  for (auto& r : runs_) {
    // The overlap of this run with range: runs of 3 and 4 cut by {2, 3} give pieces of 1 and 2.
    std::size_t b = std::max(pos, range.location), e = std::min(pos + r.length, range.end());
    if (b < e) out.runs_.push_back({e - b, r.attributes});
    pos += r.length;
  }
  out.normalize();
  return out;
}

void AttributedString::enumerateAttribute(
    std::string_view name, Range range,
    const std::function<void(const Value&, Range, bool& stop)>& fn) const {
  range = checked(range, "enumerateAttribute");
  std::size_t i = range.location;
  while (i < range.end()) {
    Range eff;
    Value v = attributeAt(name, i, &eff);
    // Clipped because equal values can reach past range. The result still lies beyond i, so the
    // loop advances.
    std::size_t e = std::min(eff.end(), range.end());
    bool stop = false;
    fn(v, Range{i, e - i}, stop);
    if (stop) return;
    i = e;
  }
}

void AttributedString::enumerateAttributes(
    Range range, const std::function<void(const Attributes&, Range, bool& stop)>& fn) const {
  range = checked(range, "enumerateAttributes");
  std::size_t i = range.location;
  while (i < range.end()) {
    Range eff;
    // The reference points into runs_, so fn must not edit this string while using it.
    const Attributes& a = attributesAt(i, &eff);
    std::size_t e = std::min(eff.end(), range.end());
    bool stop = false;
    fn(a, Range{i, e - i}, stop);
    if (stop) return;
    i = e;
  }
}

// Twelve left-aligned stops, 28 apart, from 28 to 336.
ParagraphStyle ParagraphStyle::defaultStyle() {
  ParagraphStyle style;
  for (int i = 1; i <= 12; ++i)
    style.tabStops.push_back({28.0 * i, false});
  return style;
}

// fromValue reads these same keys back, so a change to either needs the other.
Value ParagraphStyle::toValue() const {
  Value::Array stops;
  for (const TabStop& stop : tabStops)
    stops.push_back(
        Value::dictionary({{"location", Value(stop.location)},
                           {"alignment", Value(stop.rightAligned ? "right" : "left")}}));
  return Value::dictionary({{"headIndent", Value(headIndent)},
                            {"firstLineHeadIndent", Value(firstLineHeadIndent)},
                            {"paragraphSpacing", Value(paragraphSpacing)},
                            {"tabStops", Value(std::move(stops))}});
}

// A value that is no dictionary gives the default style with its tab stops; in a dictionary, a
// missing number reads as 0.
ParagraphStyle ParagraphStyle::fromValue(const Value& value) {
  if (!value.isDictionary()) return defaultStyle();
  ParagraphStyle style;
  auto number = [&](const char* key) {
    const Value* v = value.find(key);
    return v ? v->realValue(static_cast<double>(v->integerValue(0))) : 0.0;
  };
  style.headIndent = number("headIndent");
  style.firstLineHeadIndent = number("firstLineHeadIndent");
  style.paragraphSpacing = number("paragraphSpacing");
  if (const Value* stops = value.find("tabStops"); stops && stops->isArray())
    for (const Value& stop : stops->arrayValue()) {
      const Value* at = stop.find("location");
      const Value* alignment = stop.find("alignment");
      // An alignment other than the string right reads as left.
      style.tabStops.push_back(
          {at ? at->realValue(static_cast<double>(at->integerValue(0))) : 0.0,
           alignment && alignment->isString() && alignment->stringValue() == "right"});
    }
  return style;
}

}  // namespace pf
