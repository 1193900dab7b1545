// The target that builds the libraries' precompiled header; the header
// itself is compiled from the list in cmake/Quoda.cmake.
namespace quoda_pch {
int anchor() { return 0; }
}  // namespace quoda_pch
