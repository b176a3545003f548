# Lists the files of the zip's folder for the installer (installer.nsi.in), so
# that the installer and its uninstaller name the same files: the macro
# InstallFiles packs each into its place below $INSTDIR, UninstallFiles
# removes each and then the folders below $INSTDIR that they made, deepest
# first (RMDir leaves a folder that holds anything else), and INSTALLED_KB is
# their size for Windows' list of installed programs.
#   cmake -DFOLDER=<the zip's folder> -DOUTPUT=<files.nsh> -P installer-files.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${FOLDER} ${FOLDER}/*)
list(SORT files)

set(install "")
set(uninstall "")
set(folders "")
set(bytes 0)
set(out_path "")
foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    string(REPLACE "/" "\\" windows_file "${file}")
    string(REPLACE "/" "\\" windows_folder "\\${folder}")
    if(folder STREQUAL "")
        set(windows_folder "")
    endif()
    if(NOT out_path STREQUAL "$INSTDIR${windows_folder}")
        set(out_path "$INSTDIR${windows_folder}")
        string(APPEND install "    SetOutPath \"${out_path}\"\n")
    endif()
    string(APPEND install "    File \"${FOLDER}/${file}\"\n")
    string(APPEND uninstall "    Delete \"$INSTDIR\\${windows_file}\"\n")
    while(NOT folder STREQUAL "")
        list(APPEND folders "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
    file(SIZE ${FOLDER}/${file} size)
    math(EXPR bytes "${bytes} + ${size}")
endforeach()

# A folder sorts before every folder inside it.
list(REMOVE_DUPLICATES folders)
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
    string(REPLACE "/" "\\" windows_folder "${folder}")
    string(APPEND uninstall "    RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()
math(EXPR kilobytes "(${bytes} + 1023) / 1024")

file(WRITE ${OUTPUT}
    "!define INSTALLED_KB ${kilobytes}\n"
    "!macro InstallFiles\n${install}!macroend\n"
    "!macro UninstallFiles\n${uninstall}!macroend\n")
