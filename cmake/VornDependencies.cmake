# Dependency checks that stop the configure step with the Debian package to
# install, instead of a compile error halfway through the build.
#
#   vorn_find_package(<make-target> <debian-package> <find_package arguments...>)
#   vorn_find_pkg_config(<make-target> <debian-package> <prefix> <module>)
#   vorn_find_program(<make-target> <debian-package> <variable> <program>)
#   vorn_missing_package(<make-target> <debian-package> <what>)   (stops the configure step)
#
# <make-target> names the `scripts/install-deps` target that installs the
# package, so that the message says how to get it.

function(vorn_missing_package make_target debian_package what)
  if(PROJECT_IS_TOP_LEVEL)
    set(hint "`scripts/install-deps ${make_target}` installs everything `make ${make_target}` needs")
  else()
    # Pulled into another project, whose directory the script is not in.
    set(hint "`${PROJECT_SOURCE_DIR}/scripts/install-deps ${make_target}` installs it")
  endif()
  message(FATAL_ERROR "${what} not found: install the Debian package ${debian_package} (${hint})")
endfunction()

# A macro, so that <name>_FOUND and the package's other variables reach the caller.
macro(vorn_find_package make_target debian_package name)
  find_package(${name} ${ARGN} QUIET)
  if(NOT ${name}_FOUND)
    vorn_missing_package(${make_target} ${debian_package} "CMake package ${name}")
  endif()
endmacro()

macro(vorn_find_pkg_config make_target debian_package prefix module)
  if(NOT PKG_CONFIG_FOUND)
    vorn_missing_package(${make_target} pkg-config "pkg-config")
  endif()
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  if(NOT ${prefix}_FOUND)
    vorn_missing_package(${make_target} ${debian_package} "pkg-config module ${module}")
  endif()
endmacro()

function(vorn_find_program make_target debian_package variable program)
  find_program(${variable} ${program})
  if(NOT ${variable})
    vorn_missing_package(${make_target} ${debian_package} "program ${program}")
  endif()
endfunction()
