# The Qt for Windows that a cross build links: HALVEX_QT_WINDOWS when given,
# or else the one tools/build-qt-windows.sh keeps (its --prefix), asked anew at
# every configure, since a change to that script moves it. Its build tools
# (moc, rcc, uic) are the host's, from Debian's qt6-base-dev-tools, of the
# same version.
set(HALVEX_QT_WINDOWS "" CACHE PATH
    "The Qt for Windows to build against (empty: the one tools/build-qt-windows.sh keeps)")
if(NOT HALVEX_QT_WINDOWS)
    execute_process(
        COMMAND ${PROJECT_SOURCE_DIR}/tools/build-qt-windows.sh --prefix
        OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    set(HALVEX_QT_WINDOWS "${prefix}")
endif()
if(NOT EXISTS "${HALVEX_QT_WINDOWS}/lib/cmake/Qt6/Qt6Config.cmake")
    message(FATAL_ERROR "No Qt for Windows in ${HALVEX_QT_WINDOWS}: build it with "
                        "tools/build-qt-windows.sh (make windows does)")
endif()
message(STATUS "Qt for Windows: ${HALVEX_QT_WINDOWS}")
list(APPEND CMAKE_FIND_ROOT_PATH "${HALVEX_QT_WINDOWS}")
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# The MinGW runtime that the program and Qt link: beside the program in the
# zip, on Wine's PATH for the tests.
set(HALVEX_MINGW_RUNTIME)
foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${dll}")
    endif()
    list(APPEND HALVEX_MINGW_RUNTIME "${path}")
endforeach()

# What the build made runs under Wine (CTest's suites too), in a Wine prefix of
# the build's own that the suites' fixture makes afresh (tests/windows/wine.sh).
set(dll_folders "${HALVEX_QT_WINDOWS}/bin")
foreach(dll IN LISTS HALVEX_MINGW_RUNTIME)
    get_filename_component(folder "${dll}" DIRECTORY)
    list(APPEND dll_folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES dll_folders)
list(JOIN dll_folders ":" dll_folders)
# The suites on Qt's windows platform run in a prefix of their own, whose Wine
# server each ends, since its desktop stays on the X server it started on.
set(HALVEX_WINEPREFIX "${PROJECT_BINARY_DIR}/wine-prefix")
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/windows/wine.sh
    --prefix=${HALVEX_WINEPREFIX} --dlls=${dll_folders})
set(HALVEX_WINE_ON_DESKTOP ${PROJECT_SOURCE_DIR}/tests/windows/wine.sh
    --prefix=${HALVEX_WINEPREFIX}-desktop --dlls=${dll_folders})
