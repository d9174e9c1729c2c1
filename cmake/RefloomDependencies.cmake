# Every library the build needs; scripts/setup installs the Debian packages.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(EXPAT REQUIRED)
find_library(EXPATW_STATIC_LIBRARY NAMES libexpatw.a REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# GIO, for GNOME's proxy settings (GSettings); libsecret brings it already.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
# gSOAP with OpenSSL: the web clients' transport, and its compiler for their messages. The
# same flags must reach every source that includes stdsoap2.h (the context's layout depends
# on them), hence the one target.
# No program links the library itself: formats/webcall loads it at the first SOAP call.
pkg_check_modules(GSOAP REQUIRED gsoapssl++)
find_library(GSOAP_LIBRARY_FILE gsoapssl++ HINTS ${GSOAP_LIBRARY_DIRS} REQUIRED)
get_filename_component(GSOAP_LIBRARY_REAL "${GSOAP_LIBRARY_FILE}" REALPATH)
add_library(refloom_gsoap INTERFACE)
target_compile_options(refloom_gsoap INTERFACE ${GSOAP_CFLAGS_OTHER})
if(GSOAP_INCLUDE_DIRS)
  target_include_directories(refloom_gsoap SYSTEM INTERFACE ${GSOAP_INCLUDE_DIRS})
endif()
find_program(SOAPCPP2 soapcpp2 REQUIRED)
# JSON values of the journal-matching calls (header-only).
find_package(nlohmann_json 3 REQUIRED)
if(REFLOOM_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(REFLOOM_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The 16-bit expat build: XML_Char is char16_t-sized, never wchar_t on Linux. It exports
# the same names as the ordinary expat, so as a shared library it would answer the XML
# calls of every system library in the process (fontconfig, under cairo and poppler)
# with 16-bit text. Linked in and kept out of each binary's exported names instead.
add_library(refloom_expatw INTERFACE)
target_link_libraries(refloom_expatw INTERFACE ${EXPATW_STATIC_LIBRARY})
target_link_options(refloom_expatw INTERFACE "LINKER:--exclude-libs,libexpatw.a")
target_compile_definitions(refloom_expatw INTERFACE XML_UNICODE)
