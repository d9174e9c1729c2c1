/*
 * Keeps a list of byte copies whose layout is known only to two functions given at construction,
 * one for the size and one for the text. Adding, inserting and replacing go through copyOf, and
 * the descriptions go through pointerAtIndex, so null elements and bad indexes are treated in one
 * place each.
 */
#include "app/core/Window/OZPointerArray.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "pf/ui/Geometry.h"
#include "pf/ui/Range.h"

namespace {

std::size_t rectElementSize(const void*) {
  return sizeof(pf::Rect);
}

std::size_t rangeElementSize(const void*) {
  return sizeof(pf::Range);
}

std::string rectElementDescription(const void* element) {
  const auto* r = static_cast<const pf::Rect*>(element);
  char text[160];
  // %g keeps six significant digits, so 1234567 reads 1.23457e+06: text for people, not for
  // reading back.
  std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", r->origin.x, r->origin.y, r->size.width,
                r->size.height);
  return text;
}

std::string rangeElementDescription(const void* element) {
  const auto* r = static_cast<const pf::Range*>(element);
  return "(" + std::to_string(r->location) + ", " + std::to_string(r->length) + ")";
}

}  // namespace

static_assert(sizeof(pf::Rect) == 32 && sizeof(pf::Range) == 16);

pf::Ref<OZPointerArray> OZPointerArray::rectPointerArray() {
  return pf::make<OZPointerArray>(&rectElementSize, &rectElementDescription);
}

pf::Ref<OZPointerArray> OZPointerArray::rangePointerArray() {
  return pf::make<OZPointerArray>(&rangeElementSize, &rangeElementDescription);
}

OZPointerArray::OZPointerArray(SizeFunction size, DescriptionFunction describe)
    : m_size(size), m_description(describe) {}

// Copies bytes and runs no constructor, so an element must be a plain structure; a pointer inside
// it would be shared, not followed.
OZPointerArray::Copy OZPointerArray::copyOf(const void* element) const {
  if (!element) return Copy();
  const std::size_t size = m_size(element);
  // malloc(0) may return null, which the next line would take for lack of memory, so at least one
  // byte is asked for.
  Copy copy(std::malloc(size ? size : 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy.get(), element, size);
  return copy;
}

void OZPointerArray::addPointer(const void* element) {
  m_elements.push_back(copyOf(element));
}

void OZPointerArray::insertPointer(const void* element, std::size_t index) {
  index = std::min(index, m_elements.size());
  m_elements.insert(m_elements.begin() + static_cast<long>(index), copyOf(element));
}

void OZPointerArray::replacePointerAtIndex(std::size_t index, const void* element) {
  // The copy is made before the old element is freed, so element may be the very pointer this slot
  // gave out.
  m_elements.at(index) = copyOf(element);
}

void OZPointerArray::removePointerAtIndex(std::size_t index) {
  // erase does not check its position, so the index is checked here.
  if (index >= m_elements.size()) throw std::out_of_range("OZPointerArray index");
  m_elements.erase(m_elements.begin() + static_cast<long>(index));
}

const void* OZPointerArray::pointerAtIndex(std::size_t index) const {
  return m_elements.at(index).get();
}

std::string OZPointerArray::descriptionOfElementAtIndex(std::size_t index) const {
  const void* element = pointerAtIndex(index);
  return element ? m_description(element) : std::string("(null)");
}

std::string OZPointerArray::description() const {
  std::string text = "(";
  for (std::size_t i = 0; i < count(); ++i)
    text += (i ? ", " : "") + descriptionOfElementAtIndex(i);
  return text + ")";
}
