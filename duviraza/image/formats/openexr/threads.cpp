#include "duviraza/image/formats/openexr/threads.hpp"

#include <IlmThreadPool.h>
#include <OpenImageIO/imageio.h>

#include <mutex>

namespace duviraza::image::openexr {
namespace {

// Whether this thread's OpenEXR work runs on it (`OnCallingThread`).
thread_local bool t_on_calling_thread = false;

// OpenEXR's global pool: `kThreads` threads of a pool of OpenEXR's own,
// but for the work of a thread within an `OnCallingThread`, which runs at
// once where it is handed over. Its size stays `kThreads`: the codec
// library sets the global pool's size as it opens a file, to the same.
class Pool final : public IlmThread::ThreadPoolProvider {
 public:
  Pool() : pool_(kThreads) {}
  int numThreads() const override { return kThreads; }
  void setNumThreads(int) override {}
  void addTask(IlmThread::Task* task) override {
    if (!t_on_calling_thread) {
      pool_.addTask(task);
      return;
    }
    // As OpenEXR's pool of no threads runs a task.
    task->execute();
    if (IlmThread::TaskGroup* group = task->group()) group->finishOneTask();
    delete task;
  }
  // Called as the global pool lets this go: its own pool, destroyed with
  // it, waits for its threads' work.
  void finish() override {}

 private:
  IlmThread::ThreadPool pool_;
};

}  // namespace

void use_fixed_threads() {
  static std::once_flag once;
  std::call_once(once, [] {
    OIIO::attribute("exr_threads", kThreads);
    IlmThread::ThreadPool::globalThreadPool().setThreadProvider(new Pool);
  });
}

OnCallingThread::OnCallingThread() : was_(t_on_calling_thread) { t_on_calling_thread = true; }

OnCallingThread::~OnCallingThread() { t_on_calling_thread = was_; }

}  // namespace duviraza::image::openexr
