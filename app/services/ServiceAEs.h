#pragma once

// The application's handler of the Services requests: Apple events of class 'OZsv', any
// event id. Until the Services subsystem serves them, every request is answered as not
// handled.
void RegisterOSXServiceAEs();
void UnRegisterOSXServiceAEs();
