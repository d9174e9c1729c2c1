# The warnings and the linker of every target of ours.

# Warnings are errors in our code. Libraries from the system come in through -isystem
# and are not ours to fix. -Wshadow: a local or parameter named like a member or an outer
# name is sooner or later read as the other one.
add_compile_options(-Wall -Wextra -Wshadow -Wno-unused-parameter)
if(REFLOOM_WERROR)
  add_compile_options(-Werror)
endif()

# gcc 12 sees impossible sizes in some std::string copies it has inlined at -O2 and
# above (-Wrestrict, -Warray-bounds in char_traits::copy): false positives of that
# version. Each such spot in our code carries a pragma for that one warning, guarded
# for gcc.

# lld links several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld REFLOOM_HAVE_LLD)
if(REFLOOM_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
