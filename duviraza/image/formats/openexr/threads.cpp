#include "duviraza/image/formats/openexr/threads.hpp"

#include <ImfThreading.h>
#include <OpenImageIO/imageio.h>

#include <mutex>

namespace duviraza::image::openexr {

void use_fixed_threads() {
  static std::once_flag once;
  std::call_once(once, [] {
    OIIO::attribute("exr_threads", kThreads);
    Imf::setGlobalThreadCount(kThreads);
  });
}

}  // namespace duviraza::image::openexr
