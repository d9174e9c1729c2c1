#pragma once

#include "foundation/Common/CStyledString.h"

namespace OZ::Store {
struct WordLists;
}

// Case changes that keep a text's style runs: every character is mapped to one character.
// The headline and sentence styles give the words of the user's case list
// (OZ::Store::WordListStore) the list's letter case: the lists given, or else those current
// at the call.
namespace OZ::Format::TextCase {

// Title capitalization of a style: 0 as entered, 1 headline style, 2 sentence style. The
// title's case marks (Store::StyleRun::kTitleCased, kCaseProtected) say what may change:
// runs in braces keep their letters under either style, and sentence style lowers only a
// title written in title case by BibTeX's convention (ConventionSentenceCase); a title as
// entered (from RIS, PubMed, typed in) keeps its case under it. The marks are taken off the
// runs afterwards.
void ApplyTitleCapitalization(CStyledString& title, int code,
                              const Store::WordLists* lists = nullptr);
// Sentence style of the runs marked title-cased, as citeproc writes BibTeX's titles: a word
// capitalized at its first letter only ("Rivers", "Darwin's", "Dimensional" of
// "Lower-Dimensional") is lowered, and the first word of the title and of each sentence
// or subtitle (after ". ", "? ", "! ", ": ") is given its capital; words with other
// capitals ("NATO", "iPhone", "IV") and protected runs stay.
void ConventionSentenceCase(CStyledString& title, const Store::WordLists* lists = nullptr);
// Takes the case marks off a text's runs.
void ClearCaseMarks(CStyledString& text);
// Headline style: every word capitalized except articles, short conjunctions and
// prepositions inside the title; words with capitals after their first letter ("DNA",
// "iPhone") are kept as they are. The rule is Ovalith::TextCase::HeadlineCase, which the
// editor's Change Case follows too, with the title's words, clauses and small words.
void HeadlineCase(CStyledString& text, const Store::WordLists* lists = nullptr);
// Sentence style, for titles entered in headline style (three words in five capitalized): words
// capitalized at their first letter only are lower-cased, except the first word and the
// first word after a colon, question mark or exclamation mark. Titles not entered in
// headline style are kept, so that proper nouns in them survive.
// With `shortToo`, for an item that asks for sentence style itself, a short title whose
// every word is capitalized ("Classical Waters") counts as headline style as well.
void SentenceCase(CStyledString& text, bool shortToo = false,
                  const Store::WordLists* lists = nullptr);
void UpperCase(CStyledString& text);
// The first letter of every word upper-cased, the rest kept.
void CapitalizeWords(CStyledString& text);

}  // namespace OZ::Format::TextCase
