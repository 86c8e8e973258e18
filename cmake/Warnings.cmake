# Project-wide compile settings: warnings, identical float results on every target, sanitizers.
add_compile_options(-ffp-contract=off -fno-fast-math)
add_compile_options(-Wall -Wextra -Wpedantic -Wnon-virtual-dtor)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wshadow=local)
else()
  add_compile_options(-Wshadow)
endif()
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
if(QINGFENG_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  # GCC warns that TSan does not model the fences in Asio's handler recycling (the handoffs
  # themselves go through the scheduler's mutex, which it does see), and with TSan's inlining it
  # takes the frames of Asio's coroutines for mismatched new and delete, which they are not.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-tsan -Wno-mismatched-new-delete)
  endif()
  add_link_options(-fsanitize=thread)
endif()
