// The target that builds the test binaries' precompiled header; the header
// itself is compiled from the list in cmake/Quoda.cmake.
int main() { return 0; }
