# Text through the outside font library. The source brings its own recording fake of the
# library, so it is not named *_test.cpp: the plain-test glob would link it with the host stubs.
quib_add_test(gfx_font_lib_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gfx_font_lib.cpp NO_HOST_STUB)
