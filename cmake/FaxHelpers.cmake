# Adds each listed folder that holds a CMakeLists.txt.
function(fax_add_subdirs)
    foreach(dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# Every test program reuses one precompiled header of the Qt modules nearly
# all of them include: parsing Qt's headers was most of a test's compile.
# The header target carries the macros every test has (Core, Gui, Widgets,
# Test), so the header stays valid for each of them.
function(fax_test_pch_target)
    if(TARGET fax_test_pch)
        return()
    endif()
    # A source of the tree, not one written at configure time: a new time
    # stamp would make every test program compile again.
    add_library(fax_test_pch STATIC ${PROJECT_SOURCE_DIR}/tests/support/TestPch.cpp)
    set_target_properties(fax_test_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(fax_test_pch PRIVATE Qt5::Test Qt5::Widgets)
    target_precompile_headers(fax_test_pch PRIVATE <QtCore> <QtGui> <QtWidgets>)
endfunction()

# fax_add_test(TestName SOURCES a.cpp ... LIBS lib ... [GUI | WINDOWS] [SLOW])
# One QtTest executable, run by CTest with the offscreen platform.
# GUI and WINDOWS tests need widgets and are left out of builds without them;
# GUI tests are also labelled "gui", which the sanitizer run leaves out, while
# the fax client's window tests (WINDOWS, labelled "windows") run there too.
# SLOW tests (label "slow") take minutes; they run by default, first, and
# `ctest -LE slow` leaves them out.
function(fax_add_test name)
    cmake_parse_arguments(T "GUI;WINDOWS;SLOW" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if((T_GUI OR T_WINDOWS) AND NOT FAX_WITH_GUI)
        return()
    endif()
    if(NOT T_SOURCES)
        set(T_SOURCES ${name}.cpp)
    endif()
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE testsupport Qt5::Test ${T_LIBS})
    if(FAX_TEST_PCH)
        fax_test_pch_target()
        target_precompile_headers(${name} REUSE_FROM fax_test_pch)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;FAX_BIN_DIR=${FAX_BIN_DIR}")
    set(labels)
    if(T_GUI)
        list(APPEND labels gui)
    elseif(T_WINDOWS)
        list(APPEND labels windows)
    endif()
    if(T_SLOW)
        list(APPEND labels slow)
        # Started first: a run without the times of an earlier one (a fresh
        # build) would otherwise start them late and end waiting on them.
        set_tests_properties(${name} PROPERTIES COST 1000)
    endif()
    if(labels)
        set_tests_properties(${name} PROPERTIES LABELS "${labels}")
    endif()
endfunction()
