/*
 * Picks the reference source and its wording: server id 1 stands for the online source, and every
 * other id falls back to the desktop one.
 */
#include "formats/link/AddinEventHandler.h"
#include "wordaddin/addin/src/commands/COZWebServer.h"
#include "wordaddin/addin/src/commands/Commands.h"

namespace WT {

IServer::Factory GetActiveServer() {
  if (GetActiveServerID() == 1) return &CreateServer_OZWeb;
  return &CreateServer_OZ;
}

CString LoadActiveServerDescription(int message) {
  // Message, then the string id for the desktop and for the online source (0: no text).
  static constexpr int kWording[][3] = {
      {3, 3, 17}, {15, 15, 0}, {1, 1, 16},   {4, 4, 0},   {6, 6, 0},    {11, 11, 0}, {32, 32, 33},
      {2, 2, 18}, {40, 40, 0}, {41, 41, 0},  {42, 42, 0}, {43, 43, 0},  {5, 5, 19},  {7, 7, 21},
      {8, 8, 22}, {9, 9, 23},  {10, 10, 24}, {12, 12, 0}, {13, 13, 26}, {14, 14, 27}};
  for (const auto& row : kWording) {
    if (row[0] != message) continue;
    // Message 3 loads string 17 for id 1 and string 3 otherwise. Message 15 has 0 for id 1 and so
    // gives empty text, as does a message without a row.
    const int id = GetActiveServerID() == 1 ? row[2] : row[1];
    return id == 0 ? CString() : LoadCommandString(static_cast<unsigned>(id));
  }
  return {};
}

}  // namespace WT
