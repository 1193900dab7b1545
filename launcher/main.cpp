// The program entry of Quoda.

#include "launcher/callbacks.hpp"

int main(int argc, char** argv) { return launcher::launcher_main(argc, argv); }
