# The GoogleTest-compatible front end as the package's component
# gtest_compat: vorn_elf::gtest and vorn_elf::gtest_main, and pkg-config
# vorn_gtest and vorn_gtest_main. Its headers go to include/vorn_gtest, so
# that <gtest/gtest.h> finds them only where a project asks for them and
# never clashes with an installed GoogleTest. Included by Install.cmake,
# which sets VORN_CMAKE_DIR, VORN_PC_DIR and the pkg-config prefixes.
install(TARGETS vorn_gtest vorn_gtest_main EXPORT vorn_elf-gtest_compat
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY crates/check-harness/gtest/include/gtest DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorn_gtest)
install(EXPORT vorn_elf-gtest_compat NAMESPACE vorn_elf:: FILE vorn_elf-gtest_compat-targets.cmake
  DESTINATION ${VORN_CMAKE_DIR})
foreach(component vorn_gtest vorn_gtest_main)
  configure_file(cmake/${component}.pc.in ${PROJECT_BINARY_DIR}/${component}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${component}.pc DESTINATION ${VORN_PC_DIR})
endforeach()
