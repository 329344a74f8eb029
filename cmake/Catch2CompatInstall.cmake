# Installation of the Catch2 front end, component catch2_compat: its headers
# in include/vorn_catch2, so that <catch2/...> resolves to them only for a
# project that asks for the component and never clashes with an installed
# Catch2; its two libraries; a CMake export and two pkg-config files.
install(TARGETS vorn_catch2 vorn_catch2_main
  EXPORT vorn_elf-catch2_compat
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn_catch2)
install(DIRECTORY crates/check-harness/catch2/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn_catch2)
install(EXPORT vorn_elf-catch2_compat NAMESPACE vorn_elf:: FILE vorn_elf-catch2_compat-targets.cmake
  DESTINATION ${VORN_CMAKE_DIR})
foreach(component vorn_catch2 vorn_catch2_main)
  configure_file(cmake/${component}.pc.in ${PROJECT_BINARY_DIR}/${component}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${component}.pc DESTINATION ${VORN_PC_DIR})
endforeach()
