/*
 * Both constructors here give `text_` a string to point at; the default one shares a single empty
 * string, made on first use.
 */
#include "core/model/shared_text.hpp"

#include <utility>

namespace core::model {

namespace {

const std::shared_ptr<const std::string>& empty_text() {
  static const auto empty = std::make_shared<const std::string>();
  return empty;
}

}  // namespace

SharedText::SharedText() : text_(empty_text()) {}

SharedText::SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}

}  // namespace core::model
