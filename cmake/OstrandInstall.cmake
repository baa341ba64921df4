# The install tree: bin/ (ostrand.dll and the runtime DLLs), include/ostrand/, lib/ (import library)
# and lib/cmake/ostrand/ (package configuration exporting ostrand::ostrand).
include(CMakePackageConfigHelpers)

set(OSTRAND_CONFIG_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ostrand)

if(OSTRAND_INSTALL_RUNTIME)
    set(runtime_set RUNTIME_DEPENDENCY_SET ostrandRuntime)
    # CMake reads a DLL's imports on its own only on a Windows build machine; the toolchain's objdump
    # reads them anywhere.
    if(CMAKE_OBJDUMP)
        install(CODE "
            set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
            set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
            set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${CMAKE_OBJDUMP}\")")
    endif()
endif()
install(TARGETS ostrand EXPORT ostrandTargets ${runtime_set}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The translators' tool, beside the library it links.
install(TARGETS ostrand-gather RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(OSTRAND_INSTALL_RUNTIME)
    # The DLLs ostrand.dll imports, read from the DLL itself at install time. Only the toolchain's own
    # (MinGW names them lib*.dll) are installed; the system's DLLs are found on every Windows machine and
    # a cross build could not resolve them anyway.
    install(RUNTIME_DEPENDENCY_SET ostrandRuntime
        DESTINATION ${CMAKE_INSTALL_BINDIR}
        PRE_INCLUDE_REGEXES "^[Ll][Ii][Bb][^/\\\\]*\\.[Dd][Ll][Ll]$"
        PRE_EXCLUDE_REGEXES ".*"
        DIRECTORIES ${OSTRAND_RUNTIME_DIRS})
endif()
install(DIRECTORY include/ostrand DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")
install(FILES "${PROJECT_BINARY_DIR}/generated/ostrand/version.h"
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ostrand)
if(EXISTS "${PROJECT_SOURCE_DIR}/data/DATA")
    install(DIRECTORY data/DATA DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT ostrandTargets NAMESPACE ostrand:: DESTINATION ${OSTRAND_CONFIG_DESTINATION})
configure_package_config_file(cmake/ostrandConfig.cmake.in
    "${PROJECT_BINARY_DIR}/ostrandConfig.cmake"
    INSTALL_DESTINATION ${OSTRAND_CONFIG_DESTINATION})
# The DLL exports classes, so a change of layout breaks its users: while the version is 0.x only the same
# minor version is compatible, from 1.0 on the same major version.
if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(compatibility SameMinorVersion)
else()
    set(compatibility SameMajorVersion)
endif()
write_basic_package_version_file("${PROJECT_BINARY_DIR}/ostrandConfigVersion.cmake"
    VERSION ${PROJECT_VERSION} COMPATIBILITY ${compatibility})
install(FILES "${PROJECT_BINARY_DIR}/ostrandConfig.cmake" "${PROJECT_BINARY_DIR}/ostrandConfigVersion.cmake"
    "${PROJECT_SOURCE_DIR}/cmake/ostrandBoost.cmake"
    DESTINATION ${OSTRAND_CONFIG_DESTINATION})
