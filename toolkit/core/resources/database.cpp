/*
 * Holds the theme, the display scale and the optional text resources, and applies the scale to the
 * text whichever of the two is set last. Font lookups also work before text exists and then find
 * nothing.
 */
#include "toolkit/core/resources/database.hpp"

#include <array>
#include <cmath>

#include "toolkit/core/fatal.hpp"
#include "toolkit/core/resources/text_resources.hpp"
#include "toolkit/core/theme.hpp"

namespace toolkit::core::resources {

ResourceDatabase::ResourceDatabase() : theme_(std::make_shared<const Theme>(Theme::dark())) {}
// Defaulted here because destroying the `unique_ptr` needs the complete `TextResources`, which the
// header only declares.
ResourceDatabase::~ResourceDatabase() = default;
ResourceDatabase::ResourceDatabase(ResourceDatabase&&) noexcept = default;
ResourceDatabase& ResourceDatabase::operator=(ResourceDatabase&&) noexcept = default;

void ResourceDatabase::set_theme(std::shared_ptr<const Theme> theme) {
  if (theme) theme_ = std::move(theme);
}

void ResourceDatabase::set_scale(float scale) {
  if (!std::isfinite(scale) || !(scale > 0.0f)) fatal("display scale must be finite and positive");
  scale_ = scale;
  if (text_) text_->set_display_scale(scale);
}

void ResourceDatabase::load_interface_text() {
  // Sizes are taken from the theme at this moment; a later `set_theme` does not rebuild the text.
  const std::array<std::uint8_t, 3> sizes{theme_->sizes[0], theme_->sizes[1], theme_->sizes[2]};
  text_ = std::make_unique<TextResources>(TextResources::create(sizes, scale_));
}

void ResourceDatabase::set_text(std::unique_ptr<TextResources> text) {
  // Null is accepted and removes the text.
  text_ = std::move(text);
  if (text_) text_->set_display_scale(scale_);
}

std::span<const FontSet> ResourceDatabase::fonts() const {
  if (!text_) return {};
  return text_->fonts();
}

const FontSet* ResourceDatabase::font(std::size_t index) const {
  const auto list = fonts();
  return index < list.size() ? &list[index] : nullptr;
}

}  // namespace toolkit::core::resources
