// The server's own chores on a thread of their own: purging expired rows in bounded batches and
// picking up the notice an operator set in the database.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "maintenance_store.h"
#include "notice_board.h"
#include "settings.h"

namespace qf::server {

class ServerLog;

class Housekeeping {
 public:
  Housekeeping(const Settings& settings, MaintenanceStore& store, NoticeBoard& notices, ServerLog& log);
  ~Housekeeping();

  void Start();
  void Stop();

  // One purge pass now; what it removed.
  PurgeResult Purge();
  // Reads the operator's notice from the database.
  void ReloadNotice();
  // Has the housekeeping thread read it now (from any thread, without waiting for the database).
  void ReloadNoticeSoon();

 private:
  void Loop();

  const Settings& settings_;
  MaintenanceStore& store_;
  NoticeBoard& notices_;
  ServerLog& log_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool noticeAsked_ = false;
  std::thread thread_;
};

}  // namespace qf::server
