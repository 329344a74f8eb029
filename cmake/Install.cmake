# Installation, read only with VORN_INSTALL (on when this project is the
# top-level one): headers, the two static libraries, the self-check executable,
# the fingerprint tool, a CMake package (find_package(vorn_elf CONFIG)), a
# pkg-config file per component, the manual page and the guides.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# One export set per package component, so that a project can load the
# harness without the library and its Nettle dependency.
foreach(component vorn_elf check_harness)
  install(TARGETS ${component}
    EXPORT vorn_elf-${component}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endforeach()
# The ready main belongs to the harness's component.
install(TARGETS check_harness_main EXPORT vorn_elf-check_harness ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The tools are there when VORN_BUILD_TOOLS built them (always, top-level).
foreach(tool vorn-elf-check vorn-elf-fingerprint)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(DIRECTORY crates/vorn-elf/include/vorn_elf crates/check-harness/include/check_harness
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(VORN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorn_elf)
foreach(component vorn_elf check_harness)
  install(EXPORT vorn_elf-${component} NAMESPACE vorn_elf:: FILE vorn_elf-${component}-targets.cmake
    DESTINATION ${VORN_CMAKE_DIR})
endforeach()
configure_package_config_file(cmake/vorn_elfConfig.cmake.in ${PROJECT_BINARY_DIR}/vorn_elfConfig.cmake
  INSTALL_DESTINATION ${VORN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vorn_elfConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/vorn_elfConfig.cmake
  ${PROJECT_BINARY_DIR}/vorn_elfConfigVersion.cmake
  cmake/VornCheckDiscovery.cmake
  DESTINATION ${VORN_CMAKE_DIR})

# The pkg-config file locates the prefix from its own directory, so that it is
# right for `cmake --install --prefix P` and for a prefix moved elsewhere, not
# only for the prefix known when configuring.
set(VORN_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${VORN_PC_DIR}")
  set(VORN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH VORN_PC_UP "/${VORN_PC_DIR}" "/")
  string(REGEX REPLACE "/$" "" VORN_PC_UP "${VORN_PC_UP}")
  set(VORN_PC_PREFIX "\${pcfiledir}/${VORN_PC_UP}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(VORN_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(VORN_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
# One file per component, as the CMake package has them. Only static archives
# are installed, so each file's plain Libs hold every library its archive
# needs: Nettle for vorn_elf, threads for check_harness (which opens the
# terminal database only when colour applies). The library does not use the
# harness, so vorn_elf.pc requires nothing of it.
list(JOIN NETTLE_LDFLAGS " " VORN_PC_NETTLE_LIBS)
foreach(component vorn_elf check_harness check_harness_main)
  configure_file(cmake/${component}.pc.in ${PROJECT_BINARY_DIR}/${component}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${component}.pc DESTINATION ${VORN_PC_DIR})
endforeach()

install(FILES docs/vorn-elf-check.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")

# The front ends: GoogleTest's and Catch2's names over the harness.
include(cmake/GtestCompatInstall.cmake)
include(cmake/Catch2CompatInstall.cmake)

# The installed archives hold no debug information unless asked for
# (VORN_INSTALL_DEBUG_INFO): an adopter's every link reads all of it, and its
# programs carry it, for frames in our code that few ever step into. A build
# type of Debug or RelWithDebInfo with the option on installs archives to
# debug the harness itself with. Last, after every archive is in place.
if(NOT VORN_INSTALL_DEBUG_INFO AND CMAKE_STRIP)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(vorn_installed_libdir "${CMAKE_INSTALL_LIBDIR}")
  else()
    set(vorn_installed_libdir "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
  endif()
  foreach(archive vorn_elf check_harness check_harness_main vorn_gtest vorn_gtest_main vorn_catch2
                  vorn_catch2_main)
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
      \"\$ENV{DESTDIR}${vorn_installed_libdir}/$<TARGET_FILE_NAME:${archive}>\" COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()
