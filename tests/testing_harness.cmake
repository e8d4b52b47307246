# The application test harness (testing/), where it is built. Its cases drive the kit only
# through the harness; the source is not named *_test.cpp, so the plain-test glob leaves it to
# this file, which adds the harness library.
if(NOT TARGET quib_testing)
  return()
endif()
quib_add_test(testing_harness_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/testing_harness.cpp
  LIBS quib_testing)
