/*
 * Implements an editable, styled text view with undo and its own line layout. A typed edit first
 * asks shouldChangeTextInRange_replacementString, which lets the delegate refuse and records the
 * undo step from the still unchanged text; then storage_ changes, the selection is set, and
 * didChangeText resizes the view and tells the delegate and observers. That order matters, because
 * undo recording and selection clamping both read storage_. Geometry questions go through
 * modelLines, which keeps one cached layout and repairs it from the storage's list of recent edits
 * where it can.
 */
#include "pf/ui/TextView.h"

#include <algorithm>

#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Utf16.h"
#include "pf/Value.h"
#include "pf/ui/Font.h"
#include "pf/ui/LayoutManager.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/RtfReader.h"
#include "pf/ui/TextField.h"
#include "pf/ui/UndoManager.h"
#include "pf/ui/Window.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

TextView::TextView(Rect frame) : View(frame), storage_(make<AttributedString>()) {}

TextView::~TextView() = default;

Range TextView::clamped(Range range) const {
  const std::u16string& u = storage_->string().units();
  std::size_t start = std::min(range.location, u.size());
  std::size_t end = start + std::min(range.length, u.size() - start);
  if (splitsSurrogatePair(u, start)) --start;
  // A caret inside a surrogate pair moves before it and stays empty. In units a, high, low, b, {2,
  // 0} becomes {1, 0}, while {2, 1} becomes the whole pair, {1, 2}.
  if (range.length == 0) return Range{start, 0};
  if (splitsSurrogatePair(u, end)) ++end;
  return Range{start, end - start};
}

void TextView::setSelectedRange(Range range) {
  const Range next = clamped(range);
  if (next == selected_) return;
  selected_ = next;
  notifyChange(*this, Change::Selection);
  NotificationCenter::defaultCenter().post(
      Notification::make(DidChangeSelectionNotification, Value(Ref<Object>(this))));
}

void TextView::setTypingAttributes(const AttributedString::Attributes& attributes) {
  typing_ = attributes;
}

// Replaces the whole text without asking the delegate, recording undo or posting the selection
// notification; the caret goes to the end, and the marked range is dropped because it counted in
// the old text.
void TextView::setString(const String& text) {
  storage_->setAttributedString(AttributedString(text, typing_));
  selected_ = Range{storage_->length(), 0};
  marked_ = Range{};
  notifyChange(*this, Change::Text);
}

// A true answer commits the caller: the undo step may already be registered, so the change must
// follow at once with the same range and replacement. No answer from the delegate counts as
// consent.
bool TextView::shouldChangeTextInRange_replacementString(Range range, const String& replacement) {
  if (!editable_) return false;
  Ref<Object> keep = delegate_.lock();
  if (auto* d = dynamic_cast<TextViewDelegate*>(keep.get()))
    if (auto answer =
            d->textView_shouldChangeTextInRange_replacementString(*this, range, replacement);
        answer && !*answer)
      return false;
  // Copies the text about to go, so it has to run before storage_ changes.
  registerUndoForChange(clamped(range), replacement);
  return true;
}

void TextView::replaceCharactersInRange_withString(Range range, const String& text) {
  storage_->replaceCharacters(range, text);
  setSelectedRange(clamped(selected_));
  notifyChange(*this, Change::Text);
}

void TextView::replaceCharactersInRange_withRTF(Range range, std::string_view rtf) {
  Ref<Font> font;
  if (auto it = typing_.find(FontAttributeName); it != typing_.end())
    font = it->second.objectAs<Font>();
  if (!font) font = Font::userFontOfSize(0);
  Ref<AttributedString> text = AttributedStringFromRtf(rtf, font);
  storage_->replaceCharacters(range, *text);
  setSelectedRange(clamped(selected_));
  notifyChange(*this, Change::Text);
}

void TextView::didChangeText() {
  Ref<TextView> keep(this);
  if (verticallyResizable_) sizeToFit();
  auto n = Notification::make(TextDidChangeNotification, Value(Ref<Object>(this)));
  Ref<Object> d = delegate_.lock();
  if (auto* td = dynamic_cast<TextViewDelegate*>(d.get())) td->textDidChange(*n);
  NotificationCenter::defaultCenter().post(n);
}

void TextView::insertText(const String& text) {
  StUndoStep typing(*this, true);
  // Text still being composed is replaced as a whole; the selection counts only when there is
  // none.
  const Range range = hasMarkedText() ? marked_ : selected_;
  if (!shouldChangeTextInRange_replacementString(range, text)) return;
  Ref<TextView> keep(this);
  marked_ = Range{};
  storage_->replaceCharacters(range, AttributedString(text, typing_));
  // Clamped against storage_, so it must come after the replacement: "ab" typed over {3, 2} leaves
  // the caret at 5.
  setSelectedRange(Range{range.location + text.length(), 0});
  notifyChange(*this, Change::Text);
  didChangeText();
}

void TextView::setMarkedText(const String& text) {
  const Range range = hasMarkedText() ? marked_ : selected_;
  if (!shouldChangeTextInRange_replacementString(range, text)) return;
  Ref<TextView> keep(this);
  storage_->replaceCharacters(range, AttributedString(text, typing_));
  // The next call replaces this range: "k" at 4 marks {4, 1}, then "ka" replaces that and marks
  // {4, 2}.
  marked_ = Range{range.location, text.length()};
  setSelectedRange(Range{marked_.end(), 0});
  notifyChange(*this, Change::Text);
  didChangeText();
}

namespace {

// Sets one attribute over the selection, or in the typing attributes without one; a null
// value removes it.
void setTextViewStyle(TextView& view, AttributedString::Attributes& typing, const char* name,
                      const Value& value) {
  // typing refers to the view's own typing_. Without a selection only that changes, so the style
  // shows in text typed later and no change is announced.
  const Range range = view.selectedRange();
  if (range.length == 0) {
    if (value.isNull())
      typing.erase(name);
    else
      typing[name] = value;
    return;
  }
  if (value.isNull())
    view.textStorage().removeAttribute(name, range);
  else
    view.textStorage().addAttribute(name, value, range);
  view.didChangeText();
}

// The attribute where the style actions read it: the selection's first character, or the
// typing attributes without a selection.
long textViewStyleAt(const TextView& view, const AttributedString::Attributes& typing,
                     const char* name) {
  const Range range = view.selectedRange();
  if (range.length == 0) {
    auto it = typing.find(name);
    return it == typing.end() ? 0 : static_cast<long>(it->second.integerValue(0));
  }
  return static_cast<long>(view.textStorage().attributeAt(name, range.location).integerValue(0));
}

}  // namespace

void TextView::underline(Object*) {
  // The first selected character decides for all: if it is plain, the whole selection is
  // underlined, even parts that already are.
  const bool on = textViewStyleAt(*this, typing_, UnderlineStyleAttributeName) != 0;
  setTextViewStyle(*this, typing_, UnderlineStyleAttributeName, on ? Value() : Value(1));
}

void TextView::superscript(Object*) {
  // Levels count from the baseline: subscript text at -1 goes to 0, and 0 removes the attribute
  // instead of storing it. A second call on plain text goes from 1 to 2.
  const long level = textViewStyleAt(*this, typing_, SuperscriptAttributeName) + 1;
  setTextViewStyle(*this, typing_, SuperscriptAttributeName, level ? Value(level) : Value());
}

void TextView::subscript(Object*) {
  const long level = textViewStyleAt(*this, typing_, SuperscriptAttributeName) - 1;
  setTextViewStyle(*this, typing_, SuperscriptAttributeName, level ? Value(level) : Value());
}

void TextView::unscript(Object*) {
  setTextViewStyle(*this, typing_, SuperscriptAttributeName, Value());
}

// --- undo

// What one typing step undoes: the text now in [start, start + length) was typed over
// replaced.
struct TextView::TypingUndo {
  std::size_t start = 0;
  std::size_t length = 0;
  AttributedString replaced;
};

// Sets the undo mode for one scope and keeps the former one, which the destructor puts back; steps
// can therefore nest.
TextView::StUndoStep::StUndoStep(TextView& view, bool typing, String actionName)
    : view_(view), typing_(view.undoTyping_), name_(view.undoActionName_) {
  view.undoTyping_ = typing;
  view.undoActionName_ = std::move(actionName);
}

TextView::StUndoStep::~StUndoStep() {
  view_.undoTyping_ = typing_;
  view_.undoActionName_ = std::move(name_);
}

void TextView::setAllowsUndo(bool allows) {
  allowsUndo_ = allows;
  if (!allows) breakUndoCoalescing();
}

UndoManager* TextView::undoManager() const {
  Ref<Object> d = delegate_.lock();
  if (auto* td = dynamic_cast<TextViewDelegate*>(d.get()))
    if (UndoManager* own = td->undoManagerForTextView(const_cast<TextView&>(*this))) return own;
  Window* w = window();
  return w ? w->undoManager() : nullptr;
}

void TextView::breakUndoCoalescing() {
  // Lets go of the view's share only. The registered action holds its own, so the step can still
  // be undone but no longer grows.
  typingUndo_.reset();
  typingUndoId_ = 0;
}

bool TextView::isCoalescingUndo() const {
  if (!typingUndo_) return false;
  UndoManager* manager = undoManager();
  // Once another action is newer, growing this step would mix up the order of undoing, so the next
  // edit begins a new one.
  return manager && manager->isNewestUndoAction(typingUndoId_);
}

// Needs a clamped range and the text as it was before the change. Typing grows the open step where
// it can; everything else gets a step of its own.
void TextView::registerUndoForChange(Range range, const String& replacement) {
  if (!allowsUndo_) return;
  UndoManager* manager = undoManager();
  if (!manager || !manager->isUndoRegistrationEnabled()) return;
  // Weak, so a registered action does not keep the view alive and does nothing once it is gone.
  Weak<TextView> self(this);
  if (undoTyping_ && !manager->isUndoing() && !manager->isRedoing()) {
    const std::size_t end = range.location + range.length;
    if (isCoalescingUndo()) {
      TypingUndo& t = *typingUndo_;
      // Both tests below include the edges: a letter typed at typedEnd or a deletion ending at
      // t.start joins the step, while a change elsewhere starts another.
      const std::size_t typedEnd = t.start + t.length;
      // A change that touches what was typed joins it: the text it takes beyond the typed
      // part is original text, which the step must give back too.
      if (range.location <= typedEnd && end >= t.start) {
        AttributedString replaced;
        if (range.location < t.start)
          replaced.append(storage_->substring(Range{range.location, t.start - range.location}));
        replaced.append(t.replaced);
        if (end > typedEnd) replaced.append(storage_->substring(Range{typedEnd, end - typedEnd}));
        const std::size_t start = std::min(t.start, range.location);
        // The typed part and the change taken as one stretch. With typed units [5, 8), deleting
        // {3, 4} gives start 3, covered 5 and length 5 - 4 + 0 = 1: one typed unit is left, and
        // undo puts the original units 3 and 4 back as well.
        const std::size_t covered = std::max(typedEnd, end) - start;
        t.start = start;
        t.length = covered - range.length + replacement.length();
        t.replaced = std::move(replaced);
        return;
      }
    }
    // Shared with the action below, so growing the struct changes what that action will restore,
    // without another registration.
    auto typing = std::make_shared<TypingUndo>();
    typing->start = range.location;
    typing->length = replacement.length();
    typing->replaced = storage_->substring(range);
    typingUndo_ = typing;
    typingUndoId_ = manager->registerUndoWithTarget(this, [self, typing] {
      if (Ref<TextView> view = self.lock())
        view->replaceForUndo(Range{typing->start, typing->length}, typing->replaced);
    });
    manager->setActionName(String(std::u16string(kTypingActionName)));
    return;
  }
  breakUndoCoalescing();
  const Range changed{range.location, replacement.length()};
  AttributedString replaced = storage_->substring(range);
  (void)manager->registerUndoWithTarget(this, [self, changed, replaced] {
    if (Ref<TextView> view = self.lock()) view->replaceForUndo(changed, replaced);
  });
  // Undoing and redoing keep the name of the step they replay.
  if (!manager->isUndoing() && !manager->isRedoing()) manager->setActionName(undoActionName_);
}

void TextView::replaceForUndo(Range range, const AttributedString& text) {
  breakUndoCoalescing();
  const Range at = clamped(range);
  StUndoStep step(*this, false);
  // Takes the same road as other edits, so the reverse change is registered too and the delegate
  // may still refuse.
  if (!shouldChangeTextInRange_replacementString(at, text.string())) return;
  Ref<TextView> keep(this);
  storage_->replaceCharacters(at, text);
  setSelectedRange(Range{at.location, text.length()});
  notifyChange(*this, Change::Text);
  didChangeTextForUndo();
}

// One font measures every line: the first character's, else the typing font, else the user font at
// 12 points. Other fonts in the text do not affect the layout.
Ref<Font> TextView::layoutFont() const {
  Ref<Font> font;
  if (storage_->length() > 0) font = storage_->attributeAt(FontAttributeName, 0).objectAs<Font>();
  if (!font) {
    auto it = typing_.find(FontAttributeName);
    if (it != typing_.end()) font = it->second.objectAs<Font>();
  }
  if (!font) font = Font::userFontOfSize(12);
  return font;
}

namespace {

// The line of the view's own layout that starts at start (a paragraph's start or a break
// inside one): greedy breaking after spaces, a word wider than the room on a line of its
// own, the paragraph's break on its last line. Answers the line's end and whether another
// line follows (after a break, also at the end of the text).
std::pair<std::size_t, bool> textViewLineFrom(const std::u16string& u, std::size_t start,
                                              const Font* font, double room) {
  double x = 0;
  std::size_t i = start;
  while (i < u.size() && ui_detail::lineBreakAt(u, i) == 0) {
    std::size_t wordEnd = i;
    while (wordEnd < u.size() && ui_detail::lineBreakAt(u, wordEnd) == 0 && u[wordEnd] != u' ')
      ++wordEnd;
    if (wordEnd < u.size() && u[wordEnd] == u' ') ++wordEnd;
    const double w = font ? font->widthOfString(String(u.substr(i, wordEnd - i))) : 0;
    // The x > 0 test lets the first word stay however wide it is; otherwise a line could end where
    // it starts and the layout would never finish. With room 50, words of 30 and 30 break before
    // the second.
    if (x > 0 && x + w > room) return {i, true};
    x += w;
    i = wordEnd;
  }
  // A break at the very end still promises another line: an "a" followed by a line feed lays out
  // as {0, 2} and {2, 0}.
  if (i < u.size()) return {i + ui_detail::lineBreakAt(u, i), true};
  // Empty text ends here at once, giving one empty line, so a finished layout has at least one
  // line.
  return {u.size(), false};
}

}  // namespace

double TextView::layoutRoom() const {
  // Inset and padding count on both sides: width 100, inset 2 and padding 5 leave 86. The floor of
  // 1 covers a view too narrow for them.
  return std::max(1.0, frame().width() - 2 * (linePadding_ + inset_.width));
}

std::vector<TextView::ModelLine> TextView::layOutAll(const Font* font, double room) const {
  std::vector<ModelLine> lines;
  const std::u16string& u = storage_->string().units();
  std::size_t start = 0;
  while (true) {
    const auto [end, more] = textViewLineFrom(u, start, font, room);
    lines.push_back(ModelLine{Range{start, end - start}});
    if (!more) break;
    start = end;
  }
  return lines;
}

// Repairs layout_ for the edits made since it was kept, or answers false, with the lines
// untouched, when the recorded edits do not lead from its version to the current one. Font and
// room must be the ones it was made with.
bool TextView::updateLayout(const Font* font, double room) const {
  const std::vector<AttributedString::TextEdit>& edits = storage_->recentEdits();
  auto next = std::find_if(edits.begin(), edits.end(), [&](const AttributedString::TextEdit& e) {
    return e.before == layout_.textVersion;
  });
  if (next == edits.end()) return false;
  // The edits since the kept layout, in order; their ranges count in the text as each found it.
  std::vector<AttributedString::TextEdit> pending;
  for (std::uint64_t at = layout_.textVersion; next != edits.end() && next->before == at; ++next) {
    pending.push_back(*next);
    at = next->after;
  }
  if (pending.empty() || pending.back().after != storage_->textVersion()) return false;
  // Where the text before and after the edits differs: [from, oldEnd) of the old text
  // became [from, newEnd) of the new one.
  std::size_t from = pending.front().replaced.location;
  std::size_t oldEnd = pending.front().replaced.end();
  std::size_t newEnd = from + pending.front().insertedLength;
  // Example: inserting one unit at 5 and one at 6 gives from 5, oldEnd 5, newEnd 7. Deleting [3,
  // 9) then moves from to 3, widens oldEnd to 7 and newEnd to 9, and leaves newEnd at 9 - 6 = 3,
  // so delta is -4.
  for (std::size_t k = 1; k < pending.size(); ++k) {
    const AttributedString::TextEdit& e = pending[k];
    // Units of the changed stretch in the current text, widened to take this edit in.
    const std::size_t a = e.replaced.location, b = e.replaced.end();
    // Before the stretch the texts agree unit for unit, after it with the shift.
    if (a < from) from = a;
    if (b > newEnd) {
      oldEnd += b - newEnd;
      newEnd = b;
    }
    newEnd = newEnd - (b - a) + e.insertedLength;
  }
  const std::ptrdiff_t delta = std::ptrdiff_t(newEnd) - std::ptrdiff_t(oldEnd);
  std::vector<ModelLine>& lines = layout_.lines;
  // The line that holds the change, and the one before it: a change at the start of a
  // line can let its first word move up.
  std::size_t k = 0;
  {
    auto it =
        std::upper_bound(lines.begin(), lines.end(), from,
                         [](std::size_t at, const ModelLine& l) { return at < l.units.location; });
    k = it == lines.begin() ? 0 : std::size_t(it - lines.begin()) - 1;
  }
  const std::size_t first = k > 0 ? k - 1 : 0;
  const std::u16string& u = storage_->string().units();
  std::vector<ModelLine> fresh;
  // This start lies at or before from, where old and new text agree, so it is valid in both.
  std::size_t start = lines[first].units.location;
  std::size_t old = first + 1;  // the first old line not yet passed
  // Stays at the end if no old line can be taken up again; then all lines from first on are
  // replaced.
  std::size_t resumeAt = lines.size();
  while (true) {
    const auto [end, more] = textViewLineFrom(u, start, font, room);
    fresh.push_back(ModelLine{Range{start, end - start}});
    if (!more) break;
    start = end;
    // Past the change, a line that starts where an old line started (shifted) lays out as
    // that one did, and so do all after it.
    if (start >= newEnd) {
      const std::ptrdiff_t oldStart = std::ptrdiff_t(start) - delta;
      while (old < lines.size() && std::ptrdiff_t(lines[old].units.location) < oldStart)
        ++old;
      if (old < lines.size() && std::ptrdiff_t(lines[old].units.location) == oldStart &&
          std::size_t(oldStart) >= oldEnd) {
        resumeAt = old;
        break;
      }
    }
  }
  // The fresh lines take the place of [first, resumeAt); the lines after it only shift, in
  // place, so a key costs what its lines cost.
  for (std::size_t i = resumeAt; i < lines.size(); ++i)
    lines[i].units.location = std::size_t(std::ptrdiff_t(lines[i].units.location) + delta);
  const std::size_t replacedEnd = std::min(resumeAt, lines.size());
  // Overwrites as many slots as both sides have, then inserts or erases the rest: 3 fresh lines
  // for 2 old ones copy two and insert one. The shift comes earlier because resumeAt counts in the
  // list before this.
  const std::size_t reused = std::min(replacedEnd - first, fresh.size());
  std::copy(fresh.begin(), fresh.begin() + std::ptrdiff_t(reused),
            lines.begin() + std::ptrdiff_t(first));
  if (reused < fresh.size())
    lines.insert(lines.begin() + std::ptrdiff_t(first + reused),
                 fresh.begin() + std::ptrdiff_t(reused), fresh.end());
  else
    lines.erase(lines.begin() + std::ptrdiff_t(first + reused),
                lines.begin() + std::ptrdiff_t(replacedEnd));
  return true;
}

// Callers get a reference into layout_; a later call that finds the text, font or room changed
// rewrites the list under it.
const std::vector<TextView::ModelLine>& TextView::modelLines() const {
  const Ref<Font> font = layoutFont();
  const double room = layoutRoom();
  const bool sameSetting = layout_.valid && layout_.room == room &&
                           layout_.fontFamily == (font ? font->familyName() : std::string()) &&
                           layout_.fontSize == (font ? font->pointSize() : 0) &&
                           layout_.fontTraits == (font ? font->traits() : 0u);
  if (sameSetting && layout_.textVersion == storage_->textVersion()) return layout_.lines;
  // Old lines are reusable only if font and room are the same, since both decide where lines
  // break.
  if (!sameSetting || !updateLayout(font.get(), room)) layout_.lines = layOutAll(font.get(), room);
  layout_.valid = true;
  layout_.textVersion = storage_->textVersion();
  layout_.fontFamily = font ? font->familyName() : std::string();
  layout_.fontSize = font ? font->pointSize() : 0;
  layout_.fontTraits = font ? font->traits() : 0u;
  layout_.room = room;
  return layout_.lines;
}

std::vector<Range> TextView::layoutLineRanges() const {
  std::vector<Range> out;
  for (const ModelLine& l : modelLines())
    out.push_back(l.units);
  return out;
}

// Lays out from scratch, neither reading nor writing layout_, so its answer can be held against
// the incremental one; the cost grows with the whole text.
std::vector<Range> TextView::fullLayoutLineRanges() const {
  const Ref<Font> font = layoutFont();
  std::vector<Range> out;
  for (const ModelLine& l : layOutAll(font.get(), layoutRoom()))
    out.push_back(l.units);
  return out;
}

double TextView::usedHeight() const {
  const Ref<Font> font = layoutFont();
  const double lineHeight = font ? font->defaultLineHeight() : 15;
  // Empty text still has one line. Three lines of 15 with a vertical inset of 2 give 49.
  return double(modelLines().size()) * lineHeight + 2 * inset_.height;
}

std::size_t TextView::modelCharacterIndexAt(Point point) const {
  const Ref<Font> font = layoutFont();
  const double lineHeight = font ? font->defaultLineHeight() : 15;
  const std::vector<ModelLine>& lines = modelLines();
  const double top = inset_.height;
  const long n = long(lines.size());
  const long row = std::clamp(long((point.y - top) / std::max(1.0, lineHeight)), 0L, n - 1);
  const ModelLine& line = lines[std::size_t(row)];
  const std::u16string& u = storage_->string().units();
  // The last place on a line is before its break.
  const std::size_t last =
      line.units.end() - ui_detail::lineBreakBefore(u, line.units.end(), line.units.location);
  double x = inset_.width + linePadding_;
  for (std::size_t i = line.units.location; i < last;) {
    std::size_t next = i + 1;
    if (next < u.size() && splitsSurrogatePair(u, next)) ++next;
    const double w = font ? font->widthOfString(String(u.substr(i, next - i))) : 0;
    if (point.x < x + w / 2) return i;
    x += w;
    i = next;
  }
  return last;
}

LayoutManager& TextView::layoutManager() const {
  // Made on first use; a null manager set by replaceLayoutManager therefore gives way to a new one
  // here.
  if (!layoutManager_) {
    layoutManager_ = make<LayoutManager>();
    layoutManager_->setTextView(const_cast<TextView*>(this));
  }
  return *layoutManager_;
}

void TextView::replaceLayoutManager(Ref<LayoutManager> manager) {
  if (layoutManager_) layoutManager_->setTextView(nullptr);
  layoutManager_ = std::move(manager);
  if (layoutManager_) layoutManager_->setTextView(this);
  notifyChange(*this, Change::NeedsDisplay);
}

Rect TextView::modelLineFragmentRect(std::size_t index) const {
  const Ref<Font> font = layoutFont();
  const double lineHeight = font ? font->defaultLineHeight() : 15;
  const std::vector<ModelLine>& lines = modelLines();
  std::size_t row = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].units.location <= index) row = i;
  return Rect(0, double(row) * lineHeight, std::max(0.0, frame().width() - 2 * inset_.width),
              lineHeight);
}

Rect TextView::modelGlyphRect(std::size_t index) const {
  const Rect caret = modelInsertionPointRect(index);
  const std::u16string& u = storage_->string().units();
  double width = 0;
  if (index < u.size()) {
    std::size_t next = index + 1;
    if (next < u.size() && splitsSurrogatePair(u, next)) ++next;
    const Ref<Font> font = layoutFont();
    width = font ? font->widthOfString(String(u.substr(index, next - index))) : 0;
  }
  // Takes the insets off the caret's place, as modelLineFragmentRect leaves them out too; the line
  // padding stays in x. Past the end the width is 0.
  return Rect(caret.minX() - inset_.width, caret.minY() - inset_.height, width, caret.height());
}

Rect TextView::modelInsertionPointRect(std::size_t index) const {
  const Ref<Font> font = layoutFont();
  const double lineHeight = font ? font->defaultLineHeight() : 15;
  const std::vector<ModelLine>& lines = modelLines();
  const std::u16string& u = storage_->string().units();
  std::size_t row = 0;
  // The last line starting at or before index wins, so an index at a line start belongs to that
  // line, not to the end of the one before.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].units.location <= index) row = i;
  const Range line = lines[row].units;
  // Cannot wrap: the chosen line starts at or before both index and the end of the text.
  const std::size_t upto = std::min(index, u.size()) - line.location;
  const double x = font ? font->widthOfString(String(u.substr(line.location, upto))) : 0;
  return Rect(inset_.width + linePadding_ + x, inset_.height + double(row) * lineHeight, 1,
              lineHeight);
}

// --- a person's editing

void TextView::selectEdited(Range range) {
  setSelectedRange(range);
  // Typing goes on in the style of the text before the insertion point.
  if (storage_->length() > 0) {
    // At the start of the text there is nothing before, so the first character lends its style.
    const std::size_t at = selected_.location > 0 ? selected_.location - 1 : 0;
    typing_ = storage_->attributesAt(at);
  }
}

bool TextView::replaceEdited(Range range, const String& text) {
  StUndoStep typing(*this, true);
  const Range at = clamped(range);
  if (!shouldChangeTextInRange_replacementString(at, text)) return false;
  Ref<TextView> keep(this);
  storage_->replaceCharacters(at, AttributedString(text, typing_));
  setSelectedRange(Range{at.location + text.length(), 0});
  notifyChange(*this, Change::Text);
  didChangeText();
  return true;
}

void TextView::keyDown(const Event& e) {
  if (!isSelectable()) {
    View::keyDown(e);
    return;
  }
  Ref<TextView> keep(this);
  // While text is being composed, Return only accepts it; it neither breaks the line nor ends
  // field editing.
  if (hasMarkedText() && (e.keyCode == 36 || e.keyCode == 76)) {
    unmarkText();
    return;
  }
  if (editingKeyDown(e)) return;
  const bool command = (e.modifierFlags & (CommandKeyMask | ControlKeyMask)) != 0;
  if (!command && fieldEditor_) {
    const bool backtab =
        e.characters == u"\u0019" || (e.keyCode == 48 && (e.modifierFlags & ShiftKeyMask) != 0);
    if (backtab || e.keyCode == 48 || e.keyCode == 36 || e.keyCode == 76) {
      endFieldEditing(backtab           ? TextField::BacktabTextMovement
                      : e.keyCode == 48 ? TextField::TabTextMovement
                                        : TextField::ReturnTextMovement);
      return;
    }
  }
  if (!command && editable_) {
    if (e.keyCode == 36 || e.keyCode == 76) {
      insertText(String(u"\n"));
      return;
    }
    // A tab is below 0x20, so it is not typed here; with nothing left to insert, the event goes on
    // to View.
    std::u16string typed;
    for (char16_t c : e.characters)
      if (c >= 0x20 && c != 0x7F && !(c >= 0xF700 && c <= 0xF8FF)) typed += c;
    if (!typed.empty()) {
      insertText(String(typed));
      return;
    }
  }
  View::keyDown(e);
}

void TextView::endFieldEditing(int movement) {
  Ref<TextView> keep(this);
  auto n = Notification::make(
      TextDidEndEditingNotification, Value(Ref<Object>(this)),
      Value::dictionary({{TextField::TextMovementKey, Value(static_cast<long long>(movement))}}));
  Ref<Object> d = delegate_.lock();
  if (auto* td = dynamic_cast<TextViewDelegate*>(d.get())) td->textDidEndEditing(*n);
  NotificationCenter::defaultCenter().post(n);
}

void TextView::mouseDown(const Event& e) {
  if (!isSelectable()) {
    View::mouseDown(e);
    return;
  }
  editingMouseDown(e);
}

void TextView::mouseDragged(const Event& e) {
  if (!isSelectable()) {
    View::mouseDragged(e);
    return;
  }
  editingMouseDragged(e);
}

void TextView::selectAll(Object*) {
  editingSelectAll();
}

void TextView::copy(Object*) {
  editingCopy();
}

void TextView::cut(Object*) {
  editingCut();
}

void TextView::paste(Object*) {
  editingPaste();
}

const MethodTable& TextView::classMethods() {
  static const auto t = MethodTable::of<TextView>(View::classMethods())
                            .action("selectAll:", &TextView::selectAll)
                            .action("copy:", &TextView::copy)
                            .action("cut:", &TextView::cut)
                            .action("paste:", &TextView::paste);
  return t;
}

const MethodTable& TextView::methods() const {
  return classMethods();
}

void TextView::sizeToFit() {
  if (!verticallyResizable_) return;
  // Only the height changes, so the line breaks it was computed from stay valid.
  setFrameSize(Size{frame().width(), usedHeight()});
}

}  // namespace pf
