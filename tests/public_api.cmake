# The kit's boundary, read from the public headers: a C program takes the address of every
# public function but the optional outside ones, so a prototype without a definition fails its
# link, and the shared kit must export exactly the functions the kit defines, none of its C++
# inside and no test seam.
if(QUIB_TESTS_ONLY)
  return()
endif()

# Declared in the public headers but defined by the application; the host stubs stand in.
set(QUIB_OUTSIDE_FUNCTIONS
  quib_font_set_fb quib_font_load quib_font_unload quib_font_reload_tier quib_font_drawtext
  quib_font_width_text quib_font_line_height quib_font_config_multifont
  quib_ui_global_render quib_ui_global_hit)
# Outside functions the kit binds weakly and does without (no image scaler: no image icons).
# The host stubs leave them undefined so that doing without stays testable, and the link
# program takes no address of them: it then proves that the kit links without them.
set(QUIB_OPTIONAL_FUNCTIONS
  quib_ui_img_scaled)

# Prototypes start at column 0 with their return type; typedefs, static inline helpers and
# the indented function-pointer fields of structs are no functions of the kit.
file(GLOB QUIB_API_HEADERS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/ui/*.h ${PROJECT_SOURCE_DIR}/notify/*.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUIB_API_HEADERS})
set(QUIB_API_FUNCTIONS "")
set(QUIB_API_INCLUDES "")
foreach(h ${QUIB_API_HEADERS})
  file(READ ${h} text)
  string(REGEX MATCHALL "\n[a-z][^\n;(]*[ *]quib_[a-z0-9_]+\\(" protos "\n${text}")
  foreach(p ${protos})
    if(p MATCHES "^\n(typedef|static)[ \t]")
      continue()
    endif()
    string(REGEX MATCH "quib_[a-z0-9_]+\\($" name "${p}")
    string(REGEX REPLACE "\\($" "" name "${name}")
    list(APPEND QUIB_API_FUNCTIONS ${name})
  endforeach()
  string(APPEND QUIB_API_INCLUDES "#include \"${h}\"\n")
endforeach()
list(REMOVE_DUPLICATES QUIB_API_FUNCTIONS)
list(SORT QUIB_API_FUNCTIONS)
if(NOT QUIB_API_FUNCTIONS)
  message(FATAL_ERROR "no public function found in ${QUIB_API_HEADERS}")
endif()
# The two lists name declared functions only, so a renamed prototype cannot hide behind them.
foreach(name ${QUIB_OUTSIDE_FUNCTIONS} ${QUIB_OPTIONAL_FUNCTIONS})
  if(NOT name IN_LIST QUIB_API_FUNCTIONS)
    message(FATAL_ERROR "${name} is listed as outside the kit, but no public header declares it")
  endif()
endforeach()

set(QUIB_API_LINKED ${QUIB_API_FUNCTIONS})
list(REMOVE_ITEM QUIB_API_LINKED ${QUIB_OPTIONAL_FUNCTIONS})
set(QUIB_API_ADDRESSES "")
foreach(name ${QUIB_API_LINKED})
  string(APPEND QUIB_API_ADDRESSES "    (void (*)(void))${name},\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/public_api_link.c @ONLY CONTENT
"/* Generated from the public headers by tests/public_api.cmake. */
@QUIB_API_INCLUDES@
#include <stddef.h>
#include <stdio.h>

void (*const quib_public_functions[])(void) = {
@QUIB_API_ADDRESSES@};

int main(void) {
    const size_t n = sizeof quib_public_functions / sizeof quib_public_functions[0];
    for (size_t i = 0; i < n; ++i) {
        if (!quib_public_functions[i]) {
            fprintf(stderr, \"public function %zu has no address\\n\", i);
            return 1;
        }
    }
    printf(\"%zu public functions linked\\n\", n);
    return 0;
}
")
add_executable(public_api_link ${CMAKE_CURRENT_BINARY_DIR}/public_api_link.c)
target_link_libraries(public_api_link PRIVATE quib_static quib_host_stub)
target_compile_options(public_api_link PRIVATE ${QUIB_WARNINGS} -pedantic)
set_target_properties(public_api_link PROPERTIES LINKER_LANGUAGE CXX)
add_test(NAME public_api_link COMMAND public_api_link)

set(QUIB_API_EXPORTS ${QUIB_API_FUNCTIONS})
list(REMOVE_ITEM QUIB_API_EXPORTS ${QUIB_OUTSIDE_FUNCTIONS} ${QUIB_OPTIONAL_FUNCTIONS})
list(JOIN QUIB_API_EXPORTS "\n" exports)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/public_api_exports.txt CONTENT "${exports}\n")
add_test(NAME public_api_exports
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIB=$<TARGET_FILE:quib_shared>
          -DEXPECTED=${CMAKE_CURRENT_BINARY_DIR}/public_api_exports.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/check_exports.cmake)
