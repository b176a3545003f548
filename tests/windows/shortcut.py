#!/usr/bin/env python3
"""Prints what a Windows shortcut starts, as the Shell Link format lays it
out ([MS-SHLLINK]): its target on the first line, its working folder on the
second (empty when it has none).

    shortcut.py <file.lnk>
"""
import struct
import sys

LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")
HAS_TARGET_ID_LIST, HAS_LINK_INFO = 0x1, 0x2
# The strings that may follow the link info, in their order in the file.
HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION = (
    0x4, 0x8, 0x10, 0x20, 0x40)
IS_UNICODE = 0x80
VOLUME_ID_AND_LOCAL_BASE_PATH = 0x1


def c_string(data, at, unicode):
    if unicode:
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[at:end].decode("utf-16-le")
    return data[at:data.index(b"\0", at)].decode("cp1252")


def target(data, at):
    """The local path of the link info at `at`: its base path and suffix."""
    header_size, flags = struct.unpack_from("<2I", data, at + 4)
    if not flags & VOLUME_ID_AND_LOCAL_BASE_PATH:
        return ""
    base, suffix = struct.unpack_from("<I4xI", data, at + 16)
    unicode = header_size >= 0x24
    if unicode:
        base, suffix = struct.unpack_from("<2I", data, at + 28)
    return c_string(data, at + base, unicode) + c_string(data, at + suffix, unicode)


def main(path):
    with open(path, "rb") as file:
        data = file.read()
    if data[:4] != b"\x4c\0\0\0" or data[4:20] != LINK_CLSID:
        sys.exit(f"{path} is no shortcut")
    (flags,) = struct.unpack_from("<I", data, 20)
    at = 0x4C
    if flags & HAS_TARGET_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    path_of_target = ""
    if flags & HAS_LINK_INFO:
        path_of_target = target(data, at)
        at += struct.unpack_from("<I", data, at)[0]
    strings = {}
    width = 2 if flags & IS_UNICODE else 1
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION):
        if flags & flag:
            (count,) = struct.unpack_from("<H", data, at)
            text = data[at + 2:at + 2 + count * width]
            # Wine counts the string's terminating null too.
            strings[flag] = text.decode("utf-16-le" if width == 2 else "cp1252").rstrip("\0")
            at += 2 + count * width
    print(path_of_target)
    print(strings.get(HAS_WORKING_DIR, ""))


if __name__ == "__main__":
    main(sys.argv[1])
