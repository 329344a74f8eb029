# vorn_system_library(<make-target> <debian-package> <name> <pkg-config module>)
#
# Finds a system library through pkg-config (vorn_find_pkg_config) and defines
# the in-tree target vorn_system_<name> that links it: the shared library for
# every target, except an executable that sets the property
# VORN_STATIC_SYSTEM_LIBRARIES, which gets the static archive instead. Loading
# a shared library costs page faults and relocations at every start, which is
# most of a short run (docs/performance.md).
#
# The installed package never names these targets: the libraries export the
# pkg-config imported target itself, so adopters link the shared library as
# before.
function(vorn_system_library make_target debian_package name module)
  string(TOUPPER "${name}" prefix)
  vorn_find_pkg_config(${make_target} ${debian_package} ${prefix} ${module})
  find_library(VORN_${prefix}_ARCHIVE NAMES lib${module}.a HINTS ${${prefix}_LIBRARY_DIRS})
  if(NOT VORN_${prefix}_ARCHIVE)
    vorn_missing_package(${make_target} ${debian_package} "static library lib${module}.a")
  endif()
  add_library(vorn_system_${name} INTERFACE)
  target_include_directories(vorn_system_${name} INTERFACE ${${prefix}_INCLUDE_DIRS})
  target_link_libraries(vorn_system_${name} INTERFACE
    "$<IF:$<BOOL:$<TARGET_PROPERTY:VORN_STATIC_SYSTEM_LIBRARIES>>,${VORN_${prefix}_ARCHIVE},PkgConfig::${prefix}>")
endfunction()
