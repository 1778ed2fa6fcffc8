// The probe of a search's ports side by side on real worker threads, against qvsim units and
// silent, missing and busy pseudo-terminals, compared with the probe of one port after another.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "com_generic.h"
#include "port_search.h"
#include "pty_pair.h"
#include "qt_event_pump.h"
#include "qt_serial_port.h"
#include "qt_upgrade_workers.h"
#include "sim_bed.h"

namespace qv::test {
namespace {

enum class Link { Unit3310, Unit4480, Unit3360, Silent, Missing, Busy };

struct Expected {
  Link link;
  ProbeResult result;
  int32_t type;
};

std::string Name(ProbeResult r) {
  switch (r) {
    case ProbeResult::Found:
      return "Found";
    case ProbeResult::NotAllowed:
      return "NotAllowed";
    case ProbeResult::NoAnswer:
      return "NoAnswer";
    case ProbeResult::NotOpened:
      return "NotOpened";
    case ProbeResult::Canceled:
      return "Canceled";
  }
  return "?";
}

// What a search run reports, in a form that compares runs.
struct SearchRun {
  std::vector<PortFinding> findings;
  std::vector<std::pair<std::vector<std::string>, int32_t>> progress;
  std::vector<size_t> foundIndexes;
  bool foundOffCallerThread = false;
};

class PortSearch : public ::testing::Test {
 protected:
  void TearDown() override {
    busyHolder_.reset();
    bed_.Stop();
  }

  // COM1.. COMn on the links of the table, in that order.
  void Build(const std::vector<Link>& links) {
    std::vector<SimUnit> units;
    std::vector<std::string> unitPorts;
    std::string map;
    for (size_t i = 0; i < links.size(); ++i) {
      const std::string port = "COM" + std::to_string(i + 1);
      ports_.push_back(port);
      std::string path;
      switch (links[i]) {
        case Link::Unit3310:
        case Link::Unit4480:
        case Link::Unit3360: {
          const int32_t type = links[i] == Link::Unit3310 ? 1 : links[i] == Link::Unit4480 ? 2 : 3;
          units.push_back(SimBed::Unit(type, static_cast<int>(i + 1)));
          unitPorts.push_back(port);
          continue;  // mapped once qvsim has its links
        }
        case Link::Silent:
        case Link::Busy:
          ptys_.push_back(std::make_unique<PtyPair>());
          ASSERT_TRUE(ptys_.back()->ok());
          path = ptys_.back()->slavePath();
          if (links[i] == Link::Busy) busyPorts_.push_back(port);
          break;
        case Link::Missing:
          path = bed_.dir().str() + "/no-such-tty";
          break;
      }
      map += port + "=" + path + ";";
    }
    if (!units.empty()) {
      ASSERT_TRUE(bed_.Start(units));
    }
    for (size_t u = 0; u < unitPorts.size(); ++u) {
      map += unitPorts[u] + "=" + bed_.Link(static_cast<int>(u + 1)) + ";";
    }
    map.pop_back();
    provider_ = std::make_unique<QtSerialPortProvider>(ComPortMap::Build(map, "", {}));
    // A busy port is one that another channel holds open.
    for (const std::string& port : busyPorts_) {
      busyHolder_ = NewChannel();
      std::string error;
      ASSERT_TRUE(busyHolder_->A_ComOpen("LINK=" + port + "\r\nBAUD=9600", error)) << error;
    }
  }

  std::shared_ptr<cls_QVComGeneric> NewChannel() {
    return std::make_shared<cls_QVComGeneric>(clock_, *provider_);
  }

  SearchRun Search(UpgradeWorkers* workers, const ProbeRules& rules,
                   const std::function<void(const SearchRun&)>& onProgress = {}) {
    SearchRun run;
    const auto caller = std::this_thread::get_id();
    std::mutex foundLock;
    PortSearchHooks hooks;
    hooks.newChannel = [this](const std::string&) { return NewChannel(); };
    hooks.found = [&](size_t index, int32_t, const std::shared_ptr<cls_QVComGeneric>& channel) {
      const std::scoped_lock lock(foundLock);
      EXPECT_TRUE(channel->prop_IsOpen());
      run.foundIndexes.push_back(index);
      if (std::this_thread::get_id() != caller) run.foundOffCallerThread = true;
    };
    hooks.progress = [&](const std::vector<std::string>& probing, int32_t found) {
      run.progress.emplace_back(probing, found);
      if (onProgress) onProgress(run);
    };
    run.findings = ProbePorts(ports_, rules, hooks, workers, clock_);
    return run;
  }

  // The unit found on a channel answers it on this thread.
  static std::string Answer(cls_QVComGeneric& channel) {
    std::string answer, error;
    channel.A_ComSendText("?HS2", answer, true, error);
    return answer;
  }

  SimBed bed_;
  std::vector<std::unique_ptr<PtyPair>> ptys_;
  std::vector<std::string> busyPorts_;
  std::vector<std::string> ports_;
  QtEventPump pump_;
  SystemClock clock_{&pump_};
  std::unique_ptr<QtSerialPortProvider> provider_;
  std::shared_ptr<cls_QVComGeneric> busyHolder_;
  QtUpgradeWorkers workers_;
};

TEST_F(PortSearch, SideBySideFindsWhatOneAfterAnotherFinds) {
  const std::vector<Expected> table{
      {Link::Silent, ProbeResult::NoAnswer, 0},   {Link::Unit4480, ProbeResult::Found, 2},
      {Link::Missing, ProbeResult::NotOpened, 0}, {Link::Unit3360, ProbeResult::NotAllowed, 0},
      {Link::Busy, ProbeResult::NotOpened, 0},    {Link::Unit3310, ProbeResult::Found, 1},
  };
  std::vector<Link> links;
  for (const auto& row : table) links.push_back(row.link);
  Build(links);
  const ProbeRules rules{[](int32_t type) { return type != 3; }, nullptr};

  // Each run lets go of the units it found before the next one probes them.
  auto check = [&](const SearchRun& run, const char* mode) {
    ASSERT_EQ(run.findings.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
      const PortFinding& f = run.findings[i];
      EXPECT_EQ(Name(f.result), Name(table[i].result)) << mode << " " << ports_[i] << f.error;
      EXPECT_EQ(f.deviceType, table[i].type) << mode << " " << ports_[i];
      EXPECT_EQ(f.channel != nullptr, table[i].result == ProbeResult::Found) << ports_[i];
      EXPECT_EQ(f.error.empty(), table[i].result != ProbeResult::NotOpened) << ports_[i];
      if (f.channel) {
        EXPECT_NE(Answer(*f.channel).find(table[i].type == 1 ? "QV-3310" : "QV-4480"),
                  std::string::npos)
            << mode << " " << ports_[i];
        f.channel->A_ComClose();
      }
    }
    auto indexes = run.foundIndexes;
    std::sort(indexes.begin(), indexes.end());
    EXPECT_EQ(indexes, (std::vector<size_t>{1, 5})) << mode;
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back().second, 2) << mode;
  };
  const SearchRun sequential = Search(nullptr, rules);
  check(sequential, "one after another");
  const SearchRun parallel = Search(&workers_, rules);
  check(parallel, "side by side");
  EXPECT_FALSE(sequential.foundOffCallerThread);
  EXPECT_TRUE(parallel.foundOffCallerThread);

  // One after another names each port in turn; side by side names every port still probed,
  // from all of them to none.
  EXPECT_EQ(sequential.progress.front().first, std::vector<std::string>{"COM1"});
  EXPECT_EQ(sequential.progress.back().first, std::vector<std::string>{"COM6"});
  EXPECT_EQ(parallel.progress.front().first, ports_);
  EXPECT_EQ(parallel.progress.back().first, std::vector<std::string>{});
  // The silent port, with its four time-outs, is the last to end.
  EXPECT_EQ(parallel.progress[parallel.progress.size() - 2].first,
            std::vector<std::string>{"COM1"});
}

// Cancel as soon as a unit has been found: every probe stops at its next check and what was
// found is kept; one after another, the ports after the cancel are not probed at all.
TEST_F(PortSearch, CancelStopsEveryProbeAndKeepsWhatWasFound) {
  Build({Link::Unit3310, Link::Silent, Link::Silent, Link::Unit4480});
  struct Case {
    bool sideBySide;
    std::vector<ProbeResult> results;
  };
  for (const Case& k : std::vector<Case>{
           {false,
            {ProbeResult::Found, ProbeResult::Canceled, ProbeResult::Canceled,
             ProbeResult::Canceled}},
           {true,
            {ProbeResult::Found, ProbeResult::Canceled, ProbeResult::Canceled, ProbeResult::Found}},
       }) {
    std::atomic<bool> cancel = false;
    const ProbeRules rules{nullptr, [&cancel] { return cancel.load(); }};
    const SearchRun run =
        Search(k.sideBySide ? &workers_ : nullptr, rules, [&cancel](const SearchRun& r) {
          if (r.progress.back().second > 0) cancel = true;
        });
    ASSERT_EQ(run.findings.size(), k.results.size());
    for (size_t i = 0; i < k.results.size(); ++i) {
      EXPECT_EQ(Name(run.findings[i].result), Name(k.results[i]))
          << (k.sideBySide ? "side by side " : "one after another ") << ports_[i];
      if (run.findings[i].channel) run.findings[i].channel->A_ComClose();
    }
  }
}

}  // namespace
}  // namespace qv::test
