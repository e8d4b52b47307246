# The desktop simulator: the kit loading it by QUIB_SIM and the simulator's scale (against a
# stand-in, in every build); what a frame costs through it (a program linked with quib::sim,
# so the simulator is chosen at build time); and the gallery under a virtual X server, the
# simulator chosen at run time by QUIB_SIM, driven through its window's mouse, its picture
# compared with the frame dump.

# Loading by QUIB_SIM, against a stand-in library: no SDL needed. The test program lies beside
# the stand-in, where the kit looks first; its other cases lay out copies of it in scratch
# directories. The simulator's scale (when linked in, and fitted to the screen) against the
# same stand-in.
set(QUIB_FAKE_SIM_DIR ${CMAKE_CURRENT_BINARY_DIR}/fake_sim)
if(NOT QUIB_TESTS_ONLY OR backend_load_test IN_LIST QUIB_TESTS_ONLY OR
   sim_scale_test IN_LIST QUIB_TESTS_ONLY)
  add_library(quib_fake_sim SHARED ${CMAKE_CURRENT_SOURCE_DIR}/sim/fake_sim.c)
  target_include_directories(quib_fake_sim PRIVATE ${PROJECT_SOURCE_DIR}/ui)
  target_compile_options(quib_fake_sim PRIVATE ${QUIB_WARNINGS})
  set_target_properties(quib_fake_sim PROPERTIES OUTPUT_NAME quib_sim SOVERSION 1
    LIBRARY_OUTPUT_DIRECTORY ${QUIB_FAKE_SIM_DIR} C_VISIBILITY_PRESET hidden)
endif()
if(NOT QUIB_TESTS_ONLY OR backend_load_test IN_LIST QUIB_TESTS_ONLY)
  add_executable(backend_load_test ${CMAKE_CURRENT_SOURCE_DIR}/sim/backend_load_test.cpp)
  target_link_libraries(backend_load_test PRIVATE quib_test_main quib_host_stub
    ${CMAKE_DL_LIBS})
  target_compile_options(backend_load_test PRIVATE ${QUIB_WARNINGS})
  target_compile_definitions(backend_load_test PRIVATE
    QUIB_FAKE_SIM="$<TARGET_FILE:quib_fake_sim>")
  set_target_properties(backend_load_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUIB_FAKE_SIM_DIR})
  add_dependencies(backend_load_test quib_fake_sim)
  gtest_discover_tests(backend_load_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()
quib_add_test(sim_scale_test
  SOURCES sim/sim_scale_test.cpp ${PROJECT_SOURCE_DIR}/sim/quib_sim_auto.c LIBS quib_fake_sim)
if(TARGET sim_scale_test)
  target_include_directories(sim_scale_test PRIVATE ${PROJECT_SOURCE_DIR}/sim)
endif()

if(QUIB_TESTS_ONLY OR NOT TARGET quib_sim)
  return()
endif()

add_executable(sim_frame_cost ${CMAKE_CURRENT_SOURCE_DIR}/sim/sim_frame_cost.c)
target_link_libraries(sim_frame_cost PRIVATE quib_static quib_host_stub quib::sim)
target_compile_options(sim_frame_cost PRIVATE ${QUIB_WARNINGS})
set_target_properties(sim_frame_cost PROPERTIES LINKER_LANGUAGE CXX)

if(NOT QUIB_SYSTEM_TESTS)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_package(X11 REQUIRED) # SDL2's development files bring Xlib's
add_executable(x_close_window ${CMAKE_CURRENT_SOURCE_DIR}/sim/x_close_window.c)
target_link_libraries(x_close_window PRIVATE X11::X11)
target_compile_options(x_close_window PRIVATE ${QUIB_WARNINGS})
add_test(NAME sim_xvfb
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/sim/sim_xvfb_test.py
          --gallery $<TARGET_FILE:quib_gallery> --settings $<TARGET_FILE:settings>
          --frame-cost $<TARGET_FILE:sim_frame_cost>
          --sim-dir $<TARGET_FILE_DIR:quib_sim> --close $<TARGET_FILE:x_close_window>)
set_tests_properties(sim_xvfb PROPERTIES TIMEOUT 60)
