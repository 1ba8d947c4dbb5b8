# tarnel_add_test(tst_name SOURCES a.cpp ... LIBS lib ...)
# One Qt Test executable, registered with CTest under its own name.
function(tarnel_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # One source file: a unity batch would gain nothing and hide its anonymous namespace.
    set_target_properties(${name} PROPERTIES TARNEL_TEST_CODE ON UNITY_BUILD OFF)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarnel_test_support Qt6::Test tarnel_options)
    tarnel_use_test_headers(${name} "${ARG_LIBS}")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_NO_THREADED_GLIB=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
endfunction()

# The Qt headers every test reads, precompiled once per set of Qt modules and shared by all
# the tests of that set: a quarter of a test file's compile time. A precompiled header serves
# only files with the same Qt module macros, and QtTest's headers test the macros naming each
# folder's test data (no test looks for test data), so those are taken away.
set(TARNEL_TEST_HEADERS <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash>
    <QtCore/QDir> <QtCore/QFile> <QtCore/QTemporaryDir> <QtTest/QTest> <QtTest/QSignalSpy>
    <functional> <memory> <vector>)
set(TARNEL_TEST_NO_DATA_DIRS -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

function(tarnel_test_headers name)
    cmake_parse_arguments(ARG "" "" "LIBS;HEADERS" ${ARGN})
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp CONTENT "")
    add_library(${name} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    set_target_properties(${name} PROPERTIES TARNEL_TEST_CODE ON UNITY_BUILD OFF)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Network Qt6::Test tarnel_options)
    target_compile_options(${name} PRIVATE ${TARNEL_TEST_NO_DATA_DIRS})
    target_precompile_headers(${name} PRIVATE ${TARNEL_TEST_HEADERS} ${ARG_HEADERS})
endfunction()

function(tarnel_use_test_headers name libs)
    if("ui" IN_LIST libs OR "filelist" IN_LIST libs)
        set(headers tarnel_test_headers_widgets)
    elseif("Qt6::Gui" IN_LIST libs)
        return()  # Gui without Widgets: a test of its own kind
    else()
        set(headers tarnel_test_headers_core)
    endif()
    target_compile_options(${name} PRIVATE ${TARNEL_TEST_NO_DATA_DIRS})
    target_precompile_headers(${name} REUSE_FROM ${headers})
endfunction()
