#pragma once

namespace pf {
class NibRegistry;
}

// The term-list windows: the term lists window and the link dialog that the library
// window's and the field editors' term-list commands open, and the dialogs they open.
namespace Refloom::TermListWindows {

// Gives the term-list commands their windows (TermListFieldHelper::windows()).
void Install();
void registerNibs(pf::NibRegistry& nibs);

}  // namespace Refloom::TermListWindows
