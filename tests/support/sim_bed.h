// Emulated units of qvsim on pseudo-terminals and a per-user data folder whose version database
// holds release 103 of each model: the bed of the tests and benchmarks that run qvtool or the
// program against units over the real serial path.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "run_program.h"
#include "sim_process.h"
#include "temp_dir.h"
#include "version_package.h"

namespace qv::test {

struct SimUnit {
  std::string model;  // "QV-3310", "QV-4480" or "QV-3360"
  std::string unitId;
  std::string serial;
  std::vector<std::string> settings;  // more qvsim settings of this unit: {"--slow", "20"}
};

class SimBed {
 public:
  // The folders, with release 103 of each model in the database.
  SimBed();
  ~SimBed();
  SimBed(const SimBed&) = delete;
  SimBed& operator=(const SimBed&) = delete;

  // Writes a version into the database, in place of one of the same model and release.
  void WriteVersion(const PackageContents& contents) const;
  // The unit of a model (1 QV-3310, 2 QV-4480, 3 QV-3360) numbered n, with its own unit ID
  // and serial number.
  static SimUnit Unit(int32_t deviceType, int n);
  // Starts qvsim with the units on COM1 to COMn, each writing its flash to DumpPath(i) when
  // stopped; qvsimSettings go before the units ("--wire-timing"). False when it is not ready.
  bool Start(const std::vector<SimUnit>& units, const std::vector<std::string>& qvsimSettings = {});
  // Stops qvsim, which writes the dumps.
  void Stop();
  // The processor time qvsim used in its whole run, once stopped.
  double simCpuMs() const { return simCpuMs_; }

  std::string Link(int n) const;
  std::string DumpPath(int n) const;
  // The port list of a search over every unit: "COM1,COM2,...".
  std::string Ports() const;
  // XDG_DATA_HOME of the programs run here, and the per-user folder below it.
  std::string Data() const;
  std::string UserFolder() const { return Data() + "/Veltrane/qvUpdate"; }
  // Runs a program with COM1 to COMn resolved to the units and the per-user folders here.
  ProgramResult Run(const std::string& program, const std::vector<std::string>& args,
                    const OutputWatch& watch = {}) const;
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::unique_ptr<SimProcess> sim_;
  int count_ = 0;
  double simCpuMs_ = 0;
};

}  // namespace qv::test
