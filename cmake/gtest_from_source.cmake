# GoogleTest compiled with the project's compiler from the sources Debian's libgtest-dev ships,
# for a cross build: the installed libraries are built for the host. Gives the targets
# find_package(GTest) gives.
set(QUIB_GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH
  "GoogleTest's sources (gtest-all.cc), compiled when cross compiling")
if(NOT EXISTS ${QUIB_GTEST_SOURCE_DIR}/src/gtest-all.cc)
  message(FATAL_ERROR "no GoogleTest sources in ${QUIB_GTEST_SOURCE_DIR} (libgtest-dev ships them; "
    "tools/ensure-deps arm installs it)")
endif()

add_library(quib_gtest STATIC ${QUIB_GTEST_SOURCE_DIR}/src/gtest-all.cc)
target_include_directories(quib_gtest SYSTEM PUBLIC ${QUIB_GTEST_SOURCE_DIR}/include)
target_include_directories(quib_gtest PRIVATE ${QUIB_GTEST_SOURCE_DIR})
target_link_libraries(quib_gtest PUBLIC Threads::Threads)
add_library(quib_gtest_main STATIC ${QUIB_GTEST_SOURCE_DIR}/src/gtest_main.cc)
target_link_libraries(quib_gtest_main PUBLIC quib_gtest)
add_library(GTest::gtest ALIAS quib_gtest)
add_library(GTest::gtest_main ALIAS quib_gtest_main)
