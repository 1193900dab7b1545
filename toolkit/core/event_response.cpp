/*
 * Builds, copies and merges the responses that handlers return. Each static factory of the
 * response puts one entry into one of its four lists, and append joins such responses into one
 * with several effects. Cloning goes down through node messages and layer requests, since their
 * owning pointers rule out a plain copy.
 */
#include "toolkit/core/event_response.hpp"

#include "toolkit/core/layer.hpp"

namespace toolkit::core {

std::unique_ptr<Message> NodeMessage::clone_box() const {
  // A null payload stays null in the copy.
  return std::make_unique<NodeMessage>(target, payload ? payload->clone_box() : nullptr);
}

// Defined here, where Layer is complete: destroying the owned layer needs the full type, which the
// header only forward-declares.
LayerRequest::LayerRequest() = default;
LayerRequest::LayerRequest(LayerRequest&&) noexcept = default;
LayerRequest& LayerRequest::operator=(LayerRequest&&) noexcept = default;
LayerRequest::~LayerRequest() = default;

LayerRequest LayerRequest::open(std::unique_ptr<Layer> layer, std::uint32_t mode) {
  LayerRequest r;
  r.kind = Kind::Open;
  r.mode = mode;
  r.layer = std::move(layer);
  return r;
}

LayerRequest LayerRequest::close(std::uint64_t argument) {
  LayerRequest r;
  r.kind = Kind::Close;
  r.close_argument = argument;
  return r;
}

LayerRequest LayerRequest::clone() const {
  LayerRequest r;
  r.kind = kind;
  r.mode = mode;
  // A close request has no layer, so the copy's pointer stays null.
  if (layer) r.layer = std::make_unique<Layer>(layer->clone());
  r.close_argument = close_argument;
  r.target_layer = target_layer;
  r.origin = origin;
  return r;
}

EventResponse::EventResponse() = default;
EventResponse::EventResponse(EventResponse&&) noexcept = default;
EventResponse& EventResponse::operator=(EventResponse&&) noexcept = default;
EventResponse::~EventResponse() = default;

EventResponse EventResponse::message(std::unique_ptr<Message> m) {
  EventResponse r;
  r.messages.push_back(std::move(m));
  return r;
}

EventResponse EventResponse::node_message(NodeAddress target, std::unique_ptr<Message> m) {
  EventResponse r;
  r.node_messages.emplace_back(target, std::move(m));
  return r;
}

EventResponse EventResponse::open_url(std::string_view url) {
  EventResponse r;
  r.platform_requests.emplace_back(OpenUrlRequest{std::string(url)});
  return r;
}

EventResponse EventResponse::open_layer(std::unique_ptr<Layer> layer) {
  EventResponse r;
  r.layer_requests.push_back(LayerRequest::open(std::move(layer), 2));
  return r;
}

EventResponse EventResponse::platform_request(
    std::shared_ptr<const void> record, std::shared_ptr<std::function<MessageList(Platform&, const void*)>> callback) {
  EventResponse r;
  r.platform_requests.emplace_back(CustomRequest{std::move(record), std::move(callback)});
  return r;
}

EventResponse EventResponse::close_layer() {
  EventResponse r;
  r.layer_requests.push_back(LayerRequest::close(0));
  return r;
}

EventResponse EventResponse::clone() const {
  EventResponse r;
  // Entries of this list must not be null; only a node message's payload may be.
  for (const auto& m : messages) r.messages.push_back(m->clone_box());
  for (const auto& nm : node_messages)
    r.node_messages.emplace_back(nm.target, nm.payload ? nm.payload->clone_box() : nullptr);
  for (const auto& lr : layer_requests) r.layer_requests.push_back(lr.clone());
  // A plain copy suffices: texts and paths are duplicated, while callbacks and custom records stay
  // shared with the original.
  r.platform_requests = platform_requests;
  return r;
}

bool EventResponse::is_empty() const {
  return messages.empty() && node_messages.empty() && layer_requests.empty() && platform_requests.empty();
}

// Order is kept within each list, not across lists: messages {a} and {b, c} become {a, b, c}. The
// argument must be a different response, because the loops push into this one's lists while
// walking the other's.
void EventResponse::append(EventResponse&& other) {
  for (auto& m : other.messages) messages.push_back(std::move(m));
  for (auto& m : other.node_messages) node_messages.push_back(std::move(m));
  for (auto& m : other.layer_requests) layer_requests.push_back(std::move(m));
  for (auto& m : other.platform_requests) platform_requests.push_back(std::move(m));
  // Moving the entries out leaves the lists at their old length, with null messages in them; the
  // reset makes the source truly empty.
  other = EventResponse{};
}

}  // namespace toolkit::core
