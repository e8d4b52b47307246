# The desktop simulator: what a frame costs through it (a program linked with quib::sim, so
# the simulator is chosen at build time), and the gallery under a virtual X server, chosen at
# run time by QUIB_SIM and driven through its window's mouse, its picture compared with the
# kit's frame dump.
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
add_test(NAME sim_xvfb
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/sim/sim_xvfb_test.py
          --gallery $<TARGET_FILE:quib_gallery> --frame-cost $<TARGET_FILE:sim_frame_cost>
          --sim-dir $<TARGET_FILE_DIR:quib_sim>)
set_tests_properties(sim_xvfb PROPERTIES TIMEOUT 60)
