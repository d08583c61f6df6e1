#include "bridge/plugin_set.h"

#include <algorithm>

namespace tavrin {

void PluginSet::insert(Entry entry) {
  const std::string name = entry.service->name();
  std::erase_if(entries_, [&](const Entry& e) { return e.service->name() == name; });
  entries_.push_back(std::move(entry));
}

void PluginSet::add(std::unique_ptr<Service> service) { insert(Entry{std::move(service), false}); }

std::string PluginSet::initOne(Entry& entry, ServiceHost& host, const Json& pluginSettings) {
  if (entry.initialised) return {};
  const std::string name = entry.service->name();
  const Json settings = pluginSettings.is_object() && pluginSettings.contains(name) ? pluginSettings[name] : Json();
  std::string error = entry.service->init(host, settings);
  if (!error.empty()) return "failed to initialize plugin `" + name + "`: " + error;
  entry.initialised = true;
  return {};
}

std::string PluginSet::join(std::unique_ptr<Service> service, ServiceHost& host, const Json& pluginSettings) {
  Entry entry{std::move(service), false};
  std::string error = initOne(entry, host, pluginSettings);
  if (!error.empty()) return error;
  insert(std::move(entry));
  return {};
}

std::string PluginSet::initAll(ServiceHost& host, const Json& pluginSettings) {
  for (auto& e : entries_) {
    std::string error = initOne(e, host, pluginSettings);
    if (!error.empty()) return error;
  }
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
