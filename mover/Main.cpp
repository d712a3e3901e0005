/*
 * Hands the command-line arguments, without the program name, to RunProgram.
 */
#include <string>
#include <vector>

#include "mover/MoverProgram.h"

int main(int argc, char** argv) {
    return velmaro::mover::RunProgram(std::vector<std::string>(argv + 1, argv + argc));
}
