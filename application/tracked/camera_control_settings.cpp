#include "application/tracked/camera_control_settings.hpp"

namespace application::tracked {

CameraControlSettings CameraControlSettings::make_default() {
  // Braced initialisation evaluates in order, which fixes the stamp order.
  return CameraControlSettings{
      Tracked<KeymapPreset>(KeymapPreset::Default),
      Tracked<CameraMovement>(CameraMovement::Trackball),
      Tracked<float>(0.5f),
      Tracked<bool>(false),
      Tracked<bool>(true),
      Tracked<bool>(true),
  };
}

}  // namespace application::tracked
