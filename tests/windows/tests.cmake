# The Windows build's entries (a cross build on Debian: included by
# tests/CMakeLists.txt): every suite runs under Wine (tests/windows/wine.sh,
# the build's CMAKE_CROSSCOMPILING_EMULATOR) in a Wine prefix that the fixture
# `wine` makes afresh for each ctest run; the offscreen suites without an X
# display, the others (x11: the window manager's suites and the *_windows
# entries) on Qt's windows platform under openbox (tests/windows/on-desktop.sh),
# in a prefix of their own.
add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --new-prefix)
add_test(NAME wine_prefix_desktop COMMAND ${HALVEX_WINE_ON_DESKTOP} --new-prefix)
set_tests_properties(wine_prefix wine_prefix_desktop PROPERTIES
    FIXTURES_SETUP wine LABELS offscreen TIMEOUT 120)
add_test(NAME wine_end COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --end)
set_tests_properties(wine_end PROPERTIES FIXTURES_CLEANUP wine LABELS offscreen)

# The window's suites again on Qt's windows platform, under openbox: Windows'
# own style (windowsvista), fonts, message boxes and focus.
foreach(name tst_form1 tst_calculate tst_levelaids tst_savestate tst_themes tst_sheets)
    add_test(NAME ${name}_windows
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/on-desktop.sh
                     ${HALVEX_WINE_ON_DESKTOP} $<TARGET_FILE:${name}>)
    set_tests_properties(${name}_windows PROPERTIES RUN_SERIAL TRUE LABELS x11)
endforeach()

get_property(entries DIRECTORY PROPERTY TESTS)
foreach(entry IN LISTS entries)
    if(entry MATCHES "^wine_")
        continue()
    endif()
    # (program_windows and installer_windows, added after this loop, make
    # prefixes of their own.)
    set_property(TEST ${entry} APPEND PROPERTY FIXTURES_REQUIRED wine)
    get_test_property(${entry} LABELS labels)
    if(NOT "x11" IN_LIST labels)
        # Wine would open its desktop on a display that it is handed.
        set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT_MODIFICATION DISPLAY=unset:)
    endif()
endforeach()

# Suites whose every case asks an X11 window manager (xdotool and xprop:
# minimise, taskbar, frames) and so cannot run on Windows: built, shown by CTest
# as disabled with the reason configure prints, until they have Windows cases.
set(windows_x11_only
    "tst_multiple|its cases drive an X11 window manager through xdotool and xprop: Windows needs cases of its own"
    "tst_desktop|its cases drive an X11 window manager through xdotool and xprop: Windows needs cases of its own")
foreach(suite IN LISTS windows_x11_only)
    string(REPLACE "|" ";" suite "${suite}")
    list(GET suite 0 entry)
    list(GET suite 1 reason)
    message(STATUS "${entry} does not run on Windows: ${reason}")
    set_tests_properties(${entry} PROPERTIES DISABLED TRUE)
endforeach()

# The zip as a user meets it: unpacked into a folder with a space in its name,
# started in a fresh Wine prefix of its own, driven by real keys under openbox.
add_test(NAME program_windows
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/program.sh ${HALVEX_WINDOWS_ZIP}
                 $<TARGET_FILE:halvex-client-size>)
set_tests_properties(program_windows PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS x11)

# The installer as a user meets it: installed silently in a fresh Wine prefix
# of its own, the program started as its Start menu shortcut starts it and
# driven by real keys under openbox, then uninstalled.
add_test(NAME installer_windows
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer.sh ${HALVEX_WINDOWS_INSTALLER}
                 ${HALVEX_WINDOWS_ZIP} $<TARGET_FILE:halvex-client-size>)
set_tests_properties(installer_windows PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS x11)

# What a Windows screen reader learns through UI Automation: a client of our
# own reads the zip's program while real keys drive it. Under a Wine before 10
# or with a Qt before 6.8 it reports itself skipped, with the reason; so it
# does where MinGW-w64's headers (before release 12) declare no IUIAutomation.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <windows.h>
#include <uiautomation.h>
int main() { IUIAutomation* automation = nullptr; return automation != nullptr; }"
    HALVEX_MINGW_HAS_UIA_CLIENT)
if(HALVEX_MINGW_HAS_UIA_CLIENT)
    add_executable(uiaclient windows/uiaclient.cpp)
    set_target_properties(uiaclient PROPERTIES AUTOMOC OFF AUTOUIC OFF) # no Qt in it
    # Standalone (wmain, the C++ runtime linked in): it runs from the build
    # folder in the program's fresh Wine prefix.
    target_compile_options(uiaclient PRIVATE -municode)
    target_link_options(uiaclient PRIVATE -municode -static)
    target_link_libraries(uiaclient PRIVATE ole32 oleaut32 uuid)
    add_test(NAME screen_reader_windows
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/screen-reader.sh ${HALVEX_WINDOWS_ZIP}
                     $<TARGET_FILE:uiaclient> ${Qt6_VERSION})
    set_tests_properties(screen_reader_windows PROPERTIES
        TIMEOUT 300 RUN_SERIAL TRUE LABELS x11 SKIP_RETURN_CODE 77)
else()
    halvex_add_skipped_test(screen_reader_windows x11
        "MinGW-w64's headers declare no IUIAutomation (MinGW-w64 12's do)")
endif()
