# Project-wide compile settings: warnings, identical float results on every target, sanitizers.
add_compile_options(-ffp-contract=off -fno-fast-math)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
# GCC 12 reports impossible overlaps in inlined std::string concatenation at -O2/-O3 (a known
# false positive of -Wrestrict); it would turn every Release build with -Werror red.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(QINGFENG_WERROR)
  add_compile_options(-Werror)
endif()
if(QINGFENG_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
