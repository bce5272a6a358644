# What `cmake --install` gives an application or a plug-in of its own, and the CMake package through which they
# find it:
#
#     lib/libIntakeHub.so, lib/libIntakeHubPlatform.so   the two libraries, versioned, with their SONAMEs
#     lib/Plugins/                                       the shipped plug-ins, where the library looks beside itself
#     include/IntakeHub/                                 the headers of both libraries, included as in the tree:
#                                                        "IntakeHub/IntakeHub.h", "ML/Inc/Importer/...", "Core/Text.h"
#     include/IntakeHubPlugin/Plugin/ImporterPlugin.h    the plug-in interface, apart, so that a plug-in sees it alone
#     bin/intakehub                                      the example host
#     lib/cmake/IntakeHub/                               the package: IntakeHub::IntakeHub, IntakeHub::Platform and
#                                                        IntakeHub::PluginApi
#
# Installed binaries find the libraries relative to themselves, so the installed tree may be moved. Tests, test
# plug-ins and benchmarks are not installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(INTAKEHUB_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/IntakeHub)
set(INTAKEHUB_INSTALL_PLUGIN_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/IntakeHubPlugin)
# The library looks for plug-ins in "Plugins" beside itself (Foundation/DirectoryRegistry.cpp).
set(INTAKEHUB_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/Plugins)
set(INTAKEHUB_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/IntakeHub)

# The plug-in interface alone: one C header, no library. A plug-in links nothing of ours.
add_library(IntakeHubPluginApi INTERFACE)
target_include_directories(IntakeHubPluginApi INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/API>
                                                        $<INSTALL_INTERFACE:${INTAKEHUB_INSTALL_PLUGIN_INCLUDEDIR}>)
target_compile_features(IntakeHubPluginApi INTERFACE c_std_11)
set_target_properties(IntakeHubPluginApi PROPERTIES EXPORT_NAME PluginApi)

# The libraries' headers are C++20 and include the plug-in interface ("Plugin/ImporterPlugin.h").
target_include_directories(IntakeHubPlatform INTERFACE $<INSTALL_INTERFACE:${INTAKEHUB_INSTALL_INCLUDEDIR}>)
target_compile_features(IntakeHubPlatform INTERFACE cxx_std_20)
target_link_libraries(IntakeHubPlatform INTERFACE IntakeHubPluginApi)

# Before 1.0 a minor release may change the binary interface, so the SONAME carries both numbers.
set(INTAKEHUB_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set_target_properties(IntakeHubPlatform PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${INTAKEHUB_SOVERSION}
                                                   EXPORT_NAME Platform)
set_target_properties(IntakeHub PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${INTAKEHUB_SOVERSION}
                                           INSTALL_RPATH "$ORIGIN")
set_target_properties(intakehub PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

install(TARGETS IntakeHub IntakeHubPlatform IntakeHubPluginApi EXPORT IntakeHubTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS intakehub RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS FFmpegImporter CaptionsImporter BarsAndTone LIBRARY DESTINATION ${INTAKEHUB_INSTALL_PLUGINDIR})
# The FFmpeg plug-in loads its media part from the folder of its own name beside it (Plugins/FFmpeg/MediaPart.cpp).
install(TARGETS FFmpegImporterMedia LIBRARY DESTINATION ${INTAKEHUB_INSTALL_PLUGINDIR}/FFmpegImporter)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/API/IntakeHub ${CMAKE_SOURCE_DIR}/API/ML
        DESTINATION ${INTAKEHUB_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Platform/ DESTINATION ${INTAKEHUB_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
install(FILES ${CMAKE_SOURCE_DIR}/API/Plugin/ImporterPlugin.h DESTINATION ${INTAKEHUB_INSTALL_PLUGIN_INCLUDEDIR}/Plugin)

install(EXPORT IntakeHubTargets NAMESPACE IntakeHub:: DESTINATION ${INTAKEHUB_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/IntakeHubConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/IntakeHubConfig.cmake
                              INSTALL_DESTINATION ${INTAKEHUB_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/IntakeHubConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/IntakeHubConfig.cmake ${CMAKE_BINARY_DIR}/package/IntakeHubConfigVersion.cmake
        DESTINATION ${INTAKEHUB_INSTALL_CMAKEDIR})
