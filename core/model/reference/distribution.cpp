#include <cmath>
#include <cstdint>

#include "core/model/references.hpp"

namespace core::model {

void ReferencesContainer::add_image(ImageReference image) {
  images.push_back(std::move(image));
  distribute();
}

void ReferencesContainer::distribute() {
  if (images.empty()) return;
  // Columns as a float square root rounded up, converted with saturation
  // (n is at least 1, so c is too).
  const float root = std::ceil(std::sqrt(static_cast<float>(images.size())));
  const std::size_t columns = root >= 18446744073709551615.0f ? SIZE_MAX : static_cast<std::size_t>(root);
  for (std::size_t k = 0; k < images.size(); ++k) {
    ImageReference& r = images[k];
    const auto col = static_cast<float>(k % columns);
    const auto row = static_cast<float>(k / columns);
    r.position = {col * (r.scale * static_cast<float>(r.resolution.x) + 100.0f),
                  row * (r.scale * static_cast<float>(r.resolution.y) + 100.0f)};
  }
  for (ImageReference& r : images) r.gpu.reset();
}

}  // namespace core::model
