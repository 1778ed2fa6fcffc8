// qvtool update --parallel: four units of qvsim on pseudo-terminals upgraded at the same time,
// each by a worker thread of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <map>
#include <set>

#include "sim_bed.h"

namespace qv::test {
namespace {

struct Output {
  std::vector<QJsonObject> progress;        // the JSON Lines of the run, in order
  std::map<std::string, QJsonObject> rows;  // each device's final row, by port
};

Output Parse(const std::string& out) {
  Output parsed;
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = std::min(out.find('\n', start), out.size());
    const QJsonObject line =
        QJsonDocument::fromJson(QByteArray::fromStdString(out.substr(start, end - start))).object();
    if (line.contains("statusMessage")) {
      parsed.rows[line["port"].toString().toStdString()] = line;
    } else if (line.contains("title")) {
      parsed.progress.push_back(line);
    }
    start = end + 1;
  }
  return parsed;
}

class QvtoolParallel : public ::testing::Test {
 protected:
  // Four units (two QV-3310, a QV-4480, a QV-3360), each with a calibration of its own: its
  // unit ID and a setting of 2000 + n.
  std::vector<SimUnit> FourUnits() const {
    std::vector<SimUnit> units;
    for (const auto& [type, n] : {std::pair{1, 1}, {2, 2}, {3, 3}, {1, 4}}) {
      SimUnit unit = SimBed::Unit(type, n);
      const std::string flash =
          bed_.dir().write("unit" + std::to_string(n) + ".desc", FlashWithOwnCalibration(unit, n));
      unit.settings = {"--flash", flash};
      units.push_back(unit);
    }
    return units;
  }
  static std::string FlashWithOwnCalibration(const SimUnit& unit, int n) {
    const std::string number = unit.model.substr(3);
    return "file 0x20000 0\nitem 1 4 " + unit.unitId + "\nitem 10 1 " + std::to_string(2000 + n) +
           "\nitem 11 1 -250\nitem 12 5 0102030405060708\n"
           "file 0x10000 1\nitem 0 3 " +
           unit.model + " Main Application\nitem 1 3 " + number +
           "R102A.X\nitem 2 3 5 Mar 2009, 14:03:07\nitem 10 5 0123456789ABCDEF00FF\n"
           "file 0x20000 1\nitem 0 3 Flash Version Information\nitem 2 3 5 Mar 2009, "
           "14:03:07\nitem 3 1 102\nitem 4 3 1.02A\nitem 5 3 \n";
  }
  // The items of the calibration file of a flash description.
  static std::string Calibration(const std::string& description) {
    size_t at = description.find("file 0x20000 0\n");
    if (at == std::string::npos) return "";
    std::string items;
    for (at = description.find('\n', at) + 1; description.compare(at, 5, "item ") == 0;
         at = description.find('\n', at) + 1) {
      items += description.substr(at, description.find('\n', at) - at) + "\n";
    }
    return items;
  }
  ProgramResult Update(const OutputWatch& watch = {}) const {
    return bed_.Run(QVTOOL_PATH, {"update", "--ports", bed_.Ports(), "--parallel", "--json"},
                    watch);
  }

  SimBed bed_;
};

TEST_F(QvtoolParallel, FourUnitsAtOnceOneFaultyEachKeepsItsOwnCalibration) {
  std::vector<SimUnit> units = FourUnits();
  units[1].settings.push_back("--corrupt-calibration");  // the QV-4480 on COM2
  ASSERT_TRUE(bed_.Start(units));
  const ProgramResult result = Update();
  EXPECT_EQ(result.exitCode, 1) << result.err;
  const Output output = Parse(result.out);

  for (const auto& [port, status] : {std::pair{"COM1", 4}, {"COM2", 5}, {"COM3", 4}, {"COM4", 4}}) {
    ASSERT_TRUE(output.rows.count(port)) << port << "\n" << result.out;
    EXPECT_EQ(output.rows.at(port)["status"].toInt(), status) << port;
  }
  // At the same time: every unit reported before any one of them was done.
  std::set<std::string> started;
  for (const QJsonObject& line : output.progress) {
    if (line["title"].toString() == "Setup Complete") break;
    started.insert(line["port"].toString().toStdString());
  }
  EXPECT_EQ(started.size(), 4u) << result.out;

  // The faulty unit has an instance of its own in the log, with the guard's message.
  const std::string log = ReadFile(bed_.UserFolder() + "/errors.txt");
  const std::string instance = "Warnings/Errors encountered while upgrading ";
  EXPECT_EQ(log.find(instance), log.rfind(instance)) << log;
  EXPECT_NE(log.find(instance + "QV-4480 (Serial # SN120002)"), std::string::npos) << log;
  EXPECT_NE(log.find("Calibration read back from the unit differs from the backup"),
            std::string::npos)
      << log;

  bed_.Stop();
  for (int n : {1, 3, 4}) {
    const SimUnit& unit = units[static_cast<size_t>(n - 1)];
    const std::string own = Calibration(FlashWithOwnCalibration(unit, n));
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(Calibration(ReadFile(bed_.DumpPath(n))), own) << unit.serial;
  }
}

TEST_F(QvtoolParallel, CancelStopsEveryWorkerAtItsNextReportAsTheSequentialRunWould) {
  // Units that load a long boot application first, slowed down: the cancel reaches each of them
  // in that load, before its flash is touched, which is where the sequential run stops too.
  for (int32_t type : {1, 2}) {
    PackageContents longBoot = TypicalPackage(type);
    longBoot.bootRecords = 1500;
    bed_.WriteVersion(longBoot);
  }
  std::vector<SimUnit> units;
  for (const auto& [type, n] : {std::pair{1, 1}, {2, 2}, {1, 3}, {2, 4}}) {
    units.push_back(SimBed::Unit(type, n));
    units.back().settings = {"--slow", "5"};
  }
  ASSERT_TRUE(bed_.Start(units));
  bool interrupted = false;
  const ProgramResult result = Update([&](int pid, const std::string& out) {
    if (interrupted) return;
    for (const char* port : {"COM1", "COM2", "COM3", "COM4"}) {
      if (out.find(std::string(R"("port":")") + port + R"(")") == std::string::npos) return;
    }
    kill(pid, SIGINT);
    interrupted = true;
  });
  ASSERT_TRUE(interrupted);
  EXPECT_EQ(result.exitCode, 130);
  const Output output = Parse(result.out);
  ASSERT_EQ(output.rows.size(), 4u) << result.out;
  for (const auto& [port, row] : output.rows) {
    EXPECT_EQ(row["status"].toInt(), 1) << port;  // ready, as before the run
  }
  // No unit went on to a step after its boot load.
  for (const QJsonObject& line : output.progress) {
    const std::string title = line["title"].toString().toStdString();
    EXPECT_TRUE(title == "Verifying Setup Package" ||
                title == "Loading Primary Firmware Application")
        << line["port"].toString().toStdString() << ": " << title;
  }
}

}  // namespace
}  // namespace qv::test
