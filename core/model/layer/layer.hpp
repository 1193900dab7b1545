#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/model/domain.hpp"
#include "core/model/layer/canvas.hpp"
#include "core/model/object_serial.hpp"
#include "mathlib/color/blend_mode.hpp"
#include "mathlib/vec.hpp"

// A layer of a texture set: one storage per domain of the document, all
// canvases at the layer's resolution.
namespace core::model::layer {

using mathlib::color::BlendMode;

/// What a layer holds for one domain. Stable kind numbers (editor actions
/// carry them).
class DomainStorage {
 public:
  enum class Kind : std::uint8_t { Disabled = 0, Constant = 1, Canvas = 2 };

  /// Disabled: the layer contributes nothing to the domain.
  DomainStorage() = default;
  static DomainStorage disabled() { return {}; }
  /// One premultiplied colour at every texel.
  static DomainStorage constant(Color color) { return DomainStorage(Value(color)); }
  /// Pixels.
  static DomainStorage canvas(CanvasStorage canvas) { return DomainStorage(Value(std::move(canvas))); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_disabled() const { return kind() == Kind::Disabled; }
  /// The colour of a Constant storage, else null.
  const Color* constant_color() const { return std::get_if<Color>(&value_); }
  Color* constant_color() { return std::get_if<Color>(&value_); }
  /// The canvas of a Canvas storage, else null.
  const CanvasStorage* canvas() const { return std::get_if<CanvasStorage>(&value_); }
  CanvasStorage* canvas() { return std::get_if<CanvasStorage>(&value_); }

  friend bool operator==(const DomainStorage&, const DomainStorage&) = default;

 private:
  using Value = std::variant<std::monostate, Color, CanvasStorage>;
  explicit DomainStorage(Value value) : value_(std::move(value)) {}
  Value value_;
};

struct LayerStackView;

/// One layer of a texture set. Fields in stored order. The editor keeps
/// every layer with one storage per domain (the mask domain first) and every
/// canvas at exactly `resolution` in the pixel kind of its domain; readers of
/// outside data cannot rely on that, so the samplers check it.
struct CanvasLayer {
  std::string name;
  bool visible = true;
  /// Opacity, 0 to 1.
  float blend_factor = 1.0f;
  BlendMode blend_mode = BlendMode::Mix;
  /// Width and height in pixels of every canvas of the layer.
  mathlib::IVec2 resolution;
  /// Entry i for domain index i.
  std::vector<DomainStorage> domain_storages;
  bool alpha_lock = false;
  /// Run-time identity (a duplicate takes a fresh one), never stored.
  ObjectSerial serial;

  /// Brings `domain_storages` in line with `domains`: cuts the storages past
  /// the last domain or appends Disabled ones, and converts every canvas
  /// whose pixel kind is not its domain's (`convert_canvas_storage`). Either
  /// everything is done or, when a conversion cannot allocate, nothing
  /// changes and the error is returned. Owner's thread.
  std::expected<void, CanvasError> match_domains(const DomainContainer& domains);

  /// The composited value of domain `domain` of the stack `view` at the
  /// texture coordinate (u, v), premultiplied; (x, y) is the display pixel
  /// that (u, v) falls in, read by override entries. Domain 0 (the layer
  /// mask) is the view's active layer alone, over transparent black; any
  /// other domain composes the view's entries bottom first with their blend
  /// modes. An entry that cannot be read (a zero-size layer, a storage or
  /// override canvas missing, a texel outside its canvas) contributes
  /// nothing. Pure: any thread, as long as the layers do not change.
  static Color sample_uv(const LayerStackView& view, std::size_t domain, float u, float v, std::int32_t x,
                         std::int32_t y);

  /// `sample_uv` for a row of display pixels: `out[i]` is the value at
  /// (u[i], v) for display pixel (x0 + i, y), bit for bit what `sample_uv`
  /// gives, computed with the row's work shared (min(u, out) pixels).
  static void sample_uv_row(const LayerStackView& view, std::size_t domain, std::span<const float> u, float v,
                            std::int32_t x0, std::int32_t y, std::span<Color> out);

  /// `sample_uv` for display pixels side by side whose texture coordinates
  /// differ from pixel to pixel (a surface seen in a viewport): `out[i]` is
  /// the value at (u[i], v[i]) for display pixel (x0 + i, y), bit for bit
  /// what `sample_uv` gives, with each layer laid over many pixels at once
  /// (min(u, v, out) pixels). Pure: any thread, as long as the layers do not
  /// change.
  static void sample_uv_points(const LayerStackView& view, std::size_t domain, std::span<const float> u,
                               std::span<const float> v, std::int32_t x0, std::int32_t y, std::span<Color> out);

  /// The layers `layers` (bottom first) composited into one new layer:
  /// resolution the largest width and the largest height among them; for
  /// each domain of `domains` the storage `flatten_domain` gives over the
  /// visible layers; the name of the first layer; visible when any layer is;
  /// opacity 1, Mix, no alpha lock. Masks take part in the compositing and
  /// are not kept. Errors: a canvas that cannot be made (nothing is
  /// returned then). Pure: any thread, while the layers do not change.
  static std::expected<CanvasLayer, CanvasError> flatten(std::span<const CanvasLayer> layers,
                                                         const DomainContainer& domains);

  /// The storage of domain `domain_index` (whose domain is `domain`) of the
  /// flattened `layers`: Disabled when no visible layer holds anything but
  /// Disabled there, and always for the layer-mask domain (0); otherwise a
  /// `width` x `height` canvas of the domain's format whose pixel (x, y) is
  /// `sample_uv(view, domain_index, (x + 0.5) / width, (y + 0.5) / height, x,
  /// y)`, written by the `set_pixel` rules. `view` lists the visible layers.
  /// Errors: those of `Canvas::create`.
  static std::expected<DomainStorage, CanvasError> flatten_domain(std::span<const CanvasLayer> layers,
                                                                  const LayerStackView& view,
                                                                  std::size_t domain_index, const Domain& domain,
                                                                  std::int32_t width, std::int32_t height);

  friend bool operator==(const CanvasLayer&, const CanvasLayer&) = default;
};

}  // namespace core::model::layer
