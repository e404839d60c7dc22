// retablo: the command line (app/Program.cpp; each subcommand in a file of its own).
#include "app/Subcommand.h"

int main(int argc, char** argv) { return retablo::RunProgram(argc, argv); }
