# List-view image icons with an image scaler linked. The source defines the scaler itself, so
# it is not named *_test.cpp: the plain list tests must keep running without one.
quib_add_test(widget_list_scaler_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/widget_list_scaler.cpp)
