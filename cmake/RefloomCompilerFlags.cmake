# The warnings and the linker of every target of ours.

# Warnings are errors in our code. Libraries from the system come in through -isystem
# and are not ours to fix. -Wshadow: a local or parameter named like a member or an outer
# name is sooner or later read as the other one.
add_compile_options(-Wall -Wextra -Wshadow -Wno-unused-parameter)
if(REFLOOM_WERROR)
  add_compile_options(-Werror)
endif()

# gcc 12 sees impossible sizes in std::string copies it has inlined at -O2 and above
# (-Wrestrict, -Warray-bounds, -Wstringop-overflow and -overread in char_traits::copy): false positives
# of that version, which move with every change of what gets inlined where (a unity
# batch, the precompiled header), so a pragma per spot never stays ahead of them. The
# optimised builds leave those four out; the everyday and sanitizer builds keep them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(
    "$<$<CONFIG:Release>:-Wno-restrict;-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread>")
endif()

# lld links several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld REFLOOM_HAVE_LLD)
if(REFLOOM_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# gcc collects its own garbage as a unity batch grows past a few hundred MB: letting the heap
# grow to 2 GB between collections saves a fifth of the compile time (a batch of tests:
# 29 s to 24 s) for about a fifth more memory, 1.2 GB per compiler at most.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(--param=ggc-min-expand=400 --param=ggc-min-heapsize=2097152)
endif()
