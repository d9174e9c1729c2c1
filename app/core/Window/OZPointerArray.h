#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"

// An ordered list of plain structures (rectangles of a PDF selection, text ranges), each
// copied in when added and kept in memory of its own, so that the caller's value may go.
// The element's size and its text come from two functions of the kind. A null element is
// kept as null.
class OZPointerArray : public pf::Object {
 public:
  using SizeFunction = std::size_t (*)(const void* element);
  using DescriptionFunction = std::string (*)(const void* element);

  // Of pf::Rect (32 bytes, described as "{{x, y}, {w, h}}") and of pf::Range (16 bytes,
  // described as "(location, length)").
  static pf::Ref<OZPointerArray> rectPointerArray();
  static pf::Ref<OZPointerArray> rangePointerArray();

  OZPointerArray(SizeFunction size, DescriptionFunction describe);

  std::size_t count() const { return m_elements.size(); }
  void addPointer(const void* element);
  // An index past the end appends.
  void insertPointer(const void* element, std::size_t index);
  void replacePointerAtIndex(std::size_t index, const void* element);
  void removePointerAtIndex(std::size_t index);
  // The kept copy, or null; out of range throws std::out_of_range.
  const void* pointerAtIndex(std::size_t index) const;
  template <class T>
  const T* elementAtIndex(std::size_t index) const {
    return static_cast<const T*>(pointerAtIndex(index));
  }

  // The element's text ("(null)" for none), and the list's: "(a, b, …)".
  std::string descriptionOfElementAtIndex(std::size_t index) const;
  std::string description() const;

 private:
  struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
  };
  using Copy = std::unique_ptr<void, FreeDeleter>;
  Copy copyOf(const void* element) const;

  SizeFunction m_size;
  DescriptionFunction m_description;
  std::vector<Copy> m_elements;
};
