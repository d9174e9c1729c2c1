/*
 * Gives CObject a Serialize that neither reads nor writes anything.
 */
#include "mfc/CObject.h"

void CObject::Serialize(CArchive&) {}
