// The update history kept through Qt SQL: in the per-user SQLite store, or in a shared
// PostgreSQL store with the per-user one as the queue of what could not be sent yet. Nothing
// here ever stops an update: a record that cannot go where it belongs stays in the queue, and
// the user hears of the trouble once.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app_state.h"
#include "history_recorder.h"
#include "history_store.h"

namespace qv {

struct HistorySetup {
  std::string localPath;  // the per-user SQLite store, created on first use
  // The shared store's connection text; "" when the per-user store is the history.
  std::string sharedAddress;
  bool sharedFromSettings = false;  // read from settings.dat: a password in it is refused
  std::string station;
  std::string user;
  std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;
  // After the shared store failed, how long records go straight to the queue.
  std::chrono::milliseconds retryAfter{60000};
};

// The setup of this program: history.sqlite in the per-user folder; the shared store from
// QVUPDATE_HISTORY, else from the HistoryDatabase setting; the station from QVUPDATE_STATION,
// else the host name; the user who runs the program.
HistorySetup ProgramHistorySetup(const std::string& historyDatabaseSetting);

// The attempts of the program's history that pass the filter (an empty list when nothing was
// recorded yet); false with the reason when it cannot be read.
bool ReadHistory(const std::string& historyDatabaseSetting, const HistoryFilter& filter,
                 std::vector<AttemptRecord>& records, std::string& error);

class SqlHistoryRecorder final : public HistoryRecorder {
 public:
  explicit SqlHistoryRecorder(HistorySetup setup);
  ~SqlHistoryRecorder() override;

  std::string AttemptStarted(const UnitFacts& unit) override;
  std::string AttemptFinished(const UnitFacts& unit, const AttemptOutcome& outcome) override;
  std::string UnitSeen(const UnitFacts& unit) override;

  // Sends the queue to the shared store; "" when it is empty afterwards (or there is no
  // shared store), else why not.
  std::string SendQueued();
  // The store a listing reads: the shared one when configured, else the per-user one. Null
  // with the reason when it cannot be read, with "" when nothing was ever recorded here.
  HistoryStore* ListingStore(std::string& error);

 private:
  template <typename Record>
  std::string Keep(const Record& record);
  HistoryStore* Local(std::string& error);
  HistoryStore* Shared(std::string& error);
  bool SendQueue(HistoryStore& shared, std::string& error);
  // Sends the queue, then does the work, on the shared store; false with the reason when the
  // store cannot be reached or written.
  bool WithShared(const std::function<bool(HistoryStore&, std::string&)>& work, std::string& error);
  // The text for the error log the first time since the history last worked; "" after.
  std::string Tell(const std::string& message);

  HistorySetup setup_;
  std::unique_ptr<HistoryStore> local_;
  std::unique_ptr<HistoryStore> shared_;
  std::string addressError_;  // why the shared address cannot be used
  HistoryAddress address_;
  std::chrono::system_clock::time_point sharedDownUntil_{};
  std::map<std::string, AttemptRecord> open_;  // attempts under way, by port
  bool told_ = false;
};

// The recorder of a program, made at its first use: by then the settings have been read.
class ProgramHistoryRecorder final : public HistoryRecorder {
 public:
  explicit ProgramHistoryRecorder(const AppState& state) : state_(state) {}
  std::string AttemptStarted(const UnitFacts& unit) override {
    return Recorder().AttemptStarted(unit);
  }
  std::string AttemptFinished(const UnitFacts& unit, const AttemptOutcome& outcome) override {
    return Recorder().AttemptFinished(unit, outcome);
  }
  std::string UnitSeen(const UnitFacts& unit) override { return Recorder().UnitSeen(unit); }
  SqlHistoryRecorder& Recorder();

 private:
  const AppState& state_;
  std::unique_ptr<SqlHistoryRecorder> recorder_;
};

}  // namespace qv
