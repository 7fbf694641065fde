# Helpers shared by every folder's CMakeLists.txt.
include(${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeaders.cmake)
include(GoogleTest)

# Jumbo builds: eight files a compile, so the Qt, gtest and library headers are parsed once for
# eight files rather than for each. A file-local helper must then have a name no other file of
# its folder uses in the same namespace; a file that cannot be batched (glib's headers clash with
# Qt's keywords) sets SKIP_UNITY_BUILD_INCLUSION.
option(KESTRUNE_UNITY_BUILD "Compile eight files of a library or test program at a time" ON)
function(_kestrune_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${KESTRUNE_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 8)
  # A batched .cpp counts as a header to GCC, which then warns about every file-local fixture type.
  if(KESTRUNE_UNITY_BUILD)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endfunction()

# One static library per source folder; sources are globbed so adding a file needs no edit here.
function(kestrune_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
                                      ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter>)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  _kestrune_unity(${name})
  # Deferred to the end of the folder's CMakeLists.txt, once its links are final.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kestrune_precompile_headers [[${name}]])")
endfunction()

# Every *Test.cpp (and *Fixture* helper) in the calling folder goes into one test program,
# tests_<folder>, so the folder is compiled and linked once. CTest still runs each test case in a
# process of its own, named <folder>.<Suite>.<Case> (`ctest -R '^core\.'` runs one folder).
# GUI tests get a QApplication, the rest a QCoreApplication.
# RESOURCE_LOCK <name> <regex>: the folder's tests whose names match never run at the same time as
# other tests holding the same lock (the whole machine is shared, e.g. its process list).
function(kestrune_tests folder)
  cmake_parse_arguments(ARG "GUI" "" "LIBS;RESOURCE_LOCK" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Fixture*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*Fixture*.h)
  set(target tests_${folder})
  add_executable(${target} ${tests} ${helpers})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE kestrune_test_main_gui)
  else()
    target_link_libraries(${target} PRIVATE kestrune_test_main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  _kestrune_unity(${target})
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kestrune_precompile_headers [[${target}]] TEST)")
  # Listed when CTest runs rather than after linking, so listing never holds up the build.
  gtest_discover_tests(${target}
    TEST_PREFIX "${folder}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300)
  # Discovery flattens list-valued properties, so the environment is set by a script CTest
  # includes after the listed tests.
  set(environment "QT_QPA_PLATFORM=offscreen;KESTRUNE_SOURCE_DIR=${PROJECT_SOURCE_DIR};KESTRUNE_BUILD_DIR=${PROJECT_BINARY_DIR}")
  list(APPEND environment ${KESTRUNE_SANITIZER_ENVIRONMENT})
  set(locks "")
  if(ARG_RESOURCE_LOCK)
    list(GET ARG_RESOURCE_LOCK 0 lock)
    list(GET ARG_RESOURCE_LOCK 1 pattern)
    set(locks "  foreach(test IN LISTS ${target}_TESTS)
    if(test MATCHES [==[${pattern}]==])
      set_tests_properties(\${test} PROPERTIES RESOURCE_LOCK ${lock})
    endif()
  endforeach()
")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(GENERATE OUTPUT ${script} CONTENT
"if(${target}_TESTS)
  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==] TIMEOUT 300)
${locks}endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

function(kestrune_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  # The helpers the benchmarks share (bench/common).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS bench TIMEOUT 1800
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KESTRUNE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# A helper program that the main program's installers point other programs at (file managers,
# browsers): built into the main program's folder, and whenever the main program is built.
function(kestrune_companion_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:kestrune>)
  add_dependencies(kestrune ${name})
endfunction()
