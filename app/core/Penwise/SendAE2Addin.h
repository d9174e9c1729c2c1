#pragma once

#include <cstdint>

// Sends one event of class 'PNWS' with eventID (a four-character code) to the add-in in Word's
// process, without a reply; nothing when Word does not run. A failed send is ignored.
void SendAE2Addin(std::uint32_t eventID);
