#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/core/message.hpp"
#include "toolkit/core/node_path.hpp"
#include "toolkit/core/units.hpp"

namespace toolkit::core {

class Layer;

using MessageList = std::vector<std::unique_ptr<Message>>;

/// A message addressed to one node; queued as a message of its own.
class NodeMessage final : public Message {
 public:
  NodeMessage(NodeAddress target, std::unique_ptr<Message> payload)
      : target(target), payload(std::move(payload)) {}
  std::unique_ptr<Message> clone_box() const override;

  NodeAddress target;
  std::unique_ptr<Message> payload;
};

/// Where a layer request came from: the issuing node's rectangle in absolute
/// logical units. Opened layers take it as their anchor.
struct LayerOrigin {
  Lu x = 0;
  Lu y = 0;
  Lu width = 0;
  Lu height = 0;
};

/// A request to the layer stack: `Open` pushes `layer` (mode 2 from
/// `EventResponse::open_layer`); `Close` closes a layer (argument 0 in requests
/// built by elements; `EventContext::submit` addresses it to the issuing node's layer).
struct LayerRequest {
  enum class Kind : std::uint32_t { Open = 0, Close = 1 };

  LayerRequest();
  LayerRequest(LayerRequest&&) noexcept;
  LayerRequest& operator=(LayerRequest&&) noexcept;
  ~LayerRequest();
  static LayerRequest open(std::unique_ptr<Layer> layer, std::uint32_t mode = 2);
  static LayerRequest close(std::uint64_t argument = 0);
  /// Deep copy; an opened layer is copied through `Layer::clone`.
  LayerRequest clone() const;

  Kind kind = Kind::Close;
  std::uint32_t mode = 0;
  std::unique_ptr<Layer> layer;        ///< Open only
  std::uint64_t close_argument = 0;    ///< Close: 0, or the layer id once addressed
  std::optional<std::uint64_t> target_layer;  ///< Close: filled by `submit`
  std::optional<LayerOrigin> origin;   ///< filled by `submit` from the issuing node
};

/// Result of a file dialog handed to a request's callback: the chosen paths, empty
/// when the dialog was cancelled.
using DialogResult = std::vector<std::filesystem::path>;
/// Turns a dialog result into application messages. Shared between copies of a request.
using DialogCallback = std::shared_ptr<std::function<MessageList(const DialogResult&)>>;

/// System open-file dialog, one filter per extension.
struct PickFilesRequest {
  std::vector<std::string> extensions;
  std::optional<std::filesystem::path> start_folder;
  DialogCallback callback;
  bool multiple = false;
};
/// System save-file dialog; the extension is forced to `required_extension` when set.
struct SaveFileRequest {
  std::string default_name;
  std::optional<std::string> required_extension;
  std::optional<std::filesystem::path> start_folder;
  DialogCallback callback;
};
/// System folder picker.
struct PickFolderRequest {
  std::optional<std::filesystem::path> start_folder;
  DialogCallback callback;
};
/// A request with two texts that this platform does not act on.
struct TextPairRequest {
  std::string first;
  std::string second;
};
/// Saves a copy of a file where the user chooses.
struct ShareFileRequest {
  std::filesystem::path file;
};
/// Opens a link with the system's handler.
struct OpenUrlRequest {
  std::string url;
};
/// An application-defined request: a record and a shared callback that performs it
/// with the platform and returns application messages.
struct CustomRequest {
  std::shared_ptr<const void> record;
  std::shared_ptr<std::function<MessageList(class Platform&, const void* record)>> callback;
};

/// A request to the operating system carried by an `EventResponse`; the variant
/// index is the request's tag (0 PickFiles … 5 OpenUrl, 6 custom).
using PlatformRequest = std::variant<PickFilesRequest, SaveFileRequest, PickFolderRequest, TextPairRequest,
                                     ShareFileRequest, OpenUrlRequest, CustomRequest>;

/// What an element handler hands back: four lists, taken into effect in this order
/// by `EventContext::submit`. Move-only; `clone` makes a deep copy.
struct EventResponse {
  EventResponse();
  EventResponse(EventResponse&&) noexcept;
  EventResponse& operator=(EventResponse&&) noexcept;
  ~EventResponse();

  /// One application message.
  static EventResponse message(std::unique_ptr<Message> m);
  /// One node message to `target`.
  static EventResponse node_message(NodeAddress target, std::unique_ptr<Message> m);
  /// One `OpenUrl` platform request holding a copy of the text.
  static EventResponse open_url(std::string_view url);
  /// One `Open` layer request (mode 2) owning `layer`.
  static EventResponse open_layer(std::unique_ptr<Layer> layer);
  /// One application-defined platform request.
  static EventResponse platform_request(std::shared_ptr<const void> record,
                                        std::shared_ptr<std::function<MessageList(Platform&, const void*)>> callback);
  /// A response with one `Close` layer request.
  static EventResponse close_layer();

  /// Deep copy: messages through `clone_box`, layers through `Layer::clone`.
  EventResponse clone() const;
  bool is_empty() const;
  /// Appends every list of `other` after this response's own.
  void append(EventResponse&& other);

  MessageList messages;
  std::vector<NodeMessage> node_messages;
  std::vector<LayerRequest> layer_requests;
  std::vector<PlatformRequest> platform_requests;
};

}  // namespace toolkit::core
