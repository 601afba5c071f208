# Shared build settings and helpers for the subsystem libraries, tests and tools.

add_library(pel_options INTERFACE)
target_include_directories(pel_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(pel_options INTERFACE -Wall -Wextra)
if(PEL_WERROR)
  target_compile_options(pel_options INTERFACE -Werror)
  # GCC 12 at -O3 reports overlaps, overflows, uses after free and
  # uninitialised reads that cannot happen, inside the standard library's own
  # copies (a vector's insert, a string given a literal), after `delete this`
  # and in a std::optional not yet engaged; in Release they stay warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(pel_options INTERFACE
      "$<$<CONFIG:Release>:-Wno-error=restrict;-Wno-error=array-bounds;-Wno-error=stringop-overflow;-Wno-error=use-after-free;-Wno-error=maybe-uninitialized>")
  endif()
endif()
if(PEL_SANITIZE)
  # float-cast-overflow: GCC's "undefined" leaves out the conversion of a
  # float beyond the integer's range (or NaN) to an integer, which clang's
  # fuzz builds report.
  target_compile_options(pel_options INTERFACE
    -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(pel_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
  # The sanitized programs are linked at a fixed address: a position-
  # independent one has some three million relocations of the sanitizers'
  # check data to apply at every start (a second of CPU and 60 MB of written
  # pages), and CTest starts each test in a process of its own, the player
  # tests each player too.
  target_link_options(pel_options INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
if(PEL_TSAN)
  target_compile_options(pel_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(pel_options INTERFACE -fsanitize=thread)
endif()

# pel_subsystem(NAME [DEPS lib...] [PRIVATE_DEPS lib...])
# One static library per subsystem folder, built from every source file in it
# (sub-folders included), so adding a file needs no edit here.
function(pel_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    # A subsystem folder whose first sources have not landed yet.
    add_library(pel_${name} INTERFACE)
    target_link_libraries(pel_${name} INTERFACE pel_options ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
    return()
  endif()
  add_library(pel_${name} STATIC ${sources})
  target_link_libraries(pel_${name} PUBLIC pel_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()
