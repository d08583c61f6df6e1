/*
 * Reads the JSON text of one posted command into a request, checking its fields in a fixed order
 * and stopping at the first fault. It then dispatches the request and routes the answer back into
 * the page as a callback call or a script. Only the command name and the two callback ids are kept
 * for the answer; the arguments move into the dispatcher.
 */
#include "bridge/message_route.h"

#include "bridge/channel.h"
#include "bridge/names.h"
#include "bridge/text.h"

namespace tavrin {

namespace {

Expected<std::uint32_t> callbackId(const Json& msg, const char* name) {
  auto it = msg.find(name);
  if (it == msg.end()) return fail(std::string("missing field `") + name + "`");
  // Negative numbers and fractions fail the unsigned test. 4294967296, one past the largest 32-bit
  // value, fails the range test.
  if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 0xFFFFFFFFu)
    return fail(std::string("invalid type for field `") + name + "`: " + toJsonText(*it) +
                ", expected an unsigned 32-bit integer");
  return it->get<std::uint32_t>();
}

}  // namespace

Expected<CommandRequest> parsePostedMessage(const std::string& text) {
  auto parsed = parseJsonText(text);
  if (!parsed) return fail(parsed.error());
  Json& msg = *parsed;
  if (!msg.is_object()) return fail("invalid type: expected a command object");
  CommandRequest req;
  auto cmd = msg.find("cmd");
  if (cmd == msg.end()) return fail("missing field `cmd`");
  if (!cmd->is_string()) return fail("invalid type for field `cmd`: expected a string");
  req.cmd = cmd->get<std::string>();
  auto cb = callbackId(msg, "callback");
  if (!cb) return fail(cb.error());
  auto er = callbackId(msg, "error");
  if (!er) return fail(er.error());
  req.callback = *cb;
  req.error = *er;
  auto payload = msg.find("payload");
  if (payload == msg.end()) return fail("missing field `payload`");
  // A null payload becomes an empty object, so handlers never see null; an absent payload is a
  // fault.
  req.payload = payload->is_null() ? Json::object() : std::move(*payload);
  auto options = msg.find("options");
  if (options != msg.end() && !options->is_null()) {
    if (!options->is_object()) return fail("invalid type for field `options`: expected an object");
    req.options = *options;
    // Header names are lower-cased. Non-string values, and a headers member that is not an object,
    // are skipped rather than failing.
    auto headers = options->find("headers");
    if (headers != options->end() && headers->is_object())
      for (auto& [k, v] : headers->items())
        if (v.is_string()) req.headers[toLower(k)] = v.get<std::string>();
  }
  auto key = msg.find(kInvokeKeyMember);
  if (key == msg.end()) return fail(std::string("missing field `") + kInvokeKeyMember + "`");
  if (!key->is_string()) return fail(std::string("invalid type for field `") + kInvokeKeyMember + "`: expected a string");
  req.invokeKey = key->get<std::string>();
  return req;
}

void deliverAnswer(PageLink& page, const CommandRequest& request, const Answer& answer) {
  // Errors always go to the error callback, the fetch command's included.
  if (answer.isError()) return page.call(request.error, toJsonText(answer.json));
  // The fetch command's own answer always goes inline: fetching it again would loop.
  if (request.cmd == kChannelFetchCommand) {
    if (answer.kind == Answer::Kind::Raw) return page.evaluate(runCallbackScript(request.callback, messageLiteral(answer)));
    return page.call(request.callback, toJsonText(answer.json));
  }
  deliver(page, Recipient::answer(request.callback, request.error), answer);
}

void WebMessageRoute::handle(const Caller& caller, const std::string& pageUrl, const std::string& text) const {
  auto parsed = parsePostedMessage(text);
  if (!parsed) {
    // A malformed message gets no answer. Its fault is written to the page's console as a JSON
    // string literal, or dropped when there is no page.
    if (caller.page) caller.page->evaluate("console.error(" + toJsonText(Json(parsed.error())) + ")");
    return;
  }
  parsed->origin = pageUrl;
  // The answer needs the ids and the command, not the arguments.
  CommandRequest ids;
  ids.cmd = parsed->cmd;
  ids.callback = parsed->callback;
  ids.error = parsed->error;
  auto page = caller.page;
  // The sink holds its own copies of the page pointer and the ids, since it may run after this
  // call returns. With no page, the answer is dropped.
  dispatcher_.dispatch(std::move(*parsed), caller, [page, ids = std::move(ids)](Answer a) {
    if (page) deliverAnswer(*page, ids, a);
  });
}

}  // namespace tavrin
