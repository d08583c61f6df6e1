// The host services of this folder, as the application registers them:
//   auto scope = makeFileScope();
//   shell, dialog (scope), fs (scope), opener, sql as plug-ins, in that order;
//   window and app among the core services.
#pragma once

#include <memory>

#include "bridge/service.h"

namespace tavrin {

namespace services::files {
class FsScope;
}

struct ShellServiceOptions {
  // Where the PowerShell stand-in is looked for when there is no pwsh on PATH;
  // empty: beside the running executable, then one folder up.
  std::string standInPath;
};

// The file scope that "fs" checks and "dialog" widens with the paths a user picks.
std::shared_ptr<services::files::FsScope> makeFileScope();

std::unique_ptr<Service> makeShellService(ShellServiceOptions options = {});
std::unique_ptr<Service> makeDialogService(std::shared_ptr<services::files::FsScope> scope);
std::unique_ptr<Service> makeFsService(std::shared_ptr<services::files::FsScope> scope);
std::unique_ptr<Service> makeOpenerService();
std::unique_ptr<Service> makeSqlService();
std::unique_ptr<Service> makeWindowService();
std::unique_ptr<Service> makeAppService();

}  // namespace tavrin
