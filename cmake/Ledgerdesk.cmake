# Shared build rules: one library target per folder, sources found by glob so that a
# new file needs no CMake edit; our own code is built with warnings as errors.

set(LD_WARNINGS -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 at -O3 reports array bounds inside std::function's own code (a known false
  # positive of its inliner); our own bounds are checked by the sanitizer build instead.
  list(APPEND LD_WARNINGS -Wno-array-bounds)
endif()

if(LD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# ld_library(<target> [QT] [DEPS <targets>...])
# Builds every *.cpp of the current folder (not its subfolders) into a static library.
function(ld_library target)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    # A layer that has no code yet still gives its dependants a target.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${srcs} ${hdrs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${LD_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(ARG_QT)
    target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
endfunction()

# ld_test(<target> [QT] [DEPS <targets>...] [EXTRA <sources>...] [PROPERTIES <name value>...])
# One test program from every *.cpp of the current folder; GoogleTest cases are
# registered with CTest when the tests run, so a build needs no display. PROPERTIES are
# CTest properties for each of its cases.
function(ld_test target)
  cmake_parse_arguments(ARG "QT" "" "DEPS;EXTRA;PROPERTIES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs} ${ARG_EXTRA})
  target_compile_options(${target} PRIVATE ${LD_WARNINGS})
  target_compile_definitions(${target} PRIVATE
    LD_SOURCE_DIR="${PROJECT_SOURCE_DIR}" LD_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} ld_testsupport_qt GTest::gtest Qt6::Test)
  else()
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8" ${ARG_PROPERTIES})
endfunction()

# ld_subdirs_if_present(<dir>...): tests and tools of layers that have landed.
function(ld_subdirs_if_present)
  foreach(d ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
