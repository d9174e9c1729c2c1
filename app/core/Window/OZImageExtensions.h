#pragma once

#include <string>
#include <string_view>

#include "pf/Ref.h"
#include "pf/ui/Color.h"
#include "pf/ui/Image.h"

// Images of the PDF notes: colour swatches for the colour menus, and the note-tool and
// resize cursor images, made at run time and registered by name.
class OZImageExtensions {
 public:
  // Note images (resources) and the cursor images made from them.
  static constexpr const char* OZImageNameTextNote = "TextNote";
  static constexpr const char* OZImageNameAnchoredNote = "AnchoredNote";
  static constexpr const char* OZImageNameCircleNote = "CircleNote";
  static constexpr const char* OZImageNameSquareNote = "SquareNote";
  static constexpr const char* OZImageNameHighlightNote = "HighlightNote";
  static constexpr const char* OZImageNameUnderlineNote = "UnderlineNote";
  static constexpr const char* OZImageNameStrikeOutNote = "StrikeOutNote";
  static constexpr const char* OZImageNameLineNote = "LineNote";
  static constexpr const char* OZImageNameInkNote = "InkNote";
  static constexpr const char* OZImageNameTextNoteCursor = "TextNoteCursor";
  static constexpr const char* OZImageNameAnchoredNoteCursor = "AnchoredNoteCursor";
  static constexpr const char* OZImageNameCircleNoteCursor = "CircleNoteCursor";
  static constexpr const char* OZImageNameSquareNoteCursor = "SquareNoteCursor";
  static constexpr const char* OZImageNameHighlightNoteCursor = "HighlightNoteCursor";
  static constexpr const char* OZImageNameUnderlineNoteCursor = "UnderlineNoteCursor";
  static constexpr const char* OZImageNameStrikeOutNoteCursor = "StrikeOutNoteCursor";
  static constexpr const char* OZImageNameLineNoteCursor = "LineNoteCursor";
  static constexpr const char* OZImageNameInkNoteCursor = "InkNoteCursor";
  static constexpr const char* OZImageNameResizeDiagonal45Cursor = "ResizeDiagonal45Cursor";
  static constexpr const char* OZImageNameResizeDiagonal135Cursor = "ResizeDiagonal135Cursor";

  // A swatch: filled with the colour, outlined at line width 1.
  static pf::Ref<pf::Image> swatchWithColor_borderColor_size(const pf::Ref<pf::Color>& fill,
                                                             const pf::Ref<pf::Color>& border,
                                                             pf::Size size);
  // A swatch of a left-to-right rainbow gradient, outlined like the plain one.
  static pf::Ref<pf::Image> colorGradientSwatchWithBorderColor_size(
      const pf::Ref<pf::Color>& border, pf::Size size);
  // A new 24 × 40 image: the system arrow at the top left, the image hanging below and to
  // the right of it.
  static pf::Ref<pf::Image> copyArrowCursorImage(const pf::Ref<pf::Image>& image);
  // Builds and registers the cursor images, once per process.
  static void makeCursorImages();

  // A registered image, else the resource of that name; null for neither.
  static pf::Ref<pf::Image> imageNamed(std::string_view name);
  static void registerImage(const std::string& name, const pf::Ref<pf::Image>& image);
};
