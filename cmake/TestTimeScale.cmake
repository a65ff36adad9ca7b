# A slow machine is not to be failed by a clock: NORVANE_TEST_TIME_SCALE, read from the
# environment when the build is configured (a whole number, 1 when unset), multiplies every
# test's time limit, and reaches the Windows test programs, whose own waits scale with it.
# An emulated machine runs Wine ten to thirty times slower than the machine it stands on.
set(NORVANE_TEST_TIME_SCALE "$ENV{NORVANE_TEST_TIME_SCALE}")
if(NORVANE_TEST_TIME_SCALE STREQUAL "")
    set(NORVANE_TEST_TIME_SCALE 1)
elseif(NOT NORVANE_TEST_TIME_SCALE MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "NORVANE_TEST_TIME_SCALE is '${NORVANE_TEST_TIME_SCALE}', not a whole number from 1")
endif()
if(NOT NORVANE_TEST_TIME_SCALE EQUAL 1)
    message(STATUS "Test time limits scaled ${NORVANE_TEST_TIME_SCALE} times")
endif()

# Sets a test's time limit: seconds on a machine of ordinary speed.
function(norvane_time_limit test seconds)
    math(EXPR scaled "${seconds} * ${NORVANE_TEST_TIME_SCALE}")
    set_tests_properties(${test} PROPERTIES TIMEOUT ${scaled})
endfunction()
