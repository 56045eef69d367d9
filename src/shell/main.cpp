/*
 * Passes the arguments to ProgramRun::main and returns its result as exit code.
 */
#include "shell/programrun.h"

int main(int argc, char** argv)
{
    return ProgramRun::main(argc, argv);
}
