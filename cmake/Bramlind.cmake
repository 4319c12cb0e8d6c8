# Build helpers shared by every folder of the tree.

set(BRAMLIND_WARNINGS -Wall -Wextra)
if(BRAMLIND_WERROR)
  list(APPEND BRAMLIND_WARNINGS -Werror)
endif()
# lld links the large sanitizer-instrumented test programs in about a third of the time of the default
# linker (it is one of the packages scripts/install-deps.sh installs); without it the default one links.
find_program(BRAMLIND_LLD ld.lld)
if(BRAMLIND_LLD)
  add_link_options(-fuse-ld=lld)
endif()
# The stricter habits, on every library and program of the tree: those of platform/, shared/, src/, server/ and
# tools/, the test programs and their support, the benchmarks and the fuzz targets (Qt, OpenSSL, GoogleTest,
# benchmark and the other libraries come in as system headers and are not held to them): hidden names,
# missing override, C casts, casts to the type a value already has, and every implicit conversion that can
# change a value or its sign. With gcc only: clang has no -Wuseless-cast, and its -Wconversion and -Wshadow
# groups hold other cases, so the same names would be another rule in the clang builds (fuzz,
# ThreadSanitizer), where the set is empty.
set(BRAMLIND_STRICT_WARNINGS "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(BRAMLIND_STRICT_WARNINGS -Wshadow -Wsuggest-override -Wold-style-cast -Wuseless-cast -Wconversion
      -Wsign-conversion)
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

# A library is a leaf folder: its .cpp files, and its headers in include/<folder>/, so that every header is
# included by the name of the library it belongs to ("vcl/Controls.h", "Tools/PathTools.h"), its own
# library's included, and the library offers its include folder alone to what links it: a header of a library
# that is not linked is not found, and a quoted include found beside the including file reaches no other
# library's header. A target is named by its folder; a folder that builds a program (its main.cpp) builds the
# program under the folder's name and the library of its other units as <folder>Lib.

# bramlind_library([PUBLIC targets...] [PRIVATE targets...] [SOURCES extra...])
# One static library from every .cpp of the calling folder (not its subfolders, not a program's main.cpp) and
# every header of its include/<folder>/. PUBLIC names what the library's headers include, PRIVATE what only its
# .cpp files include; each target it includes from is named here, not reached through another one
# (scripts/check-layers.sh holds the tree to that).
function(bramlind_library)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;SOURCES" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "bramlind_library in ${CMAKE_CURRENT_SOURCE_DIR}: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(name "${folder}")
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/main.cpp")
    # The folder's program takes the folder's name (bramlind_program).
    set(name "${folder}Lib")
  endif()
  file(GLOB stray CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(stray)
    message(FATAL_ERROR "${name}: headers belong in ${CMAKE_CURRENT_SOURCE_DIR}/include/${folder}/: ${stray}")
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  list(REMOVE_ITEM srcs "${CMAKE_CURRENT_SOURCE_DIR}/main.cpp")
  file(GLOB hdrs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/include/${folder}/*.h")
  set(include "${CMAKE_CURRENT_SOURCE_DIR}/include")
  if(NOT srcs AND NOT ARG_SOURCES)
    # A folder whose units are all header-only (or not written yet) is an interface library.
    if(ARG_PRIVATE)
      message(FATAL_ERROR "${name}: a header-only library has no PRIVATE dependencies")
    endif()
    add_library(${name} INTERFACE ${hdrs})
    target_include_directories(${name} INTERFACE "${include}")
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
    return()
  endif()
  add_library(${name} STATIC ${srcs} ${hdrs} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${include}")
  target_compile_options(${name} PRIVATE ${BRAMLIND_WARNINGS} ${BRAMLIND_STRICT_WARNINGS})
  target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS BRAMLIND_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# bramlind_program([LINKS targets...]): the program of the calling folder, from its main.cpp, named by the
# folder; it links the folder's own library, if there is one, and LINKS.
function(bramlind_program)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  get_filename_component(name "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  add_executable(${name} main.cpp)
  target_compile_options(${name} PRIVATE ${BRAMLIND_WARNINGS} ${BRAMLIND_STRICT_WARNINGS})
  if(TARGET ${name}Lib)
    target_link_libraries(${name} PRIVATE ${name}Lib)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
endfunction()

# bramlind_test([HEADLESS] [SOURCES files...] DEPS targets... [TIMEOUT seconds] [WHOLE_SECONDS seconds])
# One GoogleTest program, test_<folder>, registered with ctest by bramlind_register_tests. Without SOURCES it takes every
# .cpp and .qrc file of the calling folder. Its tests carry the program's name as their label (ctest -L).
# HEADLESS, for the tests of the server and the libraries without windows: the program runs in a
# QCoreApplication and links neither Qt Gui nor Qt Widgets nor the icon library (scripts/check-layers.sh
# holds it to that); without it, in a QApplication with the built-in icon library, as the program starts.
function(bramlind_test)
  cmake_parse_arguments(ARG "HEADLESS" "TIMEOUT;WHOLE_SECONDS" "SOURCES;DEPS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "bramlind_test in ${CMAKE_CURRENT_SOURCE_DIR}: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(ARG_NAME "test_${folder}")
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${BRAMLIND_WARNINGS} ${BRAMLIND_STRICT_WARNINGS})
  set(main bramlind_test_main)
  if(ARG_HEADLESS)
    set(main bramlind_test_main_headless)
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock ${main})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(whole "")
  if(ARG_WHOLE_SECONDS)
    set(whole WHOLE_SECONDS ${ARG_WHOLE_SECONDS})
  endif()
  bramlind_register_tests(${ARG_NAME} TIMEOUT ${ARG_TIMEOUT} ${whole} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

# What Qt says when a thread other than main's touched Qt before the application was made: Qt then takes that
# thread for its main thread and the program's windows never get an event. A test whose output says it fails,
# whatever its exit code (written without spaces or brackets, so that it passes unchanged through the
# discovery of the tests).
set(BRAMLIND_QT_THREAD_WARNING "QApplication.was.not.created.in.the.main...thread")

# bramlind_register_tests(program TIMEOUT seconds [WHOLE_SECONDS seconds] [ENVIRONMENT vars...])
# Registers a GoogleTest program with ctest, labelled with its name. By default each case is a test of its
# own (found by running the program after each build), with TIMEOUT seconds. With BRAMLIND_TEST_WHOLE_PROGRAMS
# the program is one test that runs all its cases in one process: one start of the sanitizers, Qt and the
# test main per program instead of per case; the log of a failed program names each failed case.
# WHOLE_SECONDS, for the long programs, is about how long the whole program takes on a developer machine:
# ctest starts the longest first (their cost), so that the short ones fill the time beside them, and such a
# program may take six times that, where the others have BRAMLIND_TEST_PROGRAM_TIMEOUT.
function(bramlind_register_tests program)
  cmake_parse_arguments(ARG "" "TIMEOUT;WHOLE_SECONDS" "ENVIRONMENT" ${ARGN})
  set(properties LABELS ${program} FAIL_REGULAR_EXPRESSION "${BRAMLIND_QT_THREAD_WARNING}")
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(BRAMLIND_TEST_WHOLE_PROGRAMS)
    set(timeout ${BRAMLIND_TEST_PROGRAM_TIMEOUT})
    if(ARG_WHOLE_SECONDS)
      math(EXPR scaled "${ARG_WHOLE_SECONDS} * 6")
      if(scaled GREATER timeout)
        set(timeout ${scaled})
      endif()
      list(APPEND properties COST ${ARG_WHOLE_SECONDS})
    endif()
    add_test(NAME ${program} COMMAND ${program})
    set_tests_properties(${program} PROPERTIES TIMEOUT ${timeout} ${properties})
  else()
    gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${properties})
  endif()
endfunction()

# bramlind_benchmark(NAME name [GOALS] SOURCES files... DEPS targets...)
# With the tests, each benchmark also runs once as a test: small sizes (BRAMLIND_BENCH_SMOKE) and the
# shortest measuring time, which proves that it builds and runs; its figures come from scripts/bench.sh.
# With GOALS the test also proves that it sets its figures against their goals, each with its verdict.
function(bramlind_benchmark)
  cmake_parse_arguments(ARG "GOALS" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${BRAMLIND_WARNINGS} ${BRAMLIND_STRICT_WARNINGS})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  if(BUILD_TESTING)
    if(ARG_GOALS)
      add_test(NAME ${ARG_NAME}.smoke COMMAND bash ${PROJECT_SOURCE_DIR}/bench/support/check-goals.sh
                                              $<TARGET_FILE:${ARG_NAME}> --benchmark_min_time=0.001)
    else()
      add_test(NAME ${ARG_NAME}.smoke COMMAND ${ARG_NAME} --benchmark_min_time=0.001)
    endif()
    set_tests_properties(${ARG_NAME}.smoke PROPERTIES TIMEOUT 120 ENVIRONMENT
                         "QT_QPA_PLATFORM=offscreen;BRAMLIND_BENCH_SMOKE=1"
                         FAIL_REGULAR_EXPRESSION "${BRAMLIND_QT_THREAD_WARNING}")
  endif()
endfunction()

include(GoogleTest)

option(BRAMLIND_FUZZ "Build the fuzz targets as libFuzzer programs (needs clang)" OFF)

# bramlind_fuzz_target(NAME fuzz_x SOURCES files... DEPS targets... [DEFINES defs...])
# One fuzz entry point (LLVMFuzzerTestOneInput). With BRAMLIND_FUZZ a libFuzzer program (scripts/fuzz.sh
# runs it); otherwise the same sources with tests/fuzz/ReplayMain.cpp, registered as the test fuzz_x.replay,
# which runs the entry point once on each of its seeds (tests/fuzz/corpus/fuzz_x, where the input of a
# mended finding is kept as finding-*): every test run, under the sanitizers of its build, replays every
# corpus.
function(bramlind_fuzz_target)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;DEFINES" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${BRAMLIND_WARNINGS} ${BRAMLIND_STRICT_WARNINGS})
  target_compile_definitions(${ARG_NAME} PRIVATE ${ARG_DEFINES})
  target_include_directories(${ARG_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/tests/fuzz")
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
  if(BRAMLIND_FUZZ)
    target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    return()
  endif()
  target_sources(${ARG_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp")
  # Compiled on its own: beside a target that defines the optional initializer, its check of the weak
  # declaration would be one that cannot fail, and the compiler says so.
  set_source_files_properties("${CMAKE_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_link_libraries(${ARG_NAME} PRIVATE Qt6::Core)
  if(NOT BUILD_TESTING)
    return()
  endif()
  set(seeds "${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${ARG_NAME}")
  if(NOT IS_DIRECTORY "${seeds}")
    message(FATAL_ERROR "${ARG_NAME} has no seeds in tests/fuzz/corpus/${ARG_NAME}")
  endif()
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}-work")
  file(MAKE_DIRECTORY "${work}")
  add_test(NAME ${ARG_NAME}.replay COMMAND ${ARG_NAME} "${seeds}" WORKING_DIRECTORY "${work}")
  # A replay ends as the fuzzer's run does, with what the target keeps running (the server connection's
  # in-process server and its threads) still up: it has the fuzzer's leak suppressions.
  set_tests_properties(${ARG_NAME}.replay PROPERTIES TIMEOUT 300 LABELS fuzz_replay ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/fuzz/lsan.supp:print_suppressions=0")
endfunction()

# bramlind_write_target_files(FILE roots...)
# Writes, for every library and program of the folders below the roots, one line
# "name<TAB>folder<TAB>files<TAB>borrowed" (folder relative to the source tree, files its own .cpp and its
# headers (include/<folder>/x.h) relative to that folder, ";"-separated;
# borrowed the folders, relative to the source tree, of the files it compiles from another folder), and for
# each Qt module the tree links one line "Qt6::Module<TAB>the folder of its headers". scripts/check-layers.sh
# reads it to know which target each header belongs to.
function(bramlind_write_target_files file)
  set(lines "")
  get_property(dirs DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY SUBDIRECTORIES)
  foreach(dir IN LISTS dirs)
    file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${dir}")
    set(checked FALSE)
    foreach(root IN LISTS ARGN)
      if(folder STREQUAL root OR folder MATCHES "^${root}/")
        set(checked TRUE)
      endif()
    endforeach()
    if(NOT checked)
      continue()
    endif()
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      set(files "")
      set(borrowed "")
      foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(cpp|h)$")
          continue()
        endif()
        get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${dir}")
        file(RELATIVE_PATH name "${dir}" "${source}")
        if(NOT name MATCHES "^\\.\\./" AND (NOT name MATCHES "/" OR name MATCHES "^include/"))
          list(APPEND files "${name}")
        elseif(name MATCHES "^\\.\\./")
          file(RELATIVE_PATH name "${CMAKE_SOURCE_DIR}" "${source}")
          get_filename_component(name "${name}" DIRECTORY)
          list(APPEND borrowed "${name}")
        endif()
      endforeach()
      list(SORT files)
      list(REMOVE_DUPLICATES borrowed)
      string(APPEND lines "${target}\t${folder}\t${files}\t${borrowed}\n")
    endforeach()
  endforeach()
  foreach(module IN ITEMS Core Gui Widgets Network)
    if(TARGET Qt6::${module})
      get_target_property(module_dirs Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
      foreach(module_dir IN LISTS module_dirs)
        if(module_dir MATCHES "/Qt${module}$")
          string(APPEND lines "Qt6::${module}\t${module_dir}\n")
        endif()
      endforeach()
    endif()
  endforeach()
  file(WRITE "${file}" "${lines}")
endfunction()
