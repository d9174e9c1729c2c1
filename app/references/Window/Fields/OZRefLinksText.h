#pragma once

#include "app/references/Window/Fields/OZRefAutoCompleteText.h"

// The editor of a link row: the words of its text that are URLs become links as the user
// types.
class OZRefLinksText : public OZRefAutoCompleteText {
 public:
  using OZRefAutoCompleteText::OZRefAutoCompleteText;

 protected:
  void didChangeEditorText() override;
};
