# Installation and the CMake package. `cmake --install BUILD --prefix P` ships:
#   include/swkit/swkit.hpp      the one public include
#   include/swkit/...            the public headers (cmake/public_headers.cmake), in the tree's
#                                folders, and platform/version.hpp
#   lib/                         every library swkit_installed() declared (static, or shared with
#                                -DBUILD_SHARED_LIBS=ON)
#   lib/cmake/swkit/             swkitConfig.cmake, swkitConfigVersion.cmake, the exported targets
#   lib/pkgconfig/swkit.pc       the same libraries for pkg-config
#   bin/                         swplay, kb2-server
#   share/doc/swkit/             the docs
include(CMakePackageConfigHelpers)

# swkit::all: every family and component in one catalog (catalog/builtin_catalog.hpp).
add_library(swkit_all INTERFACE)
target_link_libraries(swkit_all INTERFACE swkit_catalog)
swkit_installed(swkit_all all)

# swkit::plugin: what a plugin compiles against. It links no swkit library; the program that
# loads the plugin provides the runtime (platform/fsm/plugin.hpp).
add_library(swkit_plugin INTERFACE)
target_link_libraries(swkit_plugin INTERFACE $<BUILD_INTERFACE:swkit_options> glm::glm nlohmann_json::nlohmann_json)
target_compile_features(swkit_plugin INTERFACE cxx_std_20)
swkit_installed(swkit_plugin plugin)

get_property(swkit_targets GLOBAL PROPERTY SWKIT_INSTALLED_TARGETS)
foreach(t IN LISTS swkit_targets)
  # Exported targets carry the language level their headers need.
  target_compile_features(${t} INTERFACE cxx_std_20)
endforeach()
install(TARGETS ${swkit_targets} EXPORT swkitTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS swplay kb2-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The public headers, from their explicit list; include/swkit/swkit.hpp is the one include.
include(cmake/public_headers.cmake)
set(swkit_header_folders platform actions catalog content_packs components ui_bridge)
file(GLOB_RECURSE swkit_tree_headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/platform/*.hpp ${PROJECT_SOURCE_DIR}/actions/*.hpp ${PROJECT_SOURCE_DIR}/catalog/*.hpp
  ${PROJECT_SOURCE_DIR}/content_packs/*.hpp ${PROJECT_SOURCE_DIR}/components/*.hpp
  ${PROJECT_SOURCE_DIR}/ui_bridge/*.hpp)
foreach(h IN LISTS swkit_tree_headers)
  if(NOT h IN_LIST SWKIT_PUBLIC_HEADERS AND NOT h MATCHES "_internal\\.hpp$")
    message(FATAL_ERROR "${h} is neither in cmake/public_headers.cmake nor named *_internal.hpp")
  endif()
endforeach()
foreach(h IN LISTS SWKIT_PUBLIC_HEADERS)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${h})
    message(FATAL_ERROR "cmake/public_headers.cmake lists ${h}, which does not exist")
  endif()
  if(h MATCHES "^include/swkit/")
    string(REGEX REPLACE "^include/swkit/" "" rel ${h})
  else()
    set(rel ${h})
  endif()
  get_filename_component(dir ${rel} DIRECTORY)
  install(FILES ${h} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/swkit/${dir})
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/include/platform/version.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/swkit/platform)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(swkit_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/swkit)
install(EXPORT swkitTargets NAMESPACE swkit:: DESTINATION ${swkit_cmake_dir})
configure_package_config_file(cmake/swkitConfig.cmake.in ${PROJECT_BINARY_DIR}/swkitConfig.cmake
  INSTALL_DESTINATION ${swkit_cmake_dir})
# 0.x releases change the interface with their minor version; plugins need the exact version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/swkitConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/swkitConfig.cmake ${PROJECT_BINARY_DIR}/swkitConfigVersion.cmake
  DESTINATION ${swkit_cmake_dir})

# pkg-config: the libraries dependents first, as a static link needs them. The file finds its
# prefix from its own place, so installing with --prefix P works.
set(swkit_pc_libs "")
foreach(t IN LISTS swkit_targets)
  get_target_property(type ${t} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    set(swkit_pc_libs "-l${t} ${swkit_pc_libs}")
  endif()
endforeach()
file(RELATIVE_PATH swkit_pc_up /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" swkit_pc_up "${swkit_pc_up}")
configure_file(cmake/swkit.pc.in ${PROJECT_BINARY_DIR}/swkit.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/swkit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# `cmake --build BUILD --target swkit_installable` builds what is installed and nothing else.
add_custom_target(swkit_installable)
foreach(t IN LISTS swkit_targets ITEMS swplay kb2-server)
  get_target_property(type ${t} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    add_dependencies(swkit_installable ${t})
  endif()
endforeach()
