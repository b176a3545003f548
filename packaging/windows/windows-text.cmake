# Makes the text files of a folder Windows' own text, which every Notepad
# shows as written: CR LF line ends, and a byte-order mark before UTF-8 text
# beyond ASCII (which Notepads before Windows 10's would read in the ANSI code
# page). The files come as Debian keeps them: LF line ends, UTF-8.
#   cmake -DFOLDER=<folder> -P windows-text.cmake
string(ASCII 239 187 191 byte_order_mark) # U+FEFF in UTF-8
file(GLOB_RECURSE files LIST_DIRECTORIES false ${FOLDER}/*)
foreach(file IN LISTS files)
    file(READ ${file} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    # Beyond ASCII: a byte of 0x80 or above, whose first hexadecimal digit is 8 to f.
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
    if(bytes MATCHES "(^| )[89a-f]" AND NOT hex MATCHES "^efbbbf")
        string(PREPEND text "${byte_order_mark}")
    endif()
    file(WRITE ${file} "${text}")
endforeach()
