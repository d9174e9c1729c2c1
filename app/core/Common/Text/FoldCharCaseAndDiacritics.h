#pragma once

namespace stl_extensions {

// Whether two characters are equal once the engine's transform service has
// folded each to its form without case and diacritics. Until the engine
// answers with a transform service the characters are compared as they are.
bool FoldCharCaseAndDiacritics(wchar_t a, wchar_t b);

}  // namespace stl_extensions
