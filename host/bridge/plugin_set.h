// The ordered host services, at most one per name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/service.h"

namespace tavrin {

// Threads: loop thread only (built before the loop runs, read by dispatch).
class PluginSet {
 public:
  // Drops every service already registered under the same name, then appends.
  void add(std::unique_ptr<Service> service);
  // A core service: initialised as it joins, then added under the same rule;
  // a failure leaves it out.
  [[nodiscard]] Expected<void> join(std::unique_ptr<Service> service, ServiceHost& host, const Json& pluginSettings);
  // Initialises, in list order, every service not initialised yet; stops at
  // the first failure: "failed to initialize plugin `<name>`: <error>".
  [[nodiscard]] Expected<void> initAll(ServiceHost& host, const Json& pluginSettings);
  // Hands every service the exit event, in list order.
  void exitAll();

  [[nodiscard]] Service* find(const std::string& name) const;
  [[nodiscard]] std::vector<std::string> names() const;
  // Page scripts of the services that have one, in list order.
  [[nodiscard]] std::vector<std::string> pageScripts() const;

 private:
  struct Entry {
    std::unique_ptr<Service> service;
    bool initialised = false;
  };
  Expected<void> initOne(Entry& entry, ServiceHost& host, const Json& pluginSettings);
  void insert(Entry entry);

  std::vector<Entry> entries_;
};

}  // namespace tavrin
