// The descriptors 0, 1 and 2, which every library takes for stdin, stdout and
// stderr. Standard C++ in the header; standardstreams_posix.cpp holds the
// POSIX calls.
#pragma once

// Opens /dev/null on each of the descriptors 0, 1 and 2 that the program was
// started without (`halvex-calculator 2>&-`, or a launcher that closed them).
// Left closed, the next file opened would take its number: the X connection
// would become stderr, and the first warning any library wrote would corrupt
// its stream. Called first in main(), before anything opens a file.
void OpenStandardStreams();
