# Shared build settings of the library, its tests, benchmarks and examples.

function(ostrand_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(OSTRAND_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Every library source names itself in the exceptions it throws: its base name, without folder and
# extension ("File", "CommPort").
function(ostrand_name_sources)
    foreach(src IN LISTS ARGN)
        get_filename_component(base "${src}" NAME_WE)
        set_property(SOURCE "${src}" APPEND PROPERTY COMPILE_DEFINITIONS "OSTRAND_SOURCE_FILE=\"${base}\"")
    endforeach()
endfunction()

# The folders where the compiler keeps the C++ runtime DLLs that the library, its tests and its users
# share: the compiler's own folder (a native MSYS2 toolchain keeps them in its bin/) and the compiler's
# library search folders (Debian's cross toolchain keeps them there).
set(OSTRAND_RUNTIME_DIRS "")
set(OSTRAND_RUNTIME_DLLS "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND WIN32)
    get_filename_component(dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
    list(APPEND OSTRAND_RUNTIME_DIRS "${dir}")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-search-dirs
                    OUTPUT_VARIABLE search OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(search MATCHES "(^|\n)libraries: =([^\n]*)")
        set(dirs "${CMAKE_MATCH_2}")
        if(NOT CMAKE_HOST_WIN32)
            string(REPLACE ":" ";" dirs "${dirs}")
        endif()
        foreach(dir IN LISTS dirs)
            get_filename_component(dir "${dir}" ABSOLUTE)
            if(IS_DIRECTORY "${dir}")
                list(APPEND OSTRAND_RUNTIME_DIRS "${dir}")
            endif()
        endforeach()
    endif()
    list(REMOVE_DUPLICATES OSTRAND_RUNTIME_DIRS)

    # The build tree needs them beside the test programs before anything is installed.
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        find_file(OSTRAND_RUNTIME_${dll} ${dll} PATHS ${OSTRAND_RUNTIME_DIRS}
                  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
        if(NOT OSTRAND_RUNTIME_${dll})
            message(FATAL_ERROR "MinGW runtime ${dll} not found in ${OSTRAND_RUNTIME_DIRS}")
        endif()
        list(APPEND OSTRAND_RUNTIME_DLLS "${OSTRAND_RUNTIME_${dll}}")
    endforeach()
endif()

# Puts the runtime DLLs beside the targets in the build tree (one copy per output folder).
function(ostrand_copy_runtime_dlls target)
    foreach(dll IN LISTS OSTRAND_RUNTIME_DLLS)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E copy_if_different "${dll}" "$<TARGET_FILE_DIR:${target}>"
            VERBATIM)
    endforeach()
endfunction()
