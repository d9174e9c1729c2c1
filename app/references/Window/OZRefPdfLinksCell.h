#pragma once

#include "app/references/Window/OZRefItemCell.h"

// The row of the file attachments of a reference, one path or URL a line; the attachment commands
// of the table work on it.
class OZRefPdfLinksCell : public OZRefItemCell {
 public:
  using OZRefItemCell::OZRefItemCell;
};
