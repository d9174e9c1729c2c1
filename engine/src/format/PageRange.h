#pragma once

#include <string>
#include <string_view>

// Page numbers as a style writes them (its page number format):
//   0 as entered; 1 the full range (321-328); 2 the shortest range (321-8); 3 the first
//   page only; 4 at least two digits in the second number (321-28); 5 as entered with an
//   en dash between the numbers.
// Ranges use an en dash except in form 0. Text that is not a range of numbers (one page,
// "e1234", "S12-S19", a list) keeps its form; a common letter prefix is allowed.
namespace OZ::Format {

std::wstring FormatPages(const std::wstring& pages, int format);
// A range or list of pages: for "p.^pp." choices.
bool PagesArePlural(std::wstring_view pages);

}  // namespace OZ::Format
