/*
 * Runs an AppContext build callback on a newly created thread with a large stack and returns
 * either the built context or a failure text. A Job carries the callback in and the result or
 * error text back out. The caller's thread blocks in pthread_join until the worker finishes. That
 * join is what lets the Job and the callback stay on the caller's stack while the worker uses them
 * through pointers.
 */
#include "app/context_thread.h"

#include <pthread.h>

#include <exception>

namespace tavrin {

namespace {
struct Job {
  const std::function<Expected<AppContext>()>* build;
  std::optional<AppContext> result;
  std::string error;
};

void* runJob(void* p) {
  auto* job = static_cast<Job*>(p);
  pthread_setname_np(pthread_self(), kContextBuilderName);
  // A throw that left this thread would end the process without a word.
  try {
    auto built = (*job->build)();
    if (built) job->result.emplace(std::move(*built));
    else job->error = built.error();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}
}  // namespace

Expected<AppContext> buildContextOnThread(const std::function<Expected<AppContext>()>& build) {
  Job job{&build, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0) return fail("unable to create thread with 8MiB stack");
  const bool started = pthread_attr_setstacksize(&attr, kContextBuilderStack) == 0 &&
                       pthread_create(&thread, &attr, runJob, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return fail("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  // An empty result means the callback returned an error or threw, and job.error then holds its
  // text.
  if (!job.result) return fail("building the application context failed during creation: " + job.error);
  return std::move(*job.result);
}

}  // namespace tavrin
