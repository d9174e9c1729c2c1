#pragma once

#include <cstdint>
#include <string>

#include "formats/stylefile/BibStyleRec.h"
#include "formats/stylefile/IStyleFieldCatalog.h"
#include "foundation/Common/CStyledString.h"

// Template text: a template (a GroupRec list) as one line of styled text in which fields
// stand as their names («Author. Year. Title.»), and back. "|" links an item to its
// neighbour, backquotes quote literal text, white space ends an item, a tab is an item of
// its own and a line end (carriage return, line feed or both) is the new-paragraph field.
//
// The two directions are exact inverses on what parsing produces: for every text T,
// parsing the rendering of TextToGroups(T) gives TextToGroups(T) again.
namespace Ovalith::StyleUtils {

// Replaces `groups` with the items of the text, recognising the field names of the
// reference type with that global id. Engine failures while the type is fetched end the
// conversion quietly with the items closed so far; a word that names no field is text.
void TextToGroups(IStyleFieldCatalog& catalog, const CStyledString& text, GroupList& groups,
                  std::int32_t globalType);

// The text of a template for the reference type with that local number, and the type's
// name as the label. A field the type lacks is left out (dropMissingFields) or written as
// "{IGNORE}". A local number without a type gives the label "*INVALID REFERENCE TYPE*"
// and an empty text. Other engine failures are thrown as the engine's code.
void GroupsToLabelAndText(IStyleFieldCatalog& catalog, std::int16_t localType,
                          const GroupList& groups, std::wstring& label, CStyledString& text,
                          bool dropMissingFields);

// Appends the text of a template that belongs to no single reference type, naming fields
// as the generic type does; a linked item is preceded by barText. Engine failures (a
// field the generic type lacks among them) are thrown as the engine's code.
void GroupsToStyledString(IStyleFieldCatalog& catalog, const GroupList& groups, CStyledString& text,
                          const CStyledString& barText);

std::int32_t LocaltoGlobalRefType(IStyleFieldCatalog& catalog, std::int32_t local);
std::int32_t GlobaltoLocalRefType(IStyleFieldCatalog& catalog, std::int32_t global);
// Throws the engine's code when the type or its name cannot be had.
std::wstring RefTypeNameFromID(IStyleFieldCatalog& catalog, std::int32_t local);

}  // namespace Ovalith::StyleUtils
