#include "main/entry.h"

int main(int argc, char** argv) { return wispline::main_entry(argc, argv); }
