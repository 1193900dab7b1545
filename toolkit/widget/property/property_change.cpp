/*
 * Boxes values into messages: three helpers turn a property record into a phase 2 change carrying
 * that record's key, and a fourth makes a callable that reports a size to one fixed node.
 */
#include "toolkit/widget/property/property_change.hpp"

namespace toolkit::widget {

std::unique_ptr<Message> PropertyChange::clone_box() const {
  // The test lets a change without a value be cloned too; its copy then also has a null value.
  return std::make_unique<PropertyChange>(value ? value->clone_box() : nullptr, key, 2);
}

std::unique_ptr<Message> u32_value_change(const ValueRecord& record) {
  return std::make_unique<PropertyChange>(core::box_message<std::uint32_t>(record.value), record.key, 2);
}

std::unique_ptr<Message> toggle_change_message(const PropertyBinding<bool>& record) {
  return std::make_unique<PropertyChange>(core::box_message<bool>(record.value), record.key, 2);
}

std::unique_ptr<Message> string_value_change(const TextRecord& record) {
  return std::make_unique<PropertyChange>(core::box_message<std::string>(record.text), record.key, 2);
}

std::function<core::EventResponse(std::uint32_t, std::uint32_t)> send_size_to_node(core::NodeAddress target) {
  return [target](std::uint32_t w, std::uint32_t h) {
    return core::EventResponse::node_message(target, core::box_message(SizePair{w, h}));
  };
}

}  // namespace toolkit::widget
