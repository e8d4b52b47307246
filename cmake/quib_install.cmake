# What `cmake --install` (and `make install`) puts under the prefix:
#   include/quib/            the public headers (ui/*.h, notify/*.h; nothing of ui/internal/)
#   lib/libquib.a, lib/libquib.so.1.0.0 (SONAME libquib.so.1), lib/libquib_host_stub.a
#   lib/cmake/quib/          the package: find_package(quib CONFIG) gives quib::quib,
#                            quib::quib_static, quib::quib_shared, quib::host_stub (quib::sim)
#   lib/pkgconfig/           quib.pc (shared kit), quib-static.pc, quib-host-stub.pc (quib-sim.pc)
#   bin/quib-notifyd, bin/test_sdk_fixes, bin/quib-fontbake (where FreeType, HarfBuzz and libpng
#                            were found)
# and, where SDL2 was found, lib/libquib_sim.so.1 and lib/libquib_sim_auto.a (sim/).
# and, where libpng was found, lib/libquib_font.a, include/quib/quib_font*.h, quib::font and
# lib/pkgconfig/quib-font.pc (font/).
# and, where libpng and libjpeg were found, lib/libquib_image.a, include/quib/quib_image.h,
# quib::image and lib/pkgconfig/quib-image.pc (image/).
# and, where libpng was found, lib/libquib_testing.a, include/quib/quib_testing.h, quib::testing
# and lib/pkgconfig/quib-testing.pc (testing/).
# Nothing installed names the prefix but the pkg-config files, written at install time: run
# paths are relative ($ORIGIN), and the CMake package finds its prefix from where it lies.
# The build tree exports the same targets, so a project can also use an uninstalled kit
# (quib_DIR=<build>).
include(CMakePackageConfigHelpers)

set(QUIB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quib)

file(GLOB QUIB_INSTALLED_HEADERS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/ui/*.h ${PROJECT_SOURCE_DIR}/notify/*.h)
install(FILES ${QUIB_INSTALLED_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quib)

install(TARGETS quib ${QUIB_SECOND_KIT} quib_host_stub_archive EXPORT quibTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# An installed program finds the prefix's libraries (a shared kit, the simulator for
# QUIB_SIM) in the prefix's lib/ wherever the prefix is, with no LD_LIBRARY_PATH.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(QUIB_PROGRAM_RPATH "${CMAKE_INSTALL_FULL_LIBDIR}")
else()
  file(RELATIVE_PATH QUIB_BIN_TO_LIB /p/${CMAKE_INSTALL_BINDIR} /p/${CMAKE_INSTALL_LIBDIR})
  set(QUIB_PROGRAM_RPATH "\$ORIGIN/${QUIB_BIN_TO_LIB}")
endif()
set_target_properties(test_sdk_fixes PROPERTIES INSTALL_RPATH "${QUIB_PROGRAM_RPATH}")
install(TARGETS quib-notifyd test_sdk_fixes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET quib-fontbake)
  install(TARGETS quib-fontbake RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# ---- CMake package ----------------------------------------------------------------------------

install(EXPORT quibTargets NAMESPACE quib:: DESTINATION ${QUIB_CMAKE_DIR})
export(EXPORT quibTargets NAMESPACE quib:: FILE ${PROJECT_BINARY_DIR}/quibTargets.cmake)

# QUIB_SIM_DIR: where the simulator lies, installed and in this tree (sim/); the package gives
# it to programs of a static kit as their run path (quibConfig.cmake.in says why).
# QUIB_FONT_DIR: where the shipped font lies, which the package tells programs that link the
# font library (quibConfig.cmake.in).
set(QUIB_SIM_DIR ${CMAKE_INSTALL_LIBDIR})
set(QUIB_FONT_DIR ${CMAKE_INSTALL_DATADIR}/quib/fonts/default)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quibConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/quibConfig.cmake INSTALL_DESTINATION ${QUIB_CMAKE_DIR}
  PATH_VARS QUIB_SIM_DIR QUIB_FONT_DIR)
set(QUIB_SIM_DIR ${PROJECT_BINARY_DIR}/sim)
set(QUIB_FONT_DIR ${PROJECT_BINARY_DIR}/share/quib/fonts/default)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quibConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quibConfig.cmake INSTALL_DESTINATION ${PROJECT_BINARY_DIR}
  INSTALL_PREFIX ${PROJECT_BINARY_DIR} PATH_VARS QUIB_SIM_DIR QUIB_FONT_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quibConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/quibConfig.cmake
  ${PROJECT_BINARY_DIR}/quibConfigVersion.cmake DESTINATION ${QUIB_CMAKE_DIR})

# ---- pkg-config -------------------------------------------------------------------------------
# Written at install time, so that the files name the prefix the kit is installed under
# (`cmake --install build --prefix DIR`), not the one configured.

set(QUIB_PC_FILES quib quib-static quib-host-stub)
if(TARGET quib_font)
  list(APPEND QUIB_PC_FILES quib-font)
endif()
if(TARGET quib_image)
  list(APPEND QUIB_PC_FILES quib-image)
endif()
if(TARGET quib_testing)
  list(APPEND QUIB_PC_FILES quib-testing)
endif()
# A program with the static kit in it is what loads the simulator for QUIB_SIM, through its own
# run path: quib-static gives it the prefix's lib/ where the simulator is installed there.
set(QUIB_PC_STATIC_RPATH "")
if(TARGET quib_sim)
  list(APPEND QUIB_PC_FILES quib-sim)
  set(QUIB_PC_STATIC_RPATH " -Wl,-rpath,\${libdir}")
endif()
set(QUIB_PC_DIR ${PROJECT_BINARY_DIR}/pkgconfig)
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(QUIB_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(QUIB_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
install(CODE "
set(PROJECT_VERSION [[${PROJECT_VERSION}]])
set(QUIB_PC_LIBDIR [[${QUIB_PC_LIBDIR}]])
set(QUIB_PC_INCLUDEDIR [[${QUIB_PC_INCLUDEDIR}]])
set(QUIB_PC_STATIC_RPATH [[${QUIB_PC_STATIC_RPATH}]])
set(QUIB_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
foreach(pc ${QUIB_PC_FILES})
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/\${pc}.pc.in\" \"${QUIB_PC_DIR}/\${pc}.pc\" @ONLY)
endforeach()
")
list(TRANSFORM QUIB_PC_FILES REPLACE "(.+)" "${QUIB_PC_DIR}/\\1.pc" OUTPUT_VARIABLE QUIB_PC_PATHS)
install(FILES ${QUIB_PC_PATHS} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
