#pragma once

#include <optional>
#include <string>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/ImageHeader.h"

namespace pf {

class GraphicsContext;

// Compositing operations, with the platform's numbers.
enum class CompositingOperation : int { Clear = 0, Copy = 1, SourceOver = 2 };

// An image. One made from a file refers to it and reads the file's header when its size is
// first asked (PNG, JPEG, TIFF); pixels are a renderer's business.
class Image : public Object {
 public:
  // An image of the file at path (UTF-8); null for an empty path. The file is not read yet.
  static Ref<Image> byReferencingFile(const std::string& path);
  // An image of a size, made in memory.
  explicit Image(Size size);
  // What byReferencingFile makes.
  struct FileReference {
    std::string path;
  };
  explicit Image(FileReference file);
  ~Image() override;

  const std::string& filePath() const { return path_; }
  // Whether the file could be read as an image (always for images made in memory).
  bool isValid() const;
  std::optional<ImageHeader::Format> format() const;

  // In points: the pixels at the file's resolution (72 dots per inch when it gives none).
  Size size() const;
  void setSize(Size size);
  double pixelsWide() const;
  double pixelsHigh() const;
  // Pixels per point of the image's best representation (1 when unknown).
  double recommendedBackingScale() const;

  // A template image is a shape: drawn in the text colour, and light on a dark background.
  bool isTemplate() const { return template_; }
  void setTemplate(bool isTemplate) { template_ = isTemplate; }

  // Records the drawing of the whole image into rect.
  void drawInRect(GraphicsContext& context, const Rect& rect,
                  CompositingOperation op = CompositingOperation::SourceOver, double fraction = 1,
                  bool respectFlipped = true);

 private:
  void load() const;

  std::string path_;
  mutable bool loaded_ = false;
  mutable std::optional<ImageHeader> header_;
  std::optional<Size> size_;
  bool template_ = false;
};

}  // namespace pf
