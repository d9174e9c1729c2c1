/*
 * Keeps the glyphs made for a text view's storage and makes them again when a query finds the text
 * changed. ensureGlyphs() runs the generator, which writes back through the insert and attribute
 * methods into three parallel arrays of glyphs, character indexes and null flags. Rectangles come
 * from the current Drawing if a DrawingScope is active and has geometry, otherwise from the text
 * view's model. With no view, the text and those rectangles are empty.
 */
#include "pf/ui/LayoutManager.h"

#include <algorithm>

#include "pf/ui/AttributedString.h"
#include "pf/ui/TextView.h"

namespace pf {

LayoutManager::LayoutManager()
    : generator_(make<GlyphGenerator>()), empty_(make<AttributedString>()) {}

LayoutManager::~LayoutManager() = default;

void LayoutManager::setTextView(TextView* view) {
  textView_ = Weak<TextView>(view);
  madeFrom_ = nullptr;
}

void LayoutManager::setGlyphGenerator(Ref<GlyphGenerator> generator) {
  generator_ = generator ? std::move(generator) : make<GlyphGenerator>();
  // The text's version does not change with the generator, so the cached glyphs have to be marked
  // stale by hand.
  madeFrom_ = nullptr;
}

const AttributedString& LayoutManager::attributedString() const {
  if (TextView* view = textView()) return view->textStorage();
  // attributedString() returns a reference, so a lasting empty text stands in when there is no
  // view.
  return *empty_;
}

void LayoutManager::insertGlyphs_length_forStartingGlyphAtIndex_characterIndex(
    const Glyph* glyphs, std::size_t length, std::size_t glyphIndex, std::size_t characterIndex) {
  // A position past the end appends. All three arrays get the same insertion, which keeps one
  // index meaning the same glyph in each.
  const std::size_t at = std::min(glyphIndex, glyphs_.size());
  const auto offset = std::ptrdiff_t(at);
  glyphs_.insert(glyphs_.begin() + offset, glyphs, glyphs + length);
  nullGlyphs_.insert(nullGlyphs_.begin() + offset, length, 0);
  std::vector<std::size_t> characters(length);
  for (std::size_t k = 0; k < length; ++k)
    characters[k] = characterIndex + k;
  characters_.insert(characters_.begin() + offset, characters.begin(), characters.end());
}

void LayoutManager::setIntAttribute_value_forGlyphAtIndex(int attribute, int value,
                                                          std::size_t glyphIndex) {
  // Other attributes and indexes without a glyph are ignored.
  if (attribute == kGlyphAttributeNull && glyphIndex < nullGlyphs_.size())
    nullGlyphs_[glyphIndex] = value != 0;
}

void LayoutManager::ensureGlyphs() const {
  const AttributedString& text = attributedString();
  // generating_ stops recursion: a generator that queries this object during its run sees the
  // glyphs inserted so far. Both the text's address and its version are compared, since two texts
  // can share a version number.
  if (generating_ || (madeFrom_ == &text && madeAt_ == text.changeVersion())) return;
  generating_ = true;
  glyphs_.clear();
  characters_.clear();
  nullGlyphs_.clear();
  std::size_t glyph = 0, character = 0;
  // The arrays are a cache filled from const queries, while the generator needs a storage it can
  // write to.
  auto& self = const_cast<LayoutManager&>(*this);
  generator_->generateGlyphsForGlyphStorage_desiredNumberOfCharacters_glyphIndex_characterIndex(
      self, text.length(), &glyph, &character);
  generating_ = false;
  madeFrom_ = &text;
  madeAt_ = text.changeVersion();
}

std::size_t LayoutManager::numberOfGlyphs() const {
  ensureGlyphs();
  return glyphs_.size();
}

Glyph LayoutManager::glyphAtIndex(std::size_t glyphIndex) const {
  ensureGlyphs();
  return glyphIndex < glyphs_.size() ? glyphs_[glyphIndex] : 0;
}

std::size_t LayoutManager::characterIndexForGlyphAtIndex(std::size_t glyphIndex) const {
  ensureGlyphs();
  if (glyphIndex < characters_.size()) return characters_[glyphIndex];
  // An index at or past the end maps to the end of the text, so the end of a glyph range converts
  // too.
  return attributedString().length();
}

int LayoutManager::intAttribute_forGlyphAtIndex(int attribute, std::size_t glyphIndex) const {
  ensureGlyphs();
  if (attribute != kGlyphAttributeNull || glyphIndex >= nullGlyphs_.size()) return 0;
  return nullGlyphs_[glyphIndex];
}

String LayoutManager::shownString() const {
  ensureGlyphs();
  const AttributedString& text = attributedString();
  // Replaced glyphs can be shown as a string only if glyph k stands for character k and fits one
  // UTF-16 unit. If "abc" generates three U+2022 glyphs, three bullets are returned; if it
  // generates two glyphs, "abc" is.
  bool oneToOne = glyphs_.size() == text.length();
  for (std::size_t k = 0; oneToOne && k < characters_.size(); ++k)
    oneToOne = characters_[k] == k && glyphs_[k] <= 0xFFFF;
  if (!oneToOne) return text.string();
  std::u16string units(glyphs_.size(), u'\0');
  std::transform(glyphs_.begin(), glyphs_.end(), units.begin(),
                 [](Glyph g) { return static_cast<char16_t>(g); });
  return String(std::move(units));
}

Rect LayoutManager::boundingRectForGlyphRange_inTextContainer(Range glyphRange) const {
  if (glyphRange.length == 0) return Rect();
  const TextView* view = textView();
  auto glyphRect = [&](std::size_t g) {
    if (drawing_ && drawing_->geometry) return drawing_->geometry->glyphRect(g);
    // The drawing's geometry is asked by glyph index, but the view's model works by character
    // index, hence the conversion.
    return view ? view->modelGlyphRect(characterIndexForGlyphAtIndex(g)) : Rect();
  };
  Rect r = glyphRect(glyphRange.location);
  for (std::size_t g = glyphRange.location + 1; g < glyphRange.end(); ++g) {
    const Rect next = glyphRect(g);
    // Grows the rectangle to the union of both, so a range over several lines also covers the
    // space between its glyphs.
    const double x0 = std::min(r.minX(), next.minX()), y0 = std::min(r.minY(), next.minY());
    const double x1 = std::max(r.maxX(), next.maxX()), y1 = std::max(r.maxY(), next.maxY());
    r = Rect(x0, y0, x1 - x0, y1 - y0);
  }
  return r;
}

Rect LayoutManager::lineFragmentRectForGlyphAtIndex(std::size_t glyphIndex) const {
  if (drawing_ && drawing_->geometry) return drawing_->geometry->lineFragmentRect(glyphIndex);
  const TextView* view = textView();
  return view ? view->modelLineFragmentRect(characterIndexForGlyphAtIndex(glyphIndex)) : Rect();
}

double LayoutManager::textContainerWidth() const {
  const TextView* view = textView();
  // The inset counts on both sides: a frame 100 wide with an inset of 5 leaves 90. A frame
  // narrower than its insets gives 0.
  return view ? std::max(0.0, view->frame().width() - 2 * view->textContainerInset().width) : 0;
}

double LayoutManager::lineFragmentPadding() const {
  const TextView* view = textView();
  return view ? view->containerLineFragmentPadding() : TextView::lineFragmentPadding();
}

LayoutManager::DrawingScope::DrawingScope(LayoutManager& manager, const Drawing& drawing)
    : manager_(manager), previous_(manager.drawing_) {
  manager_.drawing_ = &drawing;
}

LayoutManager::DrawingScope::~DrawingScope() {
  manager_.drawing_ = previous_;
}

GraphicsContext* LayoutManager::currentContext() const {
  // Null outside a DrawingScope.
  return drawing_ ? &drawing_->context : nullptr;
}

void LayoutManager::drawGlyphsForGlyphRange_atPoint(Range glyphRange, Point origin) {
  // Outside a scope, or when the drawing has no callback, the call has no effect.
  if (drawing_ && drawing_->drawGlyphs) drawing_->drawGlyphs(glyphRange, origin);
}

}  // namespace pf
