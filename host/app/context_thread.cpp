#include "app/context_thread.h"

#include <pthread.h>

#include <exception>

namespace tavrin {

namespace {
struct Job {
  const std::function<AppContext()>* build;
  std::optional<AppContext> result;
  std::string error;
};

void* runJob(void* p) {
  auto* job = static_cast<Job*>(p);
  pthread_setname_np(pthread_self(), kContextBuilderName);
  try {
    job->result.emplace((*job->build)());
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}
}  // namespace

Expected<AppContext> buildContextOnThread(const std::function<AppContext()>& build) {
  Job job{&build, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0) return fail("unable to create thread with 8MiB stack");
  const bool started = pthread_attr_setstacksize(&attr, kContextBuilderStack) == 0 &&
                       pthread_create(&thread, &attr, runJob, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return fail("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.result) return fail("building the application context failed during creation: " + job.error);
  return std::move(*job.result);
}

}  // namespace tavrin
