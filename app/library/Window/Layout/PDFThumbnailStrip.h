#pragma once

#include "pf/ui/Geometry.h"
#include "pf/ui/View.h"

// The page-thumbnail strip of a PDF viewer as the pane layout sees it: whether it shows a
// document, and its thumbnail size, which applied again redraws the thumbnails.
class PDFThumbnailStrip : public pf::View {
 public:
  explicit PDFThumbnailStrip(pf::Rect frame = {}) : pf::View(frame) {}

  bool showsDocument() const { return showsDocument_; }
  void setShowsDocument(bool b) { showsDocument_ = b; }
  pf::Size thumbnailSize() const { return thumbnailSize_; }
  // Lays the thumbnails out again at that size (also when it is the same).
  void setThumbnailSize(pf::Size size) {
    thumbnailSize_ = size;
    ++thumbnailLayouts_;
    setNeedsDisplay(true);
  }
  int thumbnailLayouts() const { return thumbnailLayouts_; }

 private:
  bool showsDocument_ = false;
  pf::Size thumbnailSize_{60, 80};
  int thumbnailLayouts_ = 0;
};
