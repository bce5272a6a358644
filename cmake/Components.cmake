# A component is one folder of sources built as an object library, so that each folder builds and tests on its own.
# intakehub_component(<target> <folder> [LIBS ...])
function(intakehub_component target folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.c)
    if(NOT sources)
        return()
    endif()
    add_library(${target} OBJECT ${sources})
    target_include_directories(${target} PUBLIC ${INTAKEHUB_INCLUDE_DIRS})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY ${INTAKEHUB_COMPONENT_GROUP} ${target})
endfunction()

# intakehub_tests(<target> <folder> LIBS ...): one test program for a folder of tests.
function(intakehub_tests target folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    # Only the folder itself: a subfolder of tests is a program of its own.
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE ${INTAKEHUB_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/Src ${CMAKE_SOURCE_DIR}/Tests)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
        INTAKEHUB_TEST_PLUGIN_DIR="${INTAKEHUB_TEST_PLUGIN_DIR}"
        INTAKEHUB_PLUGIN_DIR="${INTAKEHUB_PLUGIN_DIR}"
        INTAKEHUB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "INTAKEHUB_HOME=${CMAKE_BINARY_DIR}/test-home/${target}")
endfunction()

set(INTAKEHUB_INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/API ${CMAKE_SOURCE_DIR}/Platform)
