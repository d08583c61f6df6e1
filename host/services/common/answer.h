// Turning a core result into the command's answer.
#pragma once

#include <string>

#include "bridge/responder.h"
#include "common/result.h"

namespace tavrin::services {

template <class T>
void answerJson(const Responder& respond, Result<T> result) {
  if (result.ok()) {
    respond.resolve(Json(std::move(result.value())));
  } else {
    respond.reject(result.error());
  }
}

inline void answerNull(const Responder& respond, const Result<Unit>& result) {
  if (result.ok()) {
    respond.resolve(nullptr);
  } else {
    respond.reject(result.error());
  }
}

}  // namespace tavrin::services
