# orvik_tests_in(PREFIX DIR LIBS...)
# Every DIR/tests/test_<area>.cpp becomes one GoogleTest
# executable <PREFIX>_<area>, registered with CTest. Every
# tests/helper_<name>.cpp becomes a small program <PREFIX>_helper_<name> that
# tests start as a separate process; tests find it through the environment
# variable ORVIK_TEST_BIN (the folder of the test executables). The programs
# of the build are in ORVIK_PROGRAM_BIN.
function(orvik_tests_in PREFIX DIR)
  set(libs ${ARGN})
  file(GLOB helpers CONFIGURE_DEPENDS ${DIR}/tests/helper_*.cpp)
  set(helper_targets)
  foreach(src ${helpers})
    get_filename_component(stem ${src} NAME_WE)
    string(REPLACE "helper_" "" area ${stem})
    set(tgt ${PREFIX}_helper_${area})
    add_executable(${tgt} ${src})
    target_link_libraries(${tgt} PRIVATE ${libs} Threads::Threads)
    set_target_properties(${tgt} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testbin)
    list(APPEND helper_targets ${tgt})
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${DIR}/tests/test_*.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    string(REPLACE "test_" "" area ${stem})
    set(tgt ${PREFIX}_${area})
    add_executable(${tgt} ${src})
    target_link_libraries(${tgt} PRIVATE ${libs} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    set_target_properties(${tgt} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testbin)
    if(helper_targets)
      add_dependencies(${tgt} ${helper_targets})
    endif()
    add_test(NAME ${tgt} COMMAND ${tgt})
    set_tests_properties(${tgt} PROPERTIES
      ENVIRONMENT "ORVIK_TEST_BIN=${CMAKE_BINARY_DIR}/testbin;ORVIK_TEST_DATA=${DIR}/tests/data;ORVIK_TEST_OUT=${CMAKE_BINARY_DIR}/testout;ORVIK_PROGRAM_BIN=${CMAKE_BINARY_DIR}/bin"
      TIMEOUT 600)
  endforeach()
endfunction()

# orvik_test_folder(PREFIX LIBS...): the tests of the calling folder.
function(orvik_test_folder PREFIX)
  orvik_tests_in(${PREFIX} ${CMAKE_CURRENT_SOURCE_DIR} ${ARGN})
endfunction()

# orvik_concern_tests(PREFIX LIBS...): the tests of every concern folder of
# the calling library (platform/fs/tests, support/decode/tests ...) and of the
# library's own tests/ folder, all under the library's prefix.
function(orvik_concern_tests PREFIX)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${dirs})
    if(IS_DIRECTORY ${dir}/tests)
      orvik_tests_in(${PREFIX} ${dir} ${ARGN})
    endif()
  endforeach()
endfunction()
