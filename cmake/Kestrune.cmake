# Helpers shared by every folder's CMakeLists.txt.

# One static library per source folder; sources are globbed so adding a file needs no edit here.
function(kestrune_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
                                      ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter>)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# Every *Test.cpp in the calling folder becomes its own test program, so one broken test file
# never stops the others from building. GUI tests get a QApplication, the rest a QCoreApplication.
function(kestrune_tests folder)
  cmake_parse_arguments(ARG "GUI" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Fixture*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*Fixture*.h)
  foreach(test_source ${tests})
    get_filename_component(stem ${test_source} NAME_WE)
    set(target ${folder}_${stem})
    add_executable(${target} ${test_source} ${helpers})
    if(ARG_GUI)
      target_link_libraries(${target} PRIVATE kestrune_test_main_gui)
    else()
      target_link_libraries(${target} PRIVATE kestrune_test_main)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KESTRUNE_SOURCE_DIR=${PROJECT_SOURCE_DIR};KESTRUNE_BUILD_DIR=${PROJECT_BINARY_DIR}"
      TIMEOUT 300)
  endforeach()
endfunction()

function(kestrune_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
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
