# The overlay hooks with a recording overlay in place of the host one.
quib_add_test(overlay_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/overlay.cpp NO_HOST_STUB)
