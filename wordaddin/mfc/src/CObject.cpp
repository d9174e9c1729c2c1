/*
 * Gives CObject a default Serialize that leaves the archive untouched.
 */
#include "wordaddin/mfc/include/mfc/CObject.h"

void CObject::Serialize(CArchive&) {}
