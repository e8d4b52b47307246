# Text through the outside font library. The source brings its own recording fake of the
# library, so it is not named *_test.cpp: the plain-test glob would link it with the host stubs.
quib_add_test(gfx_font_lib_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gfx_font_lib.cpp NO_HOST_STUB)
# The same against a library without the 32-bit drawer, which the kit binds weakly. Its cases
# carry a prefix, so that ctest tells them from the first binary's.
if(NOT QUIB_TESTS_ONLY OR gfx_font_lib_no32_test IN_LIST QUIB_TESTS_ONLY)
  add_executable(gfx_font_lib_no32_test ${CMAKE_CURRENT_SOURCE_DIR}/gfx_font_lib.cpp)
  target_link_libraries(gfx_font_lib_no32_test PRIVATE quib_test_main)
  target_compile_options(gfx_font_lib_no32_test PRIVATE ${QUIB_WARNINGS})
  target_compile_definitions(gfx_font_lib_no32_test PRIVATE QUIB_FAKE_FONT_NO_DRAWTEXT32)
  gtest_discover_tests(gfx_font_lib_no32_test TEST_PREFIX "no32/" DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endif()
