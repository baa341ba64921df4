# The Boost headers that ostrand's public headers include (<boost/shared_ptr.hpp>), for the library's own
# build and for the installed package. Boost has been found before (find_package/find_dependency).
#
# ostrand_use_boost_headers(<target> <stage-dir> [BUILD_TREE])
#   Native builds link Boost::headers. A cross build must not: Debian's Boost::headers names the build
#   machine's whole /usr/include, whose C library and system headers would then shadow the cross
#   compiler's. There only Boost's boost/ folder is shown, through <stage-dir>, a folder that holds
#   nothing but a link to it. BUILD_TREE keeps both out of the exported target.
function(ostrand_use_boost_headers target stage)
    cmake_parse_arguments(B "BUILD_TREE" "" "" ${ARGN})
    if(B_BUILD_TREE)
        set(scope PUBLIC)
        set(open "$<BUILD_INTERFACE:")
        set(close ">")
    else()
        set(scope INTERFACE)
        set(open "")
        set(close "")
    endif()

    if(NOT CMAKE_CROSSCOMPILING)
        target_link_libraries(${target} ${scope} "${open}Boost::headers${close}")
        return()
    endif()

    set(dirs "")
    if(TARGET Boost::headers)
        get_target_property(dirs Boost::headers INTERFACE_INCLUDE_DIRECTORIES)
    endif()
    list(APPEND dirs ${Boost_INCLUDE_DIRS})
    set(root "")
    foreach(dir IN LISTS dirs)
        if(EXISTS "${dir}/boost/shared_ptr.hpp")
            set(root "${dir}")
            break()
        endif()
    endforeach()
    if(NOT root)
        message(FATAL_ERROR "ostrand: the Boost found (${Boost_DIR}) has no boost/shared_ptr.hpp")
    endif()

    file(MAKE_DIRECTORY "${stage}")
    if(IS_SYMLINK "${stage}/boost")
        file(READ_SYMLINK "${stage}/boost" current)
        if(NOT current STREQUAL "${root}/boost")
            file(REMOVE "${stage}/boost")
        endif()
    endif()
    if(NOT EXISTS "${stage}/boost")
        file(CREATE_LINK "${root}/boost" "${stage}/boost" SYMBOLIC COPY_ON_ERROR)
    endif()
    target_include_directories(${target} SYSTEM ${scope} "${open}${stage}${close}")
endfunction()
