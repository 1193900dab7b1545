#include "application/tracked/camera_control_settings.hpp"

namespace application::tracked {

CameraControlSettings CameraControlSettings::make_default() {
  // Braced initialisation evaluates in order, which fixes the stamp order.
  return CameraControlSettings{
      Tracked<KeymapPreset>(KeymapPreset::Default),
      Tracked<CameraMovement>(CameraMovement::Trackball),
      Tracked<float>(0.5f),
      Tracked<std::uint8_t>(0),
      Tracked<std::uint8_t>(1),
      Tracked<std::uint8_t>(1),
  };
}

}  // namespace application::tracked
