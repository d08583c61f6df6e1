/*
 * Keeps the services in a list that holds one entry per name. Each service is initialised once
 * with its own settings entry, and exit and page-script requests go to them in list order.
 */
#include "bridge/plugin_set.h"

#include <algorithm>

namespace tavrin {

void PluginSet::insert(Entry entry) {
  const std::string name = entry.service->name();
  // A replacement lands at the end of the list, not in the old entry's place, which changes the
  // order of init and page scripts.
  std::erase_if(entries_, [&](const Entry& e) { return e.service->name() == name; });
  entries_.push_back(std::move(entry));
}

void PluginSet::add(std::unique_ptr<Service> service) { insert(Entry{std::move(service), false}); }

Expected<void> PluginSet::initOne(Entry& entry, ServiceHost& host, const Json& pluginSettings) {
  // The flag lets initAll run again after a failure without initialising earlier services twice.
  if (entry.initialised) return {};
  const std::string name = entry.service->name();
  // A missing entry, or plug-in settings that are not an object, give the service null settings.
  const Json settings = pluginSettings.is_object() && pluginSettings.contains(name) ? pluginSettings[name] : Json();
  if (auto done = entry.service->init(host, settings); !done)
    return fail("failed to initialize plugin `" + name + "`: " + done.error());
  entry.initialised = true;
  return {};
}

Expected<void> PluginSet::join(std::unique_ptr<Service> service, ServiceHost& host, const Json& pluginSettings) {
  Entry entry{std::move(service), false};
  // On failure the entry, and the service with it, is destroyed here and the list stays untouched.
  if (auto joined = initOne(entry, host, pluginSettings); !joined) return joined;
  insert(std::move(entry));
  return {};
}

Expected<void> PluginSet::initAll(ServiceHost& host, const Json& pluginSettings) {
  for (auto& e : entries_)
    if (auto done = initOne(e, host, pluginSettings); !done) return done;
  return {};
}

void PluginSet::exitAll() {
  for (auto& e : entries_) e.service->onExit();
}

Service* PluginSet::find(const std::string& name) const {
  for (const auto& e : entries_)
    if (e.service->name() == name) return e.service.get();
  return nullptr;
}

std::vector<std::string> PluginSet::names() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.service->name());
  return out;
}

std::vector<std::string> PluginSet::pageScripts() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) {
    std::string s = e.service->pageScript();
    if (!s.empty()) out.push_back(std::move(s));
  }
  return out;
}

}  // namespace tavrin
