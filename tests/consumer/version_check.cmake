# cmake -DCONFIG_VERSION_FILE=<ostrandConfigVersion.cmake> -P version_check.cmake
# Asks the installed version file what find_package(ostrand <version>) would ask it.
include("${CONFIG_VERSION_FILE}" OPTIONAL RESULT_VARIABLE found)
if(NOT found)
    message(FATAL_ERROR "no version file at ${CONFIG_VERSION_FILE}")
endif()
set(installed "${PACKAGE_VERSION}")
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" _ "${installed}")
set(major "${CMAKE_MATCH_1}")
set(minor "${CMAKE_MATCH_2}")
math(EXPR next_minor "${minor} + 1")
math(EXPR next_major "${major} + 1")

# requested version, whether the installed one must satisfy it
set(cases
    "${major}.${minor}" TRUE
    "${major}.${minor}.0" TRUE
    "${installed}" TRUE
    "${major}.${next_minor}" FALSE
    "${next_major}.${minor}" FALSE)
if(minor GREATER 0)
    # A class layout may change between 0.x minor versions; from 1.0 on only the major version counts.
    math(EXPR previous_minor "${minor} - 1")
    if(major EQUAL 0)
        list(APPEND cases "${major}.${previous_minor}" FALSE)
    else()
        list(APPEND cases "${major}.${previous_minor}" TRUE)
    endif()
endif()

set(failed 0)
while(cases)
    list(POP_FRONT cases request expected)
    string(REPLACE "." ";" parts "${request}")
    list(LENGTH parts PACKAGE_FIND_VERSION_COUNT)
    list(APPEND parts 0 0)
    list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
    list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
    list(GET parts 2 PACKAGE_FIND_VERSION_PATCH)
    set(PACKAGE_FIND_VERSION "${request}")
    unset(PACKAGE_VERSION_COMPATIBLE)
    include("${CONFIG_VERSION_FILE}")
    if(PACKAGE_VERSION_COMPATIBLE)
        set(answer TRUE)
    else()
        set(answer FALSE)
    endif()
    if(NOT answer STREQUAL expected)
        message(SEND_ERROR "ostrand ${installed} answers ${answer} to a request for ${request}, expected ${expected}")
        set(failed 1)
    endif()
endwhile()
if(NOT failed)
    message(STATUS "version file of ostrand ${installed}: compatibility as expected")
endif()
