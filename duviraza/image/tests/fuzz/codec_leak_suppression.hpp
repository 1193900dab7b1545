#pragma once

// For the fuzz targets that decode images (include it in exactly one source
// of a target). OpenImageIO's PNG read callback fetches its error text and
// then lets libpng jump out of a damaged file past that text's destructor;
// the leak is the codec's, beyond anything this program can release, and
// would otherwise stop every fuzzing run at its first damaged PNG.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:OpenImageIO_v2_4::ImageInput::geterror\n";
}
