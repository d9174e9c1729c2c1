// Refloom 20: the application. main keeps a backup of the reference-type table,
// registers the default user defaults, prepares the reference list's pasteboard type and
// runs the application (RunRefloom does these in order).

#include <iostream>

#include "app/program/RefloomProgram.h"

int main(int argc, char** argv) {
  return Refloom::RunRefloom(Refloom::ParseCommandLine(argc, argv), std::cout, std::cerr);
}
