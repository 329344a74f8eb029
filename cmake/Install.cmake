# Installation: headers, the two static libraries, the self-check executable, a
# CMake package (find_package(vorn_elf CONFIG)) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS vorn_elf check_harness
  EXPORT vorn_elfTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS vorn-elf-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY crates/vorn-elf/include/vorn_elf crates/check-harness/include/check_harness
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(VORN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorn_elf)
install(EXPORT vorn_elfTargets NAMESPACE vorn_elf:: DESTINATION ${VORN_CMAKE_DIR})
configure_package_config_file(cmake/vorn_elfConfig.cmake.in ${PROJECT_BINARY_DIR}/vorn_elfConfig.cmake
  INSTALL_DESTINATION ${VORN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vorn_elfConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/vorn_elfConfig.cmake
  ${PROJECT_BINARY_DIR}/vorn_elfConfigVersion.cmake
  cmake/VornCheckDiscovery.cmake
  DESTINATION ${VORN_CMAKE_DIR})

configure_file(cmake/vorn_elf.pc.in ${PROJECT_BINARY_DIR}/vorn_elf.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorn_elf.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
