#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gfx/error.hpp"
#include "gfx/features.hpp"

namespace gfx {

namespace detail {
struct InstanceObject;
struct AdapterObject;
}  // namespace detail

class Surface;
class Device;
class Queue;

enum class DeviceType { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };
enum class Backend { Vulkan };

/// "DiscreteGpu", "IntegratedGpu", "VirtualGpu", "Cpu" or "Other".
std::string_view device_type_name(DeviceType type);
/// "Vulkan".
std::string_view backend_name(Backend backend);

/// What an adapter says about itself.
struct AdapterInfo {
  std::string name;         // "llvmpipe (LLVM 15.0.6, 256 bits)"
  std::uint32_t vendor = 0;  // PCI vendor id
  std::uint32_t device = 0;  // PCI device id
  DeviceType device_type = DeviceType::Other;
  std::string driver;       // "llvmpipe"
  std::string driver_info;  // "Mesa 22.3.6 (LLVM 15.0.6)"
  Backend backend = Backend::Vulkan;
};

/// Receives each message of the validation layers (the message text).
using ValidationCallback = std::function<void(std::string_view message)>;

struct InstanceDescriptor {
  /// Turns the Khronos validation layers on. Every warning or error they
  /// report goes to `on_validation_message` (or, when that is empty, to
  /// standard error) and is counted.
  bool validation = false;
  ValidationCallback on_validation_message;
};

enum class PowerPreference { None, LowPower, HighPerformance };

struct RequestAdapterOptions {
  PowerPreference power_preference = PowerPreference::HighPerformance;
  /// Only a software (CPU) adapter will do.
  bool force_fallback_adapter = false;
  /// When set, only adapters that can present to this surface qualify.
  const Surface* compatible_surface = nullptr;
};

struct DeviceDescriptor {
  std::string_view label;
  Features required_features;
  Limits required_limits;
};

/// A physical GPU (or software rasteriser) of the instance. A shared handle;
/// any thread may read it.
class Adapter {
 public:
  Adapter() = default;
  explicit Adapter(std::shared_ptr<detail::AdapterObject> object);

  /// Name, device type, driver and back end.
  const AdapterInfo& get_info() const;
  /// The optional features this adapter can enable.
  Features features() const;
  /// The best limits this adapter supports.
  const Limits& limits() const;
  /// Capabilities beyond WebGPU's baseline (writable storage in fragment shaders).
  DownlevelCapabilities get_downlevel_capabilities() const;

  /// Creates the logical device and its one queue, with exactly the given
  /// features and limits enabled. Errors: `Unsupported` with "Unsupported
  /// features were requested: " + the missing set, or with the text of
  /// `find_unmet_limit`; the driver's refusal otherwise. Main thread.
  std::expected<std::pair<Device, Queue>, Error> request_device(const DeviceDescriptor& descriptor) const;

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return object_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::AdapterObject>& object() const { return object_; }

 private:
  std::shared_ptr<detail::AdapterObject> object_;
};

/// The connection to the Vulkan driver. A shared handle; everything made from
/// it keeps it alive.
class Instance {
 public:
  Instance() = default;
  explicit Instance(std::shared_ptr<detail::InstanceObject> object);

  /// Creates the instance with the window-surface extensions the driver offers
  /// (X11, Wayland) and, when asked, the validation layers. Errors:
  /// `Unsupported` when Vulkan 1.3 or the requested validation layers are
  /// missing; the driver's refusal otherwise.
  static std::expected<Instance, Error> create(const InstanceDescriptor& descriptor = {});

  /// Picks an adapter that runs Vulkan 1.3. Hardware adapters come first,
  /// ordered by the power preference; a software (CPU) adapter is taken only
  /// when no other qualifies or `force_fallback_adapter` asks for it. Errors:
  /// `Unsupported` "No suitable Vulkan 1.3 adapter found".
  std::expected<Adapter, Error> request_adapter(const RequestAdapterOptions& options = {}) const;

  /// Number of validation messages reported so far (0 without validation).
  std::uint64_t validation_message_count() const;

  /// False for an empty (default-constructed) handle.
  bool is_valid() const { return object_ != nullptr; }
  /// The object behind the handle, for the layer\'s own sources.
  const std::shared_ptr<detail::InstanceObject>& object() const { return object_; }

 private:
  std::shared_ptr<detail::InstanceObject> object_;
};

}  // namespace gfx
