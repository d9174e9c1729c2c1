/*
 * Defines citation equality member by member, which the defaulted comparison of FormattedCitation
 * also relies on; a difference in the record XML alone makes two citations unequal.
 */
#include "formats/wt/Citation.h"

namespace WT {

bool operator==(const Citation& a, const Citation& b) {
  return a.Author == b.Author && a.Year == b.Year && a.RecNum == b.RecNum && a.IDText == b.IDText &&
         a.Note == b.Note && a.ExcludeAuth == b.ExcludeAuth && a.ExcludeYear == b.ExcludeYear &&
         a.AuthorYear == b.AuthorYear && a.Hidden == b.Hidden && a.SharedGroups == b.SharedGroups &&
         a.Prefix == b.Prefix && a.Suffix == b.Suffix && a.Pages == b.Pages &&
         a.DisplayText == b.DisplayText && a.MDL == b.MDL;
}

}  // namespace WT
