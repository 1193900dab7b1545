/*
 * Hands the four lists of a handler's response to the platform, the queue and the pending layer
 * list; a list whose receiver is null is dropped with the response.
 */
#include "toolkit/core/context.hpp"

#include "toolkit/core/message_queue.hpp"
#include "toolkit/core/platform.hpp"
#include "toolkit/core/platform_requests.hpp"

namespace toolkit::core {

void EventContext::submit(EventResponse response) {
  if (!response.platform_requests.empty() && platform)
    process_platform_requests(std::move(response.platform_requests), *platform, queue);
  MessageList out = std::move(response.messages);
  for (auto& nm : response.node_messages)
    out.push_back(std::make_unique<NodeMessage>(nm.target, std::move(nm.payload)));
  if (queue) queue->post(std::move(out));
  if (pending_layer_requests) {
    for (auto& r : response.layer_requests) {
      if (r.kind == LayerRequest::Kind::Close) {
        r.target_layer = address.layer;
      } else if (layout) {
        // Copied by value, so a later layout does not change it; without a layout the request
        // keeps the origin it came with.
        r.origin = LayerOrigin{layout->absolute.x, layout->absolute.y, layout->size.x, layout->size.y};
      }
      pending_layer_requests->push_back(std::move(r));
    }
  }
}

}  // namespace toolkit::core
