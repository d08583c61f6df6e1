// Turning a core result into the command's answer.
#pragma once

#include <string>

#include "bridge/responder.h"
#include "text/expected.h"

namespace tavrin::services {

// Resolves with the value turned into Json; otherwise it rejects with the error text.
template <class T>
void answerJson(const Responder& respond, Expected<T> result) {
  if (result.ok()) {
    respond.resolve(Json(std::move(result.value())));
  } else {
    respond.reject(result.error());
  }
}

// For a result with no value, success reaches the page as null.
inline void answerNull(const Responder& respond, const Expected<void>& result) {
  if (result.ok()) {
    respond.resolve(nullptr);
  } else {
    respond.reject(result.error());
  }
}

}  // namespace tavrin::services
