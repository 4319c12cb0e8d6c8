# Build helpers shared by every folder of the tree.

set(BRAMLIND_WARNINGS -Wall -Wextra)
if(BRAMLIND_WERROR)
  list(APPEND BRAMLIND_WARNINGS -Werror)
endif()
if(BRAMLIND_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# The fuzz build instruments every library for libFuzzer's coverage, not only the targets' own files: the
# fuzzer is led by the branches of the code under test.
if(BRAMLIND_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BRAMLIND_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(BRAMLIND_TSAN)
  if(BRAMLIND_SANITIZE)
    message(FATAL_ERROR "BRAMLIND_TSAN and BRAMLIND_SANITIZE exclude each other: configure one build for each")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BRAMLIND_TSAN needs clang (configure with CC=clang CXX=clang++)")
  endif()
  # -O1 keeps the instrumented tests fast enough; the race reports keep their source lines.
  add_compile_options(-fsanitize=thread -O1 -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

function(bramlind_add_folders)
  foreach(root IN LISTS ARGN)
    file(GLOB_RECURSE lists RELATIVE "${CMAKE_SOURCE_DIR}" CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${root}/CMakeLists.txt")
    list(SORT lists)
    foreach(list_file IN LISTS lists)
      get_filename_component(dir "${list_file}" DIRECTORY)
      string(REPLACE " " "_" bin "${dir}")
      add_subdirectory("${CMAKE_SOURCE_DIR}/${dir}" "${CMAKE_BINARY_DIR}/${bin}")
    endforeach()
  endforeach()
endfunction()

# bramlind_library(NAME name [DEPS targets...] [SOURCES extra...])
# One static library from every .cpp/.h of the calling folder (not its subfolders).
function(bramlind_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|qrc)$")
  if(NOT srcs AND NOT ARG_SOURCES)
    # A folder whose units are all header-only (or not written yet) is an interface library.
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
    return()
  endif()
  file(GLOB hdrs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${ARG_NAME} STATIC ${srcs} ${hdrs} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_compile_options(${ARG_NAME} PRIVATE ${BRAMLIND_WARNINGS})
  target_compile_definitions(${ARG_NAME} PUBLIC QT_NO_KEYWORDS
                             BRAMLIND_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
endfunction()

# bramlind_test(NAME name [SOURCES files...] DEPS targets...)
# One GoogleTest program; its cases are registered with ctest one by one. Without SOURCES it takes every
# .cpp and .qrc file of the calling folder. Its cases carry the program's name as their label (ctest -L).
function(bramlind_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${BRAMLIND_WARNINGS})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock bramlind_test_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS ${ARG_NAME})
endfunction()

# bramlind_benchmark(NAME name SOURCES files... DEPS targets...)
# With the tests, each benchmark also runs once as a test: small sizes (BRAMLIND_BENCH_SMOKE) and the
# shortest measuring time, which proves that it builds and runs; its figures come from scripts/bench.sh.
function(bramlind_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${BRAMLIND_WARNINGS})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  if(BUILD_TESTING)
    add_test(NAME ${ARG_NAME}.smoke COMMAND ${ARG_NAME} --benchmark_min_time=0.001)
    set_tests_properties(${ARG_NAME}.smoke PROPERTIES TIMEOUT 120 ENVIRONMENT
                         "QT_QPA_PLATFORM=offscreen;BRAMLIND_BENCH_SMOKE=1")
  endif()
endfunction()

include(GoogleTest)
