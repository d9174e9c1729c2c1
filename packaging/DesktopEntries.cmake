# Run at install time (install(CODE)): writes a desktop file (an entry, a session bus
# service, a search provider's file) from its template under resources/desktop, naming the installed programs by their full paths in the install
# prefix: each @REFLOOM_NAME@ is the program refloom-name, @REFLOOM_PROGRAM@ refloom itself.
# In: template, destination (folder under the prefix), name (the file's name there).
file(READ "${template}" text)
string(REGEX MATCHALL "@REFLOOM_[A-Z_]+@" marks "${text}")
list(REMOVE_DUPLICATES marks)
foreach(mark IN LISTS marks)
  string(REGEX REPLACE "^@REFLOOM_(.*)@$" "\\1" program "${mark}")
  if(program STREQUAL "PROGRAM")
    set(program refloom)
  else()
    string(TOLOWER "refloom-${program}" program)
    string(REPLACE "_" "-" program "${program}")
  endif()
  string(REPLACE "${mark}" "${CMAKE_INSTALL_PREFIX}/bin/${program}" text "${text}")
endforeach()
set(out "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}/${name}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}")
message(STATUS "Installing: ${out}")
file(WRITE "${out}" "${text}")
