// Writes the experience table text from the level rule, byte for byte, to the
// file named on the command line (or to standard output).
#include "skill.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    const std::string text = ExpTableTextByRule();
    if (argc < 2) {
        std::cout << text;
        return 0;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_exp_table: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
