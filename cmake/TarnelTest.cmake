# tarnel_add_test(tst_name SOURCES a.cpp ... LIBS lib ...)
# One Qt Test executable, registered with CTest under its own name.
function(tarnel_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # One source file: a unity batch would gain nothing and hide its anonymous namespace.
    set_target_properties(${name} PROPERTIES TARNEL_TEST_CODE ON UNITY_BUILD OFF)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarnel_test_support Qt6::Test tarnel_options)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_NO_THREADED_GLIB=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
endfunction()
